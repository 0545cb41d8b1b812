data "try-ostwyn-cloud_objectspace_buckets" "all" {
  customer_id    = "my-customer"
  objectspace_id = "os7001"
}

output "live_buckets" {
  value = [for b in data.try-ostwyn-cloud_objectspace_buckets.all.entities : b.name if !b.deleted]
}
