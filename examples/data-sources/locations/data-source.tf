data "try-ostwyn-cloud_locations" "all" {
  customer_id = "my-customer"
}

output "location_names" {
  value = data.try-ostwyn-cloud_locations.all.locations[*].location
}
