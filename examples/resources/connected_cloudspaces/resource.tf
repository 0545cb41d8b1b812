resource "try-ostwyn-cloud_connected_cloudspaces" "link" {
  customer_id             = "my-customer"
  cloudspace_id           = "cs1001"
  connected_cloudspace_id = "cs1002"
  local_cloudspace_ip     = "10.10.0.1"
  remote_cloudspace_ip    = "10.10.0.2"
}
