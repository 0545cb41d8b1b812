# The configuration that Terraform writes for import blocks goes beside this one.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

variable "jwt" {
  type      = string
  sensitive = true
}
variable "customer_id" { type = string }
variable "location" { type = string }
variable "image_id" { type = number }
variable "network_id" { type = number }

provider "try-ostwyn-cloud" {
  client_jwt = var.jwt
}
