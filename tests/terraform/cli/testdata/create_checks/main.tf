# Objects whose creates are sure to fail for what the configuration says, which validation lets
# pass: the same configuration is right for an object that exists already, or validation cannot
# know a value yet. The plan of each new object refuses it with the create's own text.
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

# An existing machine keeps the image it reports.
resource "try-ostwyn-cloud_machine" "no_image" {
  customer_id   = var.customer_id
  cloudspace_id = "cs-1001"
  name          = "no-image"
  description   = "neither image nor CD-ROM"
  vcpus         = 1
  memory        = 1024
}

# What an imported machine made from a CD-ROM reports.
resource "try-ostwyn-cloud_machine" "image_zero" {
  customer_id   = var.customer_id
  cloudspace_id = "cs-1001"
  name          = "image-zero"
  description   = "image 0 and no CD-ROM"
  vcpus         = 1
  memory        = 1024
  image_id      = 0
}

# An update sends the quota as it is; only the creation body needs an integer.
resource "try-ostwyn-cloud_cloudspace" "huge_quota" {
  customer_id         = var.customer_id
  location            = var.location
  name                = "huge-quota"
  private             = false
  external_network_id = var.network_id
  resource_limits {
    memory_quota = 1e300
  }
}

# Validation knows no variable's value.
resource "try-ostwyn-cloud_machine" "both_later" {
  customer_id   = var.customer_id
  cloudspace_id = "cs-1001"
  name          = "both-later"
  description   = "image known at plan, and CD-ROM"
  vcpus         = 1
  memory        = 1024
  image_id      = var.image_id
  cdrom_id      = 3
}
