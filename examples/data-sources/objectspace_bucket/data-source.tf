data "try-ostwyn-cloud_objectspace_bucket" "logs" {
  customer_id    = "my-customer"
  objectspace_id = "os7001"
  name           = "logs"
}

output "logs_limit" {
  value = data.try-ostwyn-cloud_objectspace_bucket.logs.limit
}
