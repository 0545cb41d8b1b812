resource "try-ostwyn-cloud_objectspace_bucket" "photos" {
  customer_id    = "my-customer"
  objectspace_id = "os7001"
  name           = "photos"
  limit          = 2000
}
