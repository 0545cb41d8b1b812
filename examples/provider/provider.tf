terraform {
  required_providers {
    try-ostwyn-cloud = {
      source  = "drelm/try-ostwyn-cloud"
      version = "0.1.0"
    }
  }
}

variable "drelm_jwt" {
  description = "The platform's token (JWT) the provider signs its requests with"
  type        = string
  sensitive   = true
}

provider "try-ostwyn-cloud" {
  client_jwt         = var.drelm_jwt
  client_api_timeout = 120 # seconds per API request
}
