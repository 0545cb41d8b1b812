# <customer_id>/<cloudspace_id>/<connected_cloudspace_id>/<local_cloudspace_ip>/<remote_cloudspace_ip>
terraform import try-ostwyn-cloud_connected_cloudspaces.link my-customer/cs1001/cs1002/10.10.0.1/10.10.0.2
