# <customer_id>/<cloudspace_id>
terraform import try-ostwyn-cloud_cloudspace.web my-customer/cs1001
