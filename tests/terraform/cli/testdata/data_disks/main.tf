# A free disk that a machine attaches through data_disks, kept as the disk page says.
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

resource "try-ostwyn-cloud_disk" "logs" {
  customer_id = var.customer_id
  location    = var.location
  vm_id       = 0
  disk_name   = "logs"
  description = "application logs"
  size        = 50
  type        = "DATA"

  lifecycle {
    ignore_changes = [vm_id]
  }
}

resource "try-ostwyn-cloud_machine" "app" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  name          = "app"
  description   = "application server"
  vcpus         = 2
  memory        = 2048
  image_id      = var.image_id
  disk_size     = 20
  data_disks    = [try-ostwyn-cloud_disk.logs.disk_id]
}
