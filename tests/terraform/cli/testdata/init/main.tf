# The provider as a team installs it: from a local mirror, at a pinned version.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source  = "drelm/try-ostwyn-cloud"
      version = "0.1.0"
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

resource "try-ostwyn-cloud_dns_record" "www" {
  customer_id = var.customer_id
  domain_name = "www.example.com"
  type        = "A"
  value       = "192.0.2.10"
}
