resource "try-ostwyn-cloud_dns_record" "www" {
  customer_id = "my-customer"
  domain_name = "www.example.com"
  type        = "A"
  value       = "192.0.2.10"
}

resource "try-ostwyn-cloud_dns_record" "mail" {
  customer_id = "my-customer"
  domain_name = "example.com"
  type        = "MX"
  value       = "mx1.example.com"
  priority    = 10
}
