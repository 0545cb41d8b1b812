# Objects that the tests delete behind Terraform's back, with what depends on them.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

provider "try-ostwyn-cloud" {
  client_jwt = var.jwt
}

resource "try-ostwyn-cloud_cloudspace" "main" {
  customer_id         = var.customer_id
  location            = var.location
  name                = "main"
  private             = false
  external_network_id = var.network_id
}

resource "try-ostwyn-cloud_machine" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  name          = "web"
  description   = "web server"
  vcpus         = 2
  memory        = 2048
  image_id      = var.image_id
}

resource "try-ostwyn-cloud_antiaffinity" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  group_id      = "web-servers"
  spread        = 2
}

resource "try-ostwyn-cloud_machine_antiaffinity" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  group_id      = try-ostwyn-cloud_antiaffinity.web.group_id
  vm_id         = try-ostwyn-cloud_machine.web.vm_id
}

resource "try-ostwyn-cloud_port_forwarding" "ssh" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  vm_id         = try-ostwyn-cloud_machine.web.vm_id
  protocol      = "tcp"
  local_port    = 22
  public_port   = 2222
}

resource "try-ostwyn-cloud_objectspace" "store" {
  customer_id      = var.customer_id
  location         = var.location
  objectspace_name = "store"
}

resource "try-ostwyn-cloud_objectspace_bucket" "photos" {
  customer_id    = var.customer_id
  objectspace_id = try-ostwyn-cloud_objectspace.store.objectspace_id
  name           = "photos"
  limit          = 2000
}

resource "try-ostwyn-cloud_dns_record" "www" {
  customer_id = var.customer_id
  domain_name = "www.example.com"
  type        = "A"
  value       = "192.0.2.10"
}
