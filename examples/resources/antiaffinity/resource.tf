resource "try-ostwyn-cloud_antiaffinity" "web" {
  customer_id   = "my-customer"
  cloudspace_id = "cs1001"
  group_id      = "web-servers"
  spread        = 2
}
