# A machine, in a cloudspace made outside Terraform, whose create answer is lost after the
# platform made it.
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

variable "cloudspace_id" { type = string }

resource "try-ostwyn-cloud_machine" "web" {
  customer_id   = var.customer_id
  cloudspace_id = var.cloudspace_id
  name          = "web"
  description   = "web server"
  vcpus         = 2
  memory        = 2048
  image_id      = var.image_id
}
