# <customer_id>/<cloudspace_id>/<portforward_id>
terraform import try-ostwyn-cloud_port_forwarding.ssh my-customer/cs1001/pf5001
