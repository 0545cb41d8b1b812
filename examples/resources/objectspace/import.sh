# <customer_id>/<objectspace_id>
terraform import try-ostwyn-cloud_objectspace.store my-customer/os7001
