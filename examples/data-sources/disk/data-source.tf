data "try-ostwyn-cloud_disk" "data" {
  customer_id = "my-customer"
  location    = "loc1"
  disk_id     = 2001
}

output "data_disk_iops" {
  value = data.try-ostwyn-cloud_disk.data.iotune[0].iops
}
