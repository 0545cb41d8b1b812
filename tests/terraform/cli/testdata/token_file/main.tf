# The token read from a file, as written with its last line break.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

provider "try-ostwyn-cloud" {
  client_jwt = file("${path.module}/token")
}

data "try-ostwyn-cloud_locations" "all" {
  customer_id = var.customer_id
}
