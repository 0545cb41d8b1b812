resource "try-ostwyn-cloud_machine" "web" {
  customer_id   = "my-customer"
  cloudspace_id = "cs1001"
  name          = "web"
  description   = "web server"
  vcpus         = 2
  memory        = 2048
  image_id      = 11
  disk_size     = 20
  iops          = 1000

  external_networks      = [5]
  act_as_default_gateway = false
}
