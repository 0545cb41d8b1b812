resource "try-ostwyn-cloud_disk" "data" {
  customer_id = "my-customer"
  location    = "loc1"
  vm_id       = 42
  disk_name   = "data"
  description = "application data"
  size        = 100
  type        = "DATA"
  iops        = 3000
}
