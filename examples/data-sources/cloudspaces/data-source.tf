data "try-ostwyn-cloud_cloudspaces" "all" {
  customer_id = "my-customer"
}

output "deployed_cloudspaces" {
  value = [for cs in data.try-ostwyn-cloud_cloudspaces.all.entities : cs.cloudspace_id if cs.status == "DEPLOYED"]
}
