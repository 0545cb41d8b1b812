data "try-ostwyn-cloud_external_networks" "all" {
  customer_id = "my-customer"
  location    = "loc1"
}

output "public_network_ids" {
  value = [for n in data.try-ostwyn-cloud_external_networks.all.entities : n.external_network_id if n.public]
}
