# <customer_id>/<objectspace_id>/<name>
terraform import try-ostwyn-cloud_objectspace_bucket.photos my-customer/os7001/photos
