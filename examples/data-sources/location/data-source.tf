data "try-ostwyn-cloud_location" "geneva" {
  customer_id = "my-customer"
  name_regex  = "^ch-gen-"
}

output "memory_price" {
  value = "${data.try-ostwyn-cloud_location.geneva.resources[0].mu} ${data.try-ostwyn-cloud_location.geneva.currency}"
}
