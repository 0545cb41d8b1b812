# <customer_id>/<cloudspace_id>/<group_id>
terraform import try-ostwyn-cloud_antiaffinity.web my-customer/cs1001/web-servers
