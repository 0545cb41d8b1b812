resource "try-ostwyn-cloud_machine_antiaffinity" "web1" {
  customer_id   = "my-customer"
  cloudspace_id = "cs1001"
  group_id      = "web-servers"
  vm_id         = 42
}
