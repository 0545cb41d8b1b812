# Every resource type and every data source of the provider, in the shapes the import
# identifiers and the importers' look-ups must cover. `round` is what the in-place update
# changes: names, descriptions, a spread, a bucket limit and a disk size.
terraform {
  required_providers {
    try-ostwyn-cloud = {
      source = "drelm/try-ostwyn-cloud"
    }
  }
}

variable "round" {
  type    = number
  default = 1
}

provider "try-ostwyn-cloud" {
  client_jwt         = var.jwt
  client_api_timeout = 60
}


resource "try-ostwyn-cloud_cloudspace" "main" {
  customer_id         = var.customer_id
  location            = var.location
  name                = "main-${var.round}"
  private             = false
  external_network_id = var.network_id
  private_network     = "10.5.0.0/16"

  resource_limits {
    memory_quota      = 64
    vcpu_quota        = 16
    vdisk_space_quota = 1000
    public_ip_quota   = 2
  }
}

resource "try-ostwyn-cloud_cloudspace" "other" {
  customer_id         = var.customer_id
  location            = var.location
  name                = "other"
  private             = false
  external_network_id = var.network_id
}

resource "try-ostwyn-cloud_cloudspace" "nested" {
  customer_id          = var.customer_id
  location             = var.location
  name                 = "nested"
  private              = true
  parent_cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  private_network      = "10.6.0.0/16"
}

resource "try-ostwyn-cloud_machine" "web" {
  customer_id            = var.customer_id
  cloudspace_id          = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  name                   = "web"
  description            = "web server, round ${var.round}"
  vcpus                  = 2
  memory                 = 2048
  image_id               = var.image_id
  disk_size              = 20
  iops                   = 1000
  private_ip             = "10.5.0.20"
  external_networks      = [var.network_id]
  act_as_default_gateway = true
}

# The smallest machine: every optional setting left to its default.
resource "try-ostwyn-cloud_machine" "db" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.other.cloudspace_id
  name          = "db"
  description   = "database"
  vcpus         = 1
  memory        = 1024
  image_id      = var.image_id
}

resource "try-ostwyn-cloud_disk" "data" {
  customer_id = var.customer_id
  location    = var.location
  vm_id       = try-ostwyn-cloud_machine.web.vm_id
  disk_name   = "data"
  description = "application data"
  size        = 10 * var.round
  type        = "DATA"
  iops        = 3000
}

resource "try-ostwyn-cloud_port_forwarding" "ssh" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  vm_id         = try-ostwyn-cloud_machine.web.vm_id
  protocol      = "tcp"
  local_port    = 22
  public_port   = 2222
}

resource "try-ostwyn-cloud_port_forwarding" "to_nested" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  nested_cs_id  = try-ostwyn-cloud_cloudspace.nested.cloudspace_id
  protocol      = "tcp"
  local_port    = 443
  public_port   = 8443
}

resource "try-ostwyn-cloud_antiaffinity" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  group_id      = "web-servers"
  spread        = 1 + var.round
}

resource "try-ostwyn-cloud_machine_antiaffinity" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  group_id      = try-ostwyn-cloud_antiaffinity.web.group_id
  vm_id         = try-ostwyn-cloud_machine.web.vm_id
}

resource "try-ostwyn-cloud_connected_cloudspaces" "link" {
  customer_id             = var.customer_id
  cloudspace_id           = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  connected_cloudspace_id = try-ostwyn-cloud_cloudspace.other.cloudspace_id
  local_cloudspace_ip     = "10.10.0.1"
  remote_cloudspace_ip    = "10.10.0.2"
}

resource "try-ostwyn-cloud_objectspace" "store" {
  customer_id      = var.customer_id
  location         = var.location
  objectspace_name = "store"
  cloudspace_connections = [
    try-ostwyn-cloud_cloudspace.main.cloudspace_id,
    try-ostwyn-cloud_cloudspace.other.cloudspace_id,
  ]
}

resource "try-ostwyn-cloud_objectspace_bucket" "photos" {
  customer_id    = var.customer_id
  objectspace_id = try-ostwyn-cloud_objectspace.store.objectspace_id
  name           = "photos"
  limit          = 1000 * (1 + var.round)
}

resource "try-ostwyn-cloud_dns_record" "www" {
  customer_id = var.customer_id
  domain_name = "www.example.com"
  type        = "A"
  value       = "192.0.2.10"
}

resource "try-ostwyn-cloud_dns_record" "mx" {
  customer_id = var.customer_id
  domain_name = "example.com"
  type        = "MX"
  value       = "mx1.example.com"
  priority    = 10
}

resource "try-ostwyn-cloud_dns_record" "sip" {
  customer_id = var.customer_id
  domain_name = "_sip._tcp.example.com"
  type        = "SRV"
  value       = "sip.example.com"
  priority    = 5
  weight      = 60
  port        = 5060
  service     = "_sip"
  protocol    = "_tcp"
}

resource "try-ostwyn-cloud_dns_record" "caa" {
  customer_id = var.customer_id
  domain_name = "example.com"
  type        = "CAA"
  value       = "ca.example.net"
  flag        = 0
  tag         = "issue"
  caa_domain  = "ca.example.net"
}

# The data sources, each reading what the resources above made; a postcondition says what it
# must have found.
data "try-ostwyn-cloud_cloudspace" "main" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  lifecycle {
    postcondition {
      condition     = self.name == try-ostwyn-cloud_cloudspace.main.name && self.external_network_ip == try-ostwyn-cloud_cloudspace.main.external_network_ip
      error_message = "the cloudspace data source does not read the cloudspace made"
    }
  }
}

data "try-ostwyn-cloud_cloudspaces" "all" {
  customer_id = var.customer_id
  depends_on  = [try-ostwyn-cloud_cloudspace.nested]
  lifecycle {
    postcondition {
      condition     = contains(self.entities[*].cloudspace_id, try-ostwyn-cloud_cloudspace.nested.cloudspace_id)
      error_message = "the cloudspace list lacks the nested cloudspace"
    }
  }
}

data "try-ostwyn-cloud_disk" "data" {
  customer_id = var.customer_id
  location    = var.location
  disk_id     = try-ostwyn-cloud_disk.data.disk_id
  lifecycle {
    postcondition {
      condition     = self.disk_size == try-ostwyn-cloud_disk.data.size && self.iotune[0].iops == 3000
      error_message = "the disk data source does not read the disk made"
    }
  }
}

data "try-ostwyn-cloud_dns_record" "all" {
  customer_id = var.customer_id
  depends_on = [try-ostwyn-cloud_dns_record.www, try-ostwyn-cloud_dns_record.mx,
  try-ostwyn-cloud_dns_record.sip, try-ostwyn-cloud_dns_record.caa]
  lifecycle {
    postcondition {
      condition     = length([for r in self.entities : r if r.domain_name == "example.com" && r.type == "MX"]) == 1
      error_message = "the DNS record list lacks the MX record"
    }
  }
}

data "try-ostwyn-cloud_external_network" "public" {
  customer_id = var.customer_id
  location    = var.location
  name        = "public"
  lifecycle {
    postcondition {
      condition     = self.external_network_id == var.network_id
      error_message = "the external network looked up by name is another one"
    }
  }
}

data "try-ostwyn-cloud_external_networks" "all" {
  customer_id = var.customer_id
  location    = var.location
}

data "try-ostwyn-cloud_image" "ubuntu" {
  customer_id = var.customer_id
  location    = var.location
  name_regex  = "^ubuntu$"
  lifecycle {
    postcondition {
      condition     = self.image_id == var.image_id
      error_message = "the image looked up by name is another one"
    }
  }
}

data "try-ostwyn-cloud_images" "all" {
  customer_id = var.customer_id
  location    = var.location
}

data "try-ostwyn-cloud_location" "here" {
  customer_id = var.customer_id
  name_regex  = "^${var.location}$"
}

data "try-ostwyn-cloud_locations" "all" {
  customer_id = var.customer_id
}

data "try-ostwyn-cloud_machine" "web" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_cloudspace.main.cloudspace_id
  vm_id         = try-ostwyn-cloud_machine.web.vm_id
  lifecycle {
    postcondition {
      condition     = self.name == "web" && contains(self.interfaces[*].ip_address, "10.5.0.20")
      error_message = "the machine data source does not read the machine made"
    }
  }
}

data "try-ostwyn-cloud_machines" "other" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_machine.db.cloudspace_id
  lifecycle {
    postcondition {
      condition     = length(self.entities) == 1 && self.entities[0].name == "db"
      error_message = "the machine list of the other cloudspace is not the db machine alone"
    }
  }
}

data "try-ostwyn-cloud_objectspace" "store" {
  customer_id    = var.customer_id
  objectspace_id = try-ostwyn-cloud_objectspace.store.objectspace_id
}

data "try-ostwyn-cloud_objectspace_bucket" "photos" {
  customer_id    = var.customer_id
  objectspace_id = try-ostwyn-cloud_objectspace.store.objectspace_id
  name           = try-ostwyn-cloud_objectspace_bucket.photos.name
  lifecycle {
    postcondition {
      condition     = self.limit == try-ostwyn-cloud_objectspace_bucket.photos.limit
      error_message = "the bucket data source does not read the bucket's limit"
    }
  }
}

data "try-ostwyn-cloud_objectspace_buckets" "store" {
  customer_id    = var.customer_id
  objectspace_id = try-ostwyn-cloud_objectspace_bucket.photos.objectspace_id
}

data "try-ostwyn-cloud_objectspaces" "all" {
  customer_id = var.customer_id
  depends_on  = [try-ostwyn-cloud_objectspace.store]
}

data "try-ostwyn-cloud_port_forwarding" "ssh" {
  customer_id   = var.customer_id
  cloudspace_id = try-ostwyn-cloud_port_forwarding.ssh.cloudspace_id
  vm_id         = try-ostwyn-cloud_port_forwarding.ssh.vm_id
  local_port    = 22
  lifecycle {
    postcondition {
      condition     = self.public_port == 2222 && self.public_ip == try-ostwyn-cloud_cloudspace.main.external_network_ip
      error_message = "the port forward data source does not read the port forward made"
    }
  }
}
