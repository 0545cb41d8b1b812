# Objects whose creates are sure to fail for what the configuration alone says, wrong for any
# object it could describe: validation refuses each with the create's own text.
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

resource "try-ostwyn-cloud_cloudspace" "nowhere" {
  customer_id = var.customer_id
  location    = var.location
  name        = "nowhere"
  private     = false
}

resource "try-ostwyn-cloud_machine" "cdrom" {
  customer_id   = var.customer_id
  cloudspace_id = "cs-1001"
  name          = "cdrom"
  description   = "CD-ROM without an operating-system type"
  vcpus         = 1
  memory        = 1024
  cdrom_id      = 3
}

resource "try-ostwyn-cloud_machine" "both" {
  customer_id   = var.customer_id
  cloudspace_id = "cs-1001"
  name          = "both"
  description   = "image and CD-ROM"
  vcpus         = 1
  memory        = 1024
  image_id      = 7
  cdrom_id      = 3
}

resource "try-ostwyn-cloud_port_forwarding" "nobody" {
  customer_id   = var.customer_id
  cloudspace_id = "cs-1001"
  protocol      = "tcp"
  local_port    = 22
  public_port   = 2222
  public_ip     = "192.0.2.7"
}
