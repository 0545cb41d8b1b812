# What every configuration here is given (terraform.tfvars.json, the token as TF_VAR_jwt): the
# customer, and the location with its image and external network that the fake platform holds.
variable "jwt" {
  type      = string
  sensitive = true
}
variable "customer_id" { type = string }
variable "location" { type = string }
variable "image_id" { type = number }
variable "network_id" { type = number }
