data "try-ostwyn-cloud_objectspaces" "all" {
  customer_id = "my-customer"
}

output "objectspace_ids" {
  value = { for os in data.try-ostwyn-cloud_objectspaces.all.entities : os.objectspace_name => os.objectspace_id }
}
