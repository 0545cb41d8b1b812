data "try-ostwyn-cloud_objectspace" "backups" {
  customer_id      = "my-customer"
  objectspace_name = "backups"
}

output "backups_access_key" {
  value = data.try-ostwyn-cloud_objectspace.backups.access_key
}

output "backups_secret" {
  value     = data.try-ostwyn-cloud_objectspace.backups.secret
  sensitive = true
}
