# A provider setting the provider cannot take as written: validation refuses it at its line.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

provider "try-ostwyn-cloud" {
  client_jwt         = var.jwt
  client_api_timeout = 2.5
}

resource "try-ostwyn-cloud_dns_record" "www" {
  customer_id = var.customer_id
  domain_name = "www.example.com"
  type        = "A"
  value       = "192.0.2.10"
}
