resource "try-ostwyn-cloud_port_forwarding" "ssh" {
  customer_id   = "my-customer"
  cloudspace_id = "cs1001"
  vm_id         = 42
  protocol      = "tcp"
  local_port    = 22
  public_port   = 2222
  # public_ip left out: the cloudspace's external address is used.
}
