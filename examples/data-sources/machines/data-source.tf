data "try-ostwyn-cloud_machines" "all" {
  customer_id   = "my-customer"
  cloudspace_id = "cs-1234"
}

output "machine_names" {
  value = [for m in data.try-ostwyn-cloud_machines.all.entities : m.name]
}
