resource "try-ostwyn-cloud_cloudspace" "web" {
  customer_id         = "my-customer"
  location            = "loc1"
  name                = "web"
  private             = false
  external_network_id = 13

  resource_limits {
    memory_quota      = 64
    vcpu_quota        = 16
    vdisk_space_quota = 1000
    public_ip_quota   = 2
  }
}

# A cloudspace nested under another one instead of an external network.
resource "try-ostwyn-cloud_cloudspace" "backend" {
  customer_id          = "my-customer"
  location             = "loc1"
  name                 = "backend"
  private              = true
  parent_cloudspace_id = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  private_network      = "10.5.0.0/16"
}
