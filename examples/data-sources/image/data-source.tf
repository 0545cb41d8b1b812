# The newest Ubuntu 22.04 image of the location (the README's fake platform holds
# ubuntu-22.04 and debian-12).
data "try-ostwyn-cloud_image" "ubuntu" {
  customer_id = "my-customer"
  location    = "loc1"
  name_regex  = "^ubuntu-22\\.04"
  most_recent = true
}

output "ubuntu_image_id" {
  value = data.try-ostwyn-cloud_image.ubuntu.image_id
}
