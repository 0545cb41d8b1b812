# <customer_id>/<cloudspace_id>/<group_id>/<vm_id>
terraform import try-ostwyn-cloud_machine_antiaffinity.web1 my-customer/cs1001/web-servers/42
