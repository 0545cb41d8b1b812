# Eight reads at once, for the debug dump: their answers end together.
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

data "try-ostwyn-cloud_images" "all" {
  customer_id = var.customer_id
  location    = var.location
}

data "try-ostwyn-cloud_image" "ubuntu" {
  customer_id = var.customer_id
  location    = var.location
  name_regex  = "^ubuntu"
}

data "try-ostwyn-cloud_locations" "all" {
  customer_id = var.customer_id
}

data "try-ostwyn-cloud_location" "loc1" {
  customer_id = var.customer_id
  name_regex  = "^loc1$"
}

data "try-ostwyn-cloud_external_networks" "all" {
  customer_id = var.customer_id
  location    = var.location
}

data "try-ostwyn-cloud_external_network" "public" {
  customer_id = var.customer_id
  location    = var.location
  name        = "public"
}

data "try-ostwyn-cloud_cloudspaces" "all" {
  customer_id = var.customer_id
}

data "try-ostwyn-cloud_objectspaces" "all" {
  customer_id = var.customer_id
}
