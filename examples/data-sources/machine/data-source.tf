data "try-ostwyn-cloud_machine" "web" {
  customer_id   = "my-customer"
  cloudspace_id = "cs-1234"
  name          = "web"
}

output "web_private_address" {
  value = data.try-ostwyn-cloud_machine.web.interfaces[0].ip_address
}
