# This provider beside one of the public registry, as a configuration of one's own may use it,
# with the variables the fake platform's program sets.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
    null = {
      source = "hashicorp/null"
    }
  }
}

variable "drelm_jwt" {
  type      = string
  sensitive = true
}

provider "try-ostwyn-cloud" {
  client_jwt = var.drelm_jwt
}

resource "null_resource" "beside" {}
