# By name: one listing of the location's external networks.
data "try-ostwyn-cloud_external_network" "public" {
  customer_id = "my-customer"
  location    = "loc1"
  name        = "public"
}

# By identifier.
data "try-ostwyn-cloud_external_network" "by_id" {
  customer_id         = "my-customer"
  location            = "loc1"
  external_network_id = 13
}

output "public_gateway" {
  value = data.try-ostwyn-cloud_external_network.public.gateway
}
