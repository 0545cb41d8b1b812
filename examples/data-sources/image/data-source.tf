# The newest Ubuntu image of the location.
data "try-ostwyn-cloud_image" "ubuntu" {
  customer_id = "my-customer"
  location    = "loc1"
  name_regex  = "^Ubuntu 22\\.04"
  most_recent = true
}

output "ubuntu_image_id" {
  value = data.try-ostwyn-cloud_image.ubuntu.image_id
}
