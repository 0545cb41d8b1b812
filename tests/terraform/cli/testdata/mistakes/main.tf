# Values the provider cannot take as written: validation refuses each, at its line.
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

resource "try-ostwyn-cloud_machine" "web" {
  customer_id   = var.customer_id
  cloudspace_id = "cs-1001"
  name          = "web"
  description   = "web server"
  vcpus         = 1.5
  memory        = 1024.7
  image_id      = var.image_id
  data_disks    = [2.5]
  hostname      = "my-host"
}
