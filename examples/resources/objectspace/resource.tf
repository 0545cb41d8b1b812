resource "try-ostwyn-cloud_objectspace" "store" {
  customer_id            = "my-customer"
  location               = "loc1"
  objectspace_name       = "store"
  cloudspace_connections = ["cs-web", "cs-db"]
}
