# <customer_id>/<cloudspace_id>/<vm_id>
terraform import try-ostwyn-cloud_machine.web my-customer/cs1001/42
