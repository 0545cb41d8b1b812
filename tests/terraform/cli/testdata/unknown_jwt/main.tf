# A token known only once a resource is applied: Terraform configures the provider during the
# plan with it unknown. (The resource adds nothing to the token, so that no state holds it.)
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

resource "terraform_data" "suffix" {
  input = ""
}

provider "try-ostwyn-cloud" {
  client_jwt = "${var.jwt}${terraform_data.suffix.output}"
}

data "try-ostwyn-cloud_locations" "all" {
  customer_id = var.customer_id
}
