data "try-ostwyn-cloud_dns_record" "all" {
  customer_id = "my-customer"
}

output "a_records" {
  value = [for r in data.try-ostwyn-cloud_dns_record.all.entities : "${r.domain_name} ${r.value}" if r.type == "A"]
}
