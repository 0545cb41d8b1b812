data "try-ostwyn-cloud_cloudspace" "main" {
  customer_id = "my-customer"
  name        = "main"
}

output "main_external_address" {
  value = data.try-ostwyn-cloud_cloudspace.main.external_network_ip
}
