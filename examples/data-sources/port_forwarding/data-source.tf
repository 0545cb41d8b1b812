data "try-ostwyn-cloud_port_forwarding" "ssh" {
  customer_id   = "my-customer"
  cloudspace_id = "cs-1234"
  vm_id         = 42
  local_port    = 22
}

output "ssh_endpoint" {
  value = "${data.try-ostwyn-cloud_port_forwarding.ssh.public_ip}:${data.try-ostwyn-cloud_port_forwarding.ssh.public_port}"
}
