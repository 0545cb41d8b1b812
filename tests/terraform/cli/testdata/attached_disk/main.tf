# A disk made free and attached through the machine's data_disks: the platform reports the
# machine as the disk's from then on.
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

resource "try-ostwyn-cloud_disk" "data" {
  customer_id = var.customer_id
  location    = var.location
  vm_id       = 0
  disk_name   = "data"
  description = "application data"
  size        = 10
  type        = "DATA"
}

resource "try-ostwyn-cloud_machine" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  name          = "web"
  description   = "web server"
  vcpus         = 2
  memory        = 2048
  image_id      = var.image_id
  data_disks    = [try-ostwyn-cloud_disk.data.disk_id]
}
