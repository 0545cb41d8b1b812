package fake

import "net/http"

const (
	get  = http.MethodGet
	post = http.MethodPost
	put  = http.MethodPut
	del  = http.MethodDelete
)

const (
	csPath  = "/customers/{customer_id}/cloudspaces/{cloudspace_id}"
	vmPath  = csPath + "/vms/{vm_id:int}"
	aagPath = csPath + "/anti-affinity-groups"
	nicPath = vmPath + "/external-nics"
	pfPath  = csPath + "/portforwards"
	ccPath  = csPath + "/connected-cloudspaces"
	locPath = "/customers/{customer_id}/locations/{location}"
	osPath  = "/customers/{customer_id}/objectspaces"
	dnsPath = "/alpha/customers/{customer_id}/dns-records"
)

// routes is every platform operation the fake models, with the query parameters each defines.
var routes = []*route{
	op(post, "/customers/{customer_id}/cloudspaces", "createCloudspace", createCloudspace),
	op(get, "/customers/{customer_id}/cloudspaces", "listCloudspaces", listCloudspaces,
		"filter_storage_only:bool", "include_deleted:bool", "include_disabled:bool", "locations:texts", "only_deleted:bool"),
	op(get, csPath, "getCloudspaceInfo", getCloudspaceInfo),
	op(del, csPath, "deleteCloudspace", withCloudspace(deleteCloudspace), "permanently:bool", "reason"),
	op(put, csPath+"/name", "renameCloudspace", withCloudspace(renameCloudspace), "name!"),
	op(put, csPath+"/quota", "updateCloudspaceQuota", withCloudspace(updateCloudspaceQuota),
		"external_network_quota:int", "memory_quota:float", "public_ip_quota:int", "vcpu_quota:int", "vdisk_space_quota:int"),
	op(get, csPath+"/default-gateway", "getCloudspaceDefaultGateway", withCloudspace(getCloudspaceDefaultGateway)),
	op(put, csPath+"/default-gateway", "setCloudspaceDefaultGateway", withCloudspace(setCloudspaceDefaultGateway), "gateway!"),
	op(get, csPath+"/nested-cloudspaces", "getCloudspaceNestedCloudspaces", withCloudspace(getCloudspaceNestedCloudspaces)),

	op(post, csPath+"/vms", "createVirtualMachine", withCloudspace(createVirtualMachine),
		"acronis:bool", "all_vm_disks:bool", "boot_disk_id:int", "boot_type", "cdrom_id:int", "data_disks:ints",
		"description!", "disk_size:int", "enable_vm_agent:bool", "hostname", "image_id:int", "memory!:int", "name!",
		"os_name", "os_type", "private_ip", "snapshot_id", "start_vm:bool", "tpm_secret", "user_data", "vcpus!:int", "veeam:bool"),
	op(get, csPath+"/vms", "listCloudspaceVirtualMachines", withCloudspace(listCloudspaceVirtualMachines),
		"exclude_internal:bool", "exclude_vdi_vms:bool", "include_connected:bool", "include_deleted:bool", "only_deleted:bool"),
	op(get, vmPath, "getVirtualMachineInfo", withMachine(getVirtualMachineInfo)),
	op(del, vmPath, "deleteVirtualMachine", withMachine(deleteVirtualMachine), "detach_disks:bool", "detach_gpu:bool", "permanently:bool"),
	op(put, vmPath+"/name", "renameVirtualMachine", withMachine(renameVirtualMachine), "name"),
	op(put, vmPath+"/description", "updateVirtualMachineDescription", withMachine(updateVirtualMachineDescription), "description"),
	op(put, vmPath+"/size", "resizeVirtualMachine", withMachine(resizeVirtualMachine), "memory:int", "vcpus:int"),
	op(post, vmPath+"/start", "startVirtualMachine", withMachine(startVirtualMachine), "rescue_disk_id:int", "tpm_secret"),
	op(post, vmPath+"/stop", "stopVirtualMachine", withMachine(stopVirtualMachine), "force:bool"),

	op(post, nicPath, "attachExternalNetworksVirtualMachine", withMachine(attachExternalNetworksVirtualMachine),
		"external_cloudspace_id", "external_network_id!:int", "external_network_ip", "external_network_type", "model"),
	// The provider never sends "external_network_type" on a detach, so the fake does not insist.
	op(del, nicPath+"/{external_ip_address}", "detachExternalNetworksVirtualMachine", withMachine(detachExternalNetworksVirtualMachine),
		"external_cloudspace_id", "external_network_id!:int", "external_network_type"),
	op(get, nicPath+"/{external_ip_address}", "getExternalNetworksVirtualMachine", withMachine(getExternalNetworksVirtualMachine)),
	op(get, nicPath, "listExternalNetworksVirtualMachine", withMachine(listExternalNetworksVirtualMachine)),

	op(post, aagPath, "addCloudspaceAntiAffinityGroup", withCloudspace(addCloudspaceAntiAffinityGroup), "group_id!", "spread!:int"),
	op(get, aagPath, "listCloudspaceAntiAffinityGroups", withCloudspace(listCloudspaceAntiAffinityGroups)),
	op(get, aagPath+"/{group_id}", "getCloudspaceAntiAffinityGroup", withGroup(getCloudspaceAntiAffinityGroup)),
	op(put, aagPath+"/{group_id}", "updateCloudspaceAntiAffinityGroup", withGroup(updateCloudspaceAntiAffinityGroup), "spread!:int"),
	op(del, aagPath+"/{group_id}", "deleteCloudspaceAntiAffinityGroup", withGroup(deleteCloudspaceAntiAffinityGroup)),
	op(post, aagPath+"/{group_id}/vms", "addVirtualMachineAntiAffinityGroups", withGroup(addVirtualMachineAntiAffinityGroups), "vm_id!:int"),
	op(get, aagPath+"/{group_id}/vms", "getVirtualMachineAntiAffinityGroups", withGroup(getVirtualMachineAntiAffinityGroups)),
	op(del, aagPath+"/{group_id}/vms/{vm_id:int}", "deleteAntiAffinityGroupVirtualMachine", withGroup(deleteAntiAffinityGroupVirtualMachine)),

	op(post, pfPath, "createPortforward", withCloudspace(createPortforward),
		"local_port!:int", "nested_cs_id", "protocol!", "public_ip", "public_port!:int", "till_public_port:int", "vm_id:int"),
	op(get, pfPath, "listPortforwards", withCloudspace(listPortforwards)),
	op(get, pfPath+"/{portforward_id}", "getPortforward", withForward(getPortforward)),
	op(put, pfPath+"/{portforward_id}", "updatePortforward", withForward(updatePortforward),
		"local_port!:int", "nested_cs_id", "protocol!", "public_ip", "public_port!:int", "till_public_port:int", "vm_id:int"),
	op(del, pfPath+"/{portforward_id}", "deletePortforward", withForward(deletePortforward)),

	op(post, ccPath, "addRemoteCloudspace", withCloudspace(addRemoteCloudspace),
		"connected_cloudspace_id!", "local_cloudspace_ip!", "remote_cloudspace_ip!"),
	op(get, ccPath, "listRemoteCloudspaceConnections", withCloudspace(listRemoteCloudspaceConnections)),
	op(get, ccPath+"/{connected_cloudspace_id}", "getRemoteCloudspaceConnectionStatus", withCloudspace(getRemoteCloudspaceConnectionStatus)),
	op(del, ccPath+"/{connected_cloudspace_id}", "deleteRemoteCloudspaceConnection", withCloudspace(deleteRemoteCloudspaceConnection),
		"local_cloudspace_ip!", "remote_cloudspace_ip!"),

	op(post, csPath+"/objectspaces", "connectObjectspace", withConnectedObjectspace(connectObjectspace), "objectspace_id!"),
	op(del, csPath+"/objectspaces", "disconnectObjectspace", withConnectedObjectspace(disconnectObjectspace), "objectspace_id!"),
	op(get, csPath+"/objectspaces", "listCloudspaceObjectspaces", withCloudspace(listCloudspaceObjectspaces),
		"include_deleted:bool", "only_deleted:bool"),

	op(post, locPath+"/disks", "createDisk", createDisk,
		"backup_size_limit:float", "description!", "disk_name!", "disk_size!:int", "disk_type", "iops:int", "vm_id"),
	op(get, locPath+"/disks", "listDisks", listDisks, "include_deleted:bool", "only_deleted:bool"),
	op(get, locPath+"/disks/{disk_id:int}", "getDiskInfo", withDisk(getDiskInfo)),
	op(put, locPath+"/disks/{disk_id:int}/size", "resizeDisk", withDisk(resizeDisk), "disk_size!:int"),
	op(put, locPath+"/disks/{disk_id:int}/limitio", "setDiskLimitIO", withDisk(setDiskLimitIO), "iops:int"),
	op(del, locPath+"/disks/{disk_id:int}", "deleteDisk", withDisk(deleteDisk), "detach:bool", "permanently:bool"),

	op(get, locPath+"/vm-images", "listCustomerImages", listCustomerImages, "include_logo:bool"),
	op(get, "/customers/{customer_id}/locations", "listCustomerLocations", listCustomerLocations),
	op(get, locPath+"/external-networks", "listExternalNetworks", listExternalNetworks),
	op(get, locPath+"/external-networks/{external_network_id:int}", "getExternalNetwork", getExternalNetwork),

	op(post, osPath, "createObjectspace", createObjectspace, "location!", "name!"),
	op(get, osPath, "listObjectspaces", listObjectspaces, "include_deleted:bool", "only_deleted:bool"),
	op(get, osPath+"/{objectspace_id}", "getObjectspace", withObjectspace(getObjectspace)),
	op(del, osPath+"/{objectspace_id}", "deleteObjectspace", withObjectspace(deleteObjectspace), "permanently:bool"),

	op(get, osPath+"/{objectspace_id}/buckets", "listBuckets", withObjectspace(listBuckets), "include_deleted:bool", "only_deleted:bool"),
	op(post, osPath+"/{objectspace_id}/buckets/{bucket_id}", "createBucket", withObjectspace(createBucket), "enable_locking:bool", "limit:int"),
	op(get, osPath+"/{objectspace_id}/buckets/{bucket_id}", "getBucket", withBucket(getBucket)),
	op(del, osPath+"/{objectspace_id}/buckets/{bucket_id}", "deleteBucket", withBucket(deleteBucket), "permanently:bool"),
	op(put, osPath+"/{objectspace_id}/{bucket_id}/bucket-limit", "setBucketLimit", withBucket(setBucketLimit), "limit!:int"),

	op(post, dnsPath, "addCustomerDnsRecord", addCustomerDNSRecord, "caa_domain", "domain!", "flag:int", "port:int",
		"priority:int", "protocol", "service", "tag", "type!", "value", "weight:int"),
	op(del, dnsPath, "deleteCustomerDnsRecord", deleteCustomerDNSRecord, "domain_name!", "record_type!", "value"),
	op(get, dnsPath, "getCustomerDnsRecords", getCustomerDNSRecords, "limit:int", "search", "sort_by", "sort_direction:int", "start_after:int"),
}
