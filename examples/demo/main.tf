# A small web service built of every resource type: two cloudspaces joined by a connection, two
# web machines kept on different nodes by an anti-affinity group, a data disk, port forwards,
# object storage with a bucket and the DNS records that name it all. scripts/demo.sh applies it
# against the fake platform (tests/terraform/fake/cmd/fake-platform), whose --print-env sets
# the variables below as TF_VAR_*.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

variable "drelm_jwt" {
  description = "The token the provider signs in with."
  type        = string
  sensitive   = true
}

variable "customer_id" {
  description = "The customer every object belongs to."
  type        = string
}

variable "location" {
  description = "The location to build in."
  type        = string
}

provider "try-ostwyn-cloud" {
  client_jwt         = var.drelm_jwt
  client_api_timeout = 60
}

data "try-ostwyn-cloud_location" "here" {
  customer_id = var.customer_id
  name_regex  = "^${var.location}$"
}

data "try-ostwyn-cloud_image" "ubuntu" {
  customer_id = var.customer_id
  location    = var.location
  name_regex  = "^ubuntu-"
}

data "try-ostwyn-cloud_external_network" "public" {
  customer_id = var.customer_id
  location    = var.location
  name        = "public"
}

resource "try-ostwyn-cloud_cloudspace" "web" {
  customer_id         = var.customer_id
  location            = var.location
  name                = "web"
  private             = false
  external_network_id = data.try-ostwyn-cloud_external_network.public.external_network_id
  private_network     = "10.10.0.0/16"

  resource_limits {
    vcpu_quota      = 8
    public_ip_quota = 2
  }
}

resource "try-ostwyn-cloud_cloudspace" "backend" {
  customer_id         = var.customer_id
  location            = var.location
  name                = "backend"
  private             = false
  external_network_id = data.try-ostwyn-cloud_external_network.public.external_network_id
  private_network     = "10.20.0.0/16"
}

resource "try-ostwyn-cloud_connected_cloudspaces" "web_backend" {
  customer_id             = var.customer_id
  cloudspace_id           = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  connected_cloudspace_id = try-ostwyn-cloud_cloudspace.backend.cloudspace_id
  local_cloudspace_ip     = "10.255.0.1"
  remote_cloudspace_ip    = "10.255.0.2"
}

resource "try-ostwyn-cloud_machine" "web_1" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  name          = "web-1"
  description   = "web server 1"
  vcpus         = 2
  memory        = 2048
  image_id      = data.try-ostwyn-cloud_image.ubuntu.image_id
  disk_size     = 20
}

resource "try-ostwyn-cloud_machine" "web_2" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  name          = "web-2"
  description   = "web server 2"
  vcpus         = 2
  memory        = 2048
  image_id      = data.try-ostwyn-cloud_image.ubuntu.image_id
  disk_size     = 20
}

resource "try-ostwyn-cloud_machine" "db" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.backend.cloudspace_id
  name          = "db"
  description   = "database"
  vcpus         = 4
  memory        = 8192
  image_id      = data.try-ostwyn-cloud_image.ubuntu.image_id
  iops          = 3000
}

resource "try-ostwyn-cloud_disk" "db_data" {
  customer_id = var.customer_id
  location    = var.location
  vm_id       = try-ostwyn-cloud_machine.db.vm_id
  disk_name   = "db-data"
  description = "database files"
  size        = 50
  type        = "DATA"
  iops        = 5000
}

resource "try-ostwyn-cloud_antiaffinity" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  group_id      = "web-servers"
  spread        = 2
}

resource "try-ostwyn-cloud_machine_antiaffinity" "web_1" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  group_id      = try-ostwyn-cloud_antiaffinity.web.group_id
  vm_id         = try-ostwyn-cloud_machine.web_1.vm_id
}

resource "try-ostwyn-cloud_machine_antiaffinity" "web_2" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  group_id      = try-ostwyn-cloud_antiaffinity.web.group_id
  vm_id         = try-ostwyn-cloud_machine.web_2.vm_id
}

# HTTPS reaches the first web server, SSH the second, both on the cloudspace's public address.
resource "try-ostwyn-cloud_port_forwarding" "https" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  vm_id         = try-ostwyn-cloud_machine.web_1.vm_id
  protocol      = "tcp"
  local_port    = 443
  public_port   = 443
}

resource "try-ostwyn-cloud_port_forwarding" "ssh" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  vm_id         = try-ostwyn-cloud_machine.web_2.vm_id
  protocol      = "tcp"
  local_port    = 22
  public_port   = 2222
}

resource "try-ostwyn-cloud_objectspace" "assets" {
  customer_id            = var.customer_id
  location               = var.location
  objectspace_name       = "assets"
  cloudspace_connections = [try-ostwyn-cloud_cloudspace.web.cloudspace_id]
}

resource "try-ostwyn-cloud_objectspace_bucket" "static" {
  customer_id    = var.customer_id
  objectspace_id = try-ostwyn-cloud_objectspace.assets.objectspace_id
  name           = "static"
  limit          = 1000
}

resource "try-ostwyn-cloud_dns_record" "www" {
  customer_id = var.customer_id
  domain_name = "www.example.com"
  type        = "A"
  value       = try-ostwyn-cloud_cloudspace.web.external_network_ip
}

resource "try-ostwyn-cloud_dns_record" "mail" {
  customer_id = var.customer_id
  domain_name = "example.com"
  type        = "MX"
  value       = "mail.example.com"
  priority    = 10
}

data "try-ostwyn-cloud_machines" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.web.cloudspace_id
  depends_on    = [try-ostwyn-cloud_machine.web_1, try-ostwyn-cloud_machine.web_2]
}

output "location" {
  value = data.try-ostwyn-cloud_location.here.location
}

output "image" {
  value = "${data.try-ostwyn-cloud_image.ubuntu.name} (${data.try-ostwyn-cloud_image.ubuntu.image_id})"
}

output "public_address" {
  value = try-ostwyn-cloud_cloudspace.web.external_network_ip
}

output "https" {
  value = "https://${try-ostwyn-cloud_port_forwarding.https.public_ip}:${try-ostwyn-cloud_port_forwarding.https.public_port}"
}

output "ssh" {
  value = "ssh -p ${try-ostwyn-cloud_port_forwarding.ssh.public_port} ${try-ostwyn-cloud_port_forwarding.ssh.public_ip}"
}

output "web_machines" {
  value = { for m in data.try-ostwyn-cloud_machines.web.entities : m.name => m.vm_id }
}

output "db_data_disk" {
  value = "${try-ostwyn-cloud_disk.db_data.disk_name}: ${try-ostwyn-cloud_disk.db_data.size}"
}

output "bucket" {
  value = "${try-ostwyn-cloud_objectspace.assets.objectspace_name}/${try-ostwyn-cloud_objectspace_bucket.static.name}"
}

output "dns" {
  value = "${try-ostwyn-cloud_dns_record.www.domain_name} A ${try-ostwyn-cloud_dns_record.www.value}"
}
