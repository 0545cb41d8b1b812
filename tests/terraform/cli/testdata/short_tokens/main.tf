# A cloudspace whose deployment the platform makes last a while.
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

resource "try-ostwyn-cloud_cloudspace" "slow" {
  customer_id         = var.customer_id
  location            = var.location
  name                = "slow"
  private             = false
  external_network_id = var.network_id
}
