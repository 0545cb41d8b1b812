data "try-ostwyn-cloud_images" "windows" {
  customer_id = "my-customer"
  location    = "loc1"
  name_regex  = "(?i)windows"
}

output "windows_images" {
  value = { for im in data.try-ostwyn-cloud_images.windows.entities : im.name => im.image_id }
}
