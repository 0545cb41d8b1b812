# A machine whose state the test rewrites with values of other JSON types.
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

resource "try-ostwyn-cloud_cloudspace" "main" {
  customer_id         = var.customer_id
  location            = var.location
  name                = "main"
  private             = false
  external_network_id = var.network_id
}

resource "try-ostwyn-cloud_machine" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  name          = "web"
  description   = "2048"
  vcpus         = 2
  memory        = 2048
  image_id      = var.image_id
}
