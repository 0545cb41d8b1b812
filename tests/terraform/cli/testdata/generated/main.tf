# The configuration that Terraform writes for import blocks goes beside this one.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

provider "try-ostwyn-cloud" {
  client_jwt = var.jwt
}
