# A request timeout known only once a resource is applied: the data source is read during the
# plan all the same.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

resource "terraform_data" "timeout" {
  input = 30
}

provider "try-ostwyn-cloud" {
  client_jwt         = var.jwt
  client_api_timeout = terraform_data.timeout.output
}

data "try-ostwyn-cloud_locations" "all" {
  customer_id = var.customer_id
}

output "locations" {
  value = data.try-ostwyn-cloud_locations.all.locations[*].location
}
