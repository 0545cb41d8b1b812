# <customer_id>/<domain_name>/<type>[/<value>]
terraform import try-ostwyn-cloud_dns_record.www my-customer/www.example.com/A/192.0.2.10
