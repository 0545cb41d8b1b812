# <customer_id>/<location>/<disk_id>
terraform import try-ostwyn-cloud_disk.data my-customer/loc1/2001
