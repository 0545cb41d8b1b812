# A machine whose user data holds a root password, kept in a variable marked sensitive as a
# cloud-init user keeps it; the provider answers the platform within two seconds or gives up.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

provider "try-ostwyn-cloud" {
  client_jwt         = var.jwt
  client_api_timeout = 2
}

variable "cloudspace_id" { type = string }
variable "userdata" {
  type      = string
  sensitive = true
}

resource "try-ostwyn-cloud_machine" "web" {
  customer_id   = var.customer_id
  cloudspace_id = var.cloudspace_id
  name          = "web"
  description   = "web server"
  vcpus         = 1
  memory        = 1024
  image_id      = var.image_id
  userdata      = var.userdata
}
