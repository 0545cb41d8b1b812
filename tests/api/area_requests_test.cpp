// The exact requests of the machine, anti-affinity, NIC, port-forward, connection, disk, image,
// network, objectspace, bucket and DNS operations: method, raw path and query, body, and the
// headers that depend on the operation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "area_client.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_parameters.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_responses.h"
#include "swagger/generated/client/alpha/delete_customer_dns_record_parameters.h"
#include "swagger/generated/client/alpha/delete_customer_dns_record_responses.h"
#include "swagger/generated/client/alpha/dns_service.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_parameters.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_responses.h"
#include "swagger/generated/client/customers/add_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/add_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_parameters.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_responses.h"
#include "swagger/generated/client/customers/add_virtual_machine_anti_affinity_groups_parameters.h"
#include "swagger/generated/client/customers/add_virtual_machine_anti_affinity_groups_responses.h"
#include "swagger/generated/client/customers/antiaffinity_service.h"
#include "swagger/generated/client/customers/attach_external_networks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/attach_external_networks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/buckets_service.h"
#include "swagger/generated/client/customers/cloudspace_connections_service.h"
#include "swagger/generated/client/customers/connect_objectspace_parameters.h"
#include "swagger/generated/client/customers/connect_objectspace_responses.h"
#include "swagger/generated/client/customers/create_bucket_parameters.h"
#include "swagger/generated/client/customers/create_bucket_responses.h"
#include "swagger/generated/client/customers/create_disk_parameters.h"
#include "swagger/generated/client/customers/create_disk_responses.h"
#include "swagger/generated/client/customers/create_objectspace_parameters.h"
#include "swagger/generated/client/customers/create_objectspace_responses.h"
#include "swagger/generated/client/customers/create_portforward_parameters.h"
#include "swagger/generated/client/customers/create_portforward_responses.h"
#include "swagger/generated/client/customers/create_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/create_virtual_machine_responses.h"
#include "swagger/generated/client/customers/delete_anti_affinity_group_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/delete_anti_affinity_group_virtual_machine_responses.h"
#include "swagger/generated/client/customers/delete_disk_parameters.h"
#include "swagger/generated/client/customers/delete_disk_responses.h"
#include "swagger/generated/client/customers/delete_objectspace_parameters.h"
#include "swagger/generated/client/customers/delete_objectspace_responses.h"
#include "swagger/generated/client/customers/delete_portforward_parameters.h"
#include "swagger/generated/client/customers/delete_portforward_responses.h"
#include "swagger/generated/client/customers/delete_remote_cloudspace_connection_parameters.h"
#include "swagger/generated/client/customers/delete_remote_cloudspace_connection_responses.h"
#include "swagger/generated/client/customers/delete_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/delete_virtual_machine_responses.h"
#include "swagger/generated/client/customers/detach_external_networks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/detach_external_networks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/disconnect_objectspace_parameters.h"
#include "swagger/generated/client/customers/disconnect_objectspace_responses.h"
#include "swagger/generated/client/customers/disks_service.h"
#include "swagger/generated/client/customers/external_networks_service.h"
#include "swagger/generated/client/customers/external_nics_service.h"
#include "swagger/generated/client/customers/get_disk_info_parameters.h"
#include "swagger/generated/client/customers/get_disk_info_responses.h"
#include "swagger/generated/client/customers/get_external_network_parameters.h"
#include "swagger/generated/client/customers/get_external_network_responses.h"
#include "swagger/generated/client/customers/get_external_networks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/get_external_networks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/get_objectspace_parameters.h"
#include "swagger/generated/client/customers/get_objectspace_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_info_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_info_responses.h"
#include "swagger/generated/client/customers/images_locations_service.h"
#include "swagger/generated/client/customers/list_buckets_parameters.h"
#include "swagger/generated/client/customers/list_buckets_responses.h"
#include "swagger/generated/client/customers/list_cloudspace_objectspaces_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_objectspaces_responses.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_responses.h"
#include "swagger/generated/client/customers/list_customer_images_parameters.h"
#include "swagger/generated/client/customers/list_customer_images_responses.h"
#include "swagger/generated/client/customers/list_customer_locations_parameters.h"
#include "swagger/generated/client/customers/list_customer_locations_responses.h"
#include "swagger/generated/client/customers/list_objectspaces_parameters.h"
#include "swagger/generated/client/customers/list_objectspaces_responses.h"
#include "swagger/generated/client/customers/machines_service.h"
#include "swagger/generated/client/customers/objectspace_connections_service.h"
#include "swagger/generated/client/customers/objectspaces_service.h"
#include "swagger/generated/client/customers/portforwards_service.h"
#include "swagger/generated/client/customers/rename_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/rename_virtual_machine_responses.h"
#include "swagger/generated/client/customers/resize_disk_parameters.h"
#include "swagger/generated/client/customers/resize_disk_responses.h"
#include "swagger/generated/client/customers/resize_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/resize_virtual_machine_responses.h"
#include "swagger/generated/client/customers/set_bucket_limit_parameters.h"
#include "swagger/generated/client/customers/set_bucket_limit_responses.h"
#include "swagger/generated/client/customers/set_disk_limit_io_parameters.h"
#include "swagger/generated/client/customers/set_disk_limit_io_responses.h"
#include "swagger/generated/client/customers/start_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/start_virtual_machine_responses.h"
#include "swagger/generated/client/customers/stop_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/stop_virtual_machine_responses.h"
#include "swagger/generated/client/customers/update_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/update_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/update_portforward_parameters.h"
#include "swagger/generated/client/customers/update_portforward_responses.h"
#include "swagger/generated/client/customers/update_virtual_machine_description_parameters.h"
#include "swagger/generated/client/customers/update_virtual_machine_description_responses.h"

namespace area_test {
namespace {

namespace cu = client::customers;
namespace al = client::alpha;
using sdk::core::Result;

struct RequestCase {
  const char* name;
  std::function<Result<void>(client::CloudAPI&)> call;
  const char* method;
  const char* target;  // raw path and query under the host
  const char* body = "";
  int status = 200;  // the answer, the operation's documented success
};

// The writers under test; each fills its record the way a caller would.
Result<void> createMachineDefaults(client::CloudAPI& api) {
  auto p = cu::NewCreateVirtualMachineParams();
  p.SetName("web");
  p.SetImageID(5);
  p.SetDefaults();
  p.SetCustomerID("c1");
  p.SetCloudspaceID("cs1");
  return outcome(api.Customers.Machines->CreateVirtualMachine(p, nullptr));
}

Result<void> createMachine(client::CloudAPI& api) {
  auto p = cu::NewCreateVirtualMachineParams()
               .WithCustomerID("c1")
               .WithCloudspaceID("cs1")
               .WithName("web 1")
               .WithDescription("")
               .WithMemory(1024)
               .WithVcpus(2)
               .WithImageID(5)
               .WithDiskSize(0)
               .WithDataDisks(std::vector<int64_t>{11, 12})
               .WithUserData("#cloud-config")
               .WithOsType("");
  return outcome(api.Customers.Machines->CreateVirtualMachine(p, nullptr));
}

Result<void> createMachineBody(client::CloudAPI& api) {
  using sdk::openapi::JsonValue;
  auto body = std::make_shared<models::VMCreateExtentions>();
  body->GpuID = "g<1>";
  body->Userdata = JsonValue::object({{"a", JsonValue::number("1.50")}});
  body->UserDataParameters = JsonValue::array({JsonValue::string("x&y")});
  auto p = cu::NewCreateVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithPayload(body);
  p.SetDataDisks(std::vector<int64_t>{});
  return outcome(api.Customers.Machines->CreateVirtualMachine(p, nullptr));
}

const RequestCase kMachineCases[] = {
    {"create after SetDefaults", createMachineDefaults, "POST",
     "/api/1/customers/c1/cloudspaces/cs1/vms?acronis=false&all_vm_disks=false&boot_type=bios"
     "&enable_vm_agent=true&memory=0&start_vm=true&vcpus=0&veeam=false"},
    {"create with disks", createMachine, "POST",
     "/api/1/customers/c1/cloudspaces/cs1/vms?data_disks=11%2C12&disk_size=0&image_id=5&memory=1024"
     "&name=web+1&user_data=%23cloud-config&vcpus=2"},
    {"create with body", createMachineBody, "POST",
     "/api/1/customers/c1/cloudspaces/cs1/vms?memory=0&vcpus=0",
     "{\"UserDataParameters\":[\"x&y\"],\"gpu_id\":\"g<1>\",\"userdata\":{\"a\":1.50}}\n"},
    {"get with escaped ids",
     [](client::CloudAPI& api) {
       auto p = cu::NewGetVirtualMachineInfoParams().WithCustomerID("c/1").WithCloudspaceID("cs 1").WithVMID(42);
       return outcome(api.Customers.Machines->GetVirtualMachineInfo(p, nullptr));
     },
     "GET", "/api/1/customers/c%2F1/cloudspaces/cs%201/vms/42"},
    {"list after SetDefaults",
     [](client::CloudAPI& api) {
       auto p = cu::NewListCloudspaceVirtualMachinesParams().WithDefaults().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetIncludeConnected(true);
       return outcome(api.Customers.Machines->ListCloudspaceVirtualMachines(p, nullptr));
     },
     "GET",
     "/api/1/customers/c1/cloudspaces/cs1/vms?exclude_internal=false&exclude_vdi_vms=false"
     "&include_connected=true&include_deleted=false&only_deleted=false"},
    {"delete permanently",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeleteVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(-3);
       p.SetPermanently(true);
       return outcome(api.Customers.Machines->DeleteVirtualMachine(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/vms/-3?permanently=true"},
    {"rename to empty sends no name",
     [](client::CloudAPI& api) {
       auto p = cu::NewRenameVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
       p.SetName("");
       return outcome(api.Customers.Machines->RenameVirtualMachine(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/vms/7/name"},
    {"describe",
     [](client::CloudAPI& api) {
       auto p = cu::NewUpdateVirtualMachineDescriptionParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
       p.SetDescription("a,b");
       return outcome(api.Customers.Machines->UpdateVirtualMachineDescription(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/vms/7/description?description=a%2Cb"},
    {"resize",
     [](client::CloudAPI& api) {
       auto p = cu::NewResizeVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
       p.SetMemory(0);
       p.SetVcpus(4);
       return outcome(api.Customers.Machines->ResizeVirtualMachine(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/vms/7/size?memory=0&vcpus=4"},
    {"start with rescue disk 0",
     [](client::CloudAPI& api) {
       auto p = cu::NewStartVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
       p.SetRescueDiskID(0);
       return outcome(api.Customers.Machines->StartVirtualMachine(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/vms/7/start?rescue_disk_id=0"},
    {"stop with force false",
     [](client::CloudAPI& api) {
       auto p = cu::NewStopVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
       p.SetForce(false);
       return outcome(api.Customers.Machines->StopVirtualMachine(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/vms/7/stop?force=false"},
    {"stop with force unset",
     [](client::CloudAPI& api) {
       auto p = cu::NewStopVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
       return outcome(api.Customers.Machines->StopVirtualMachine(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/vms/7/stop"},
};

const RequestCase kGroupNicPortCases[] = {
    {"add group",
     [](client::CloudAPI& api) {
       auto p = cu::NewAddCloudspaceAntiAffinityGroupParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetGroupID("g1");
       p.SetSpread(2);
       return outcome(api.Customers.Antiaffinity->AddCloudspaceAntiAffinityGroup(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups?group_id=g1&spread=2"},
    {"add group without id, spread unset",
     [](client::CloudAPI& api) {
       auto p = cu::NewAddCloudspaceAntiAffinityGroupParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       return outcome(api.Customers.Antiaffinity->AddCloudspaceAntiAffinityGroup(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups?spread=0"},
    {"add member",
     [](client::CloudAPI& api) {
       auto p = cu::NewAddVirtualMachineAntiAffinityGroupsParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetGroupID("g1");
       p.SetVMID(42);
       return outcome(api.Customers.Antiaffinity->AddVirtualMachineAntiAffinityGroups(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups/g1/vms?vm_id=42"},
    {"remove member -1",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeleteAntiAffinityGroupVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetGroupID("g1");
       p.SetVMID(-1);
       return outcome(
           api.Customers.Antiaffinity->DeleteAntiAffinityGroupVirtualMachine(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups/g1/vms/-1"},
    {"update spread 0",
     [](client::CloudAPI& api) {
       auto p = cu::NewUpdateCloudspaceAntiAffinityGroupParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetGroupID("g1");
       return outcome(api.Customers.Antiaffinity->UpdateCloudspaceAntiAffinityGroup(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups/g1?spread=0"},
    {"attach NIC",
     [](client::CloudAPI& api) {
       auto p = cu::NewAttachExternalNetworksVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
       p.SetModel("");
       p.SetExternalNetworkIP("203.0.113.9");
       return outcome(api.Customers.ExternalNics->AttachExternalNetworksVirtualMachine(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/cloudspaces/cs1/vms/7/external-nics?external_network_id=0"
     "&external_network_ip=203.0.113.9"},
    {"detach NIC",
     [](client::CloudAPI& api) {
       auto p = cu::NewDetachExternalNetworksVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
       p.SetExternalIPAddress("203.0.113.9");
       return outcome(api.Customers.ExternalNics->DetachExternalNetworksVirtualMachine(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/vms/7/external-nics/203.0.113.9?external_network_id=0"},
    {"get NIC with a prefix length",
     [](client::CloudAPI& api) {
       auto p = cu::NewGetExternalNetworksVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
       p.SetExternalIPAddress("203.0.113.9/24");
       return outcome(api.Customers.ExternalNics->GetExternalNetworksVirtualMachine(p, nullptr));
     },
     "GET", "/api/1/customers/c1/cloudspaces/cs1/vms/7/external-nics/203.0.113.9%2F24"},
    {"create port forward",
     [](client::CloudAPI& api) {
       auto p = cu::NewCreatePortforwardParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetLocalPort(22);
       p.SetPublicPort(2222);
       p.SetPublicIP("198.51.100.4");
       p.SetTillPublicPort(0);
       p.SetVMID(7);
       return outcome(api.Customers.Portforwards->CreatePortforward(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/cloudspaces/cs1/portforwards?local_port=22&public_ip=198.51.100.4"
     "&public_port=2222&till_public_port=0&vm_id=7"},
    {"update port forward",
     [](client::CloudAPI& api) {
       auto p = cu::NewUpdatePortforwardParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetPortforwardID("pf1");
       p.SetProtocol("tcp");
       p.SetNestedCsID("cs9");
       return outcome(api.Customers.Portforwards->UpdatePortforward(p, nullptr));
     },
     "PUT",
     "/api/1/customers/c1/cloudspaces/cs1/portforwards/pf1?local_port=0&nested_cs_id=cs9&protocol=tcp"
     "&public_port=0"},
    {"delete port forward",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeletePortforwardParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithPortforwardID("pf1");
       return outcome(api.Customers.Portforwards->DeletePortforward(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/portforwards/pf1"},
};

const RequestCase kConnectionCases[] = {
    {"add connection",
     [](client::CloudAPI& api) {
       auto p = cu::NewAddRemoteCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetConnectedCloudspaceID("cs2");
       p.SetLocalCloudspaceIP("192.0.2.1");
       p.SetRemoteCloudspaceIP("198.51.100.1");
       return outcome(api.Customers.CloudspaceConnections->AddRemoteCloudspace(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/cloudspaces/cs1/connected-cloudspaces?connected_cloudspace_id=cs2"
     "&local_cloudspace_ip=192.0.2.1&remote_cloudspace_ip=198.51.100.1",
     "", 201},
    {"add connection without connected id",
     [](client::CloudAPI& api) {
       auto p = cu::NewAddRemoteCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetLocalCloudspaceIP("192.0.2.1");
       p.SetRemoteCloudspaceIP("198.51.100.1");
       return outcome(api.Customers.CloudspaceConnections->AddRemoteCloudspace(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/cloudspaces/cs1/connected-cloudspaces?local_cloudspace_ip=192.0.2.1"
     "&remote_cloudspace_ip=198.51.100.1",
     "", 201},
    {"delete connection",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeleteRemoteCloudspaceConnectionParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetConnectedCloudspaceID("cs2");
       p.SetLocalCloudspaceIP("192.0.2.1");
       p.SetRemoteCloudspaceIP("198.51.100.1");
       return outcome(
           api.Customers.CloudspaceConnections->DeleteRemoteCloudspaceConnection(p, nullptr));
     },
     "DELETE",
     "/api/1/customers/c1/cloudspaces/cs1/connected-cloudspaces/cs2?local_cloudspace_ip=192.0.2.1"
     "&remote_cloudspace_ip=198.51.100.1",
     "", 204},
    {"connect objectspace",
     [](client::CloudAPI& api) {
       auto p = cu::NewConnectObjectspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithObjectspaceID("os1");
       return outcome(api.Customers.ObjectspaceConnections->ConnectObjectspace(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/objectspaces?objectspace_id=os1"},
    {"disconnect objectspace",
     [](client::CloudAPI& api) {
       auto p = cu::NewDisconnectObjectspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithObjectspaceID("os1");
       return outcome(api.Customers.ObjectspaceConnections->DisconnectObjectspace(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/objectspaces?objectspace_id=os1"},
    {"disconnect without objectspace id",
     [](client::CloudAPI& api) {
       auto p = cu::NewDisconnectObjectspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       return outcome(api.Customers.ObjectspaceConnections->DisconnectObjectspace(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/objectspaces"},
    {"list connected objectspaces with defaults",
     [](client::CloudAPI& api) {
       auto p = cu::NewListCloudspaceObjectspacesParams().WithDefaults().WithCustomerID("c1").WithCloudspaceID("cs1");
       return outcome(api.Customers.ObjectspaceConnections->ListCloudspaceObjectspaces(p, nullptr));
     },
     "GET", "/api/1/customers/c1/cloudspaces/cs1/objectspaces?include_deleted=false&only_deleted=false"},
};

const RequestCase kStorageCases[] = {
    {"create disk with defaults",
     [](client::CloudAPI& api) {
       auto p = cu::NewCreateDiskParams().WithDefaults().WithCustomerID("c1").WithLocation("loc1");
       return outcome(api.Customers.Disks->CreateDisk(p, nullptr));
     },
     "POST", "/api/1/customers/c1/locations/loc1/disks?disk_size=0&disk_type=DATA&iops=2000"},
    {"create disk with fraction limit and text machine id",
     [](client::CloudAPI& api) {
       auto p = cu::NewCreateDiskParams().WithCustomerID("c1").WithLocation("loc1");
       p.SetBackupSizeLimit(1.5);
       p.SetDiskName("data");
       p.SetDiskSize(10);
       p.SetVMID("42");
       return outcome(api.Customers.Disks->CreateDisk(p, nullptr));
     },
     "POST", "/api/1/customers/c1/locations/loc1/disks?backup_size_limit=1.5&disk_name=data&disk_size=10&vm_id=42"},
    {"create disk with a large whole limit",
     [](client::CloudAPI& api) {
       auto p = cu::NewCreateDiskParams().WithCustomerID("c1").WithLocation("loc1");
       p.SetBackupSizeLimit(1e21);
       return outcome(api.Customers.Disks->CreateDisk(p, nullptr));
     },
     "POST", "/api/1/customers/c1/locations/loc1/disks?backup_size_limit=1000000000000000000000&disk_size=0"},
    {"delete disk with defaults",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeleteDiskParams().WithDefaults().WithCustomerID("c1").WithLocation("loc1").WithDiskID(9);
       return outcome(api.Customers.Disks->DeleteDisk(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/locations/loc1/disks/9?detach=true&permanently=false"},
    {"delete disk, flags unset",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeleteDiskParams().WithCustomerID("c1").WithLocation("loc1").WithDiskID(9);
       return outcome(api.Customers.Disks->DeleteDisk(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/locations/loc1/disks/9"},
    {"resize disk",
     [](client::CloudAPI& api) {
       auto p = cu::NewResizeDiskParams().WithCustomerID("c1").WithLocation("loc1").WithDiskID(9);
       return outcome(api.Customers.Disks->ResizeDisk(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/locations/loc1/disks/9/size?disk_size=0"},
    {"limit IO without iops",
     [](client::CloudAPI& api) {
       auto p = cu::NewSetDiskLimitIOParams().WithCustomerID("c1").WithLocation("loc1").WithDiskID(9);
       return outcome(api.Customers.Disks->SetDiskLimitIO(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/locations/loc1/disks/9/limitio"},
    {"limit IO with defaults",
     [](client::CloudAPI& api) {
       auto p = cu::NewSetDiskLimitIOParams().WithDefaults().WithCustomerID("c1").WithLocation("loc1").WithDiskID(9);
       return outcome(api.Customers.Disks->SetDiskLimitIO(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/locations/loc1/disks/9/limitio?iops=2000"},
    {"images with defaults",
     [](client::CloudAPI& api) {
       auto p = cu::NewListCustomerImagesParams().WithDefaults().WithCustomerID("c1").WithLocation("loc1");
       return outcome(api.Customers.ImagesLocations->ListCustomerImages(p, nullptr));
     },
     "GET", "/api/1/customers/c1/locations/loc1/vm-images?include_logo=false"},
    {"locations",
     [](client::CloudAPI& api) {
       auto p = cu::NewListCustomerLocationsParams().WithCustomerID("c1");
       return outcome(api.Customers.ImagesLocations->ListCustomerLocations(p, nullptr));
     },
     "GET", "/api/1/customers/c1/locations"},
    {"external network 0",
     [](client::CloudAPI& api) {
       auto p = cu::NewGetExternalNetworkParams().WithCustomerID("c1").WithLocation("loc1").WithExternalNetworkID(0);
       return outcome(api.Customers.ExternalNetworks->GetExternalNetwork(p, nullptr));
     },
     "GET", "/api/1/customers/c1/locations/loc1/external-networks/0"},
    {"create objectspace with body, empty name",
     [](client::CloudAPI& api) {
       auto body = std::make_shared<models::TessmarStructsDrelmDataclassesPublicObjectspacePublicObjectspace>();
       body->LetsencryptEmail = "ops@example.test";
       auto p = cu::NewCreateObjectspaceParams().WithCustomerID("c1").WithLocation("loc1").WithPayload(body);
       return outcome(api.Customers.Objectspaces->CreateObjectspace(p, nullptr));
     },
     "POST", "/api/1/customers/c1/objectspaces?location=loc1",
     "{\"cloudspace\":{},\"domain\":null,\"letsencrypt_email\":\"ops@example.test\"}\n"},
    {"list objectspaces, both flags true",
     [](client::CloudAPI& api) {
       auto p = cu::NewListObjectspacesParams().WithCustomerID("c1").WithIncludeDeleted(true).WithOnlyDeleted(true);
       return outcome(api.Customers.Objectspaces->ListObjectspaces(p, nullptr));
     },
     "GET", "/api/1/customers/c1/objectspaces?include_deleted=true&only_deleted=true"},
    {"delete objectspace permanently",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeleteObjectspaceParams().WithCustomerID("c1").WithObjectspaceID("os1").WithPermanently(true);
       return outcome(api.Customers.Objectspaces->DeleteObjectspace(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/objectspaces/os1?permanently=true"},
    {"bucket limit 0",
     [](client::CloudAPI& api) {
       auto p = cu::NewSetBucketLimitParams().WithCustomerID("c").WithObjectspaceID("o").WithBucketID("b");
       return outcome(api.Customers.Buckets->SetBucketLimit(p, nullptr));
     },
     "PUT", "/api/1/customers/c/objectspaces/o/b/bucket-limit?limit=0"},
    {"create bucket with defaults",
     [](client::CloudAPI& api) {
       auto p = cu::NewCreateBucketParams().WithDefaults().WithCustomerID("c").WithObjectspaceID("o").WithBucketID("b");
       return outcome(api.Customers.Buckets->CreateBucket(p, nullptr));
     },
     "POST", "/api/1/customers/c/objectspaces/o/buckets/b?enable_locking=false&limit=2000"},
    {"create bucket with limit 0",
     [](client::CloudAPI& api) {
       auto p = cu::NewCreateBucketParams().WithCustomerID("c").WithObjectspaceID("o").WithBucketID("b").WithLimit(0);
       return outcome(api.Customers.Buckets->CreateBucket(p, nullptr));
     },
     "POST", "/api/1/customers/c/objectspaces/o/buckets/b?limit=0"},
    {"list buckets including deleted",
     [](client::CloudAPI& api) {
       auto p = cu::NewListBucketsParams().WithCustomerID("c").WithObjectspaceID("o").WithIncludeDeleted(true);
       return outcome(api.Customers.Buckets->ListBuckets(p, nullptr));
     },
     "GET", "/api/1/customers/c/objectspaces/o/buckets?include_deleted=true"},
};

const RequestCase kDNSCases[] = {
    {"add record with defaults",
     [](client::CloudAPI& api) {
       auto p = al::NewAddCustomerDNSRecordParams().WithDefaults().WithCustomerID("c1").WithDomain("d1");
       return outcome(api.Alpha.DNS->AddCustomerDNSRecord(p, nullptr));
     },
     "POST", "/api/1/alpha/customers/c1/dns-records?domain=d1&port=0&priority=0&type=A"},
    {"add record without defaults",
     [](client::CloudAPI& api) {
       auto p = al::NewAddCustomerDNSRecordParams().WithCustomerID("c1").WithDomain("d1");
       p.SetWeight(0);
       p.SetValue("");
       p.SetFlag(-1);
       return outcome(api.Alpha.DNS->AddCustomerDNSRecord(p, nullptr));
     },
     "POST", "/api/1/alpha/customers/c1/dns-records?domain=d1&flag=-1&weight=0"},
    {"delete record",
     [](client::CloudAPI& api) {
       auto p = al::NewDeleteCustomerDNSRecordParams().WithCustomerID("c1").WithDomainName("d1").WithRecordType("A");
       return outcome(api.Alpha.DNS->DeleteCustomerDNSRecord(p, nullptr));
     },
     "DELETE", "/api/1/alpha/customers/c1/dns-records?domain_name=d1&record_type=A"},
    {"records page with defaults",
     [](client::CloudAPI& api) {
       auto p = al::NewGetCustomerDNSRecordsParams().WithDefaults().WithCustomerID("c1");
       return outcome(api.Alpha.DNS->GetCustomerDNSRecords(p, nullptr));
     },
     "GET", "/api/1/alpha/customers/c1/dns-records?limit=25&sort_direction=1&start_after=0"},
    {"records page without defaults",
     [](client::CloudAPI& api) {
       auto p = al::NewGetCustomerDNSRecordsParams().WithCustomerID("c1");
       return outcome(api.Alpha.DNS->GetCustomerDNSRecords(p, nullptr));
     },
     "GET", "/api/1/alpha/customers/c1/dns-records"},
};

class AreaRequests : public AreaClientTest {
 protected:
  void check(const RequestCase& c) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    answer(openapi_test::json(c.status, c.status == 204 ? "" : "{}"));
    auto r = c.call(api());
    ASSERT_TRUE(r) << r.error().text();
    auto got = server().last();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.body, c.body);
    // Only a GET goes without a content type; no caller here sets X-Fields.
    EXPECT_EQ(got.header("Content-Type"),
              got.method == "GET" ? std::nullopt : std::optional<std::string>("application/json"));
    EXPECT_EQ(got.header("X-Fields"), std::nullopt);
    EXPECT_EQ(got.header("Accept"), "application/json");
  }
};

TEST_F(AreaRequests, Machines) {
  for (const auto& c : kMachineCases) check(c);
}
TEST_F(AreaRequests, GroupsNicsAndPortForwards) {
  for (const auto& c : kGroupNicPortCases) check(c);
}
TEST_F(AreaRequests, Connections) {
  for (const auto& c : kConnectionCases) check(c);
}
TEST_F(AreaRequests, DisksImagesNetworksObjectspacesBuckets) {
  for (const auto& c : kStorageCases) check(c);
}
TEST_F(AreaRequests, DNSRecords) {
  for (const auto& c : kDNSCases) check(c);
}

TEST_F(AreaRequests, XFieldsIsSentFirstWhenSetEvenEmpty) {
  auto p = cu::NewGetDiskInfoParams().WithCustomerID("c1").WithLocation("loc1").WithDiskID(9).WithXFields("");
  ASSERT_TRUE(api().Customers.Disks->GetDiskInfo(p, nullptr));
  EXPECT_EQ(server().last().header("X-Fields"), "");
  p.SetXFields("disk_id,status");
  ASSERT_TRUE(api().Customers.Disks->GetDiskInfo(p, nullptr));
  EXPECT_EQ(server().last().header("X-Fields"), "disk_id,status");
}

// SetDefaults replaces the record: declared defaults in, everything else out, the call's own
// settings kept; a record without declared defaults is left alone.
TEST(AreaDefaults, ReplaceTheRecordOrLeaveItAlone) {
  auto create = cu::NewCreateVirtualMachineParams().WithName("web").WithImageID(5).WithXFields("vm_id");
  create.SetCustomerID("c1");
  create.SetTimeout(std::chrono::seconds(7));
  create.SetDefaults();
  EXPECT_EQ(create.Name, "");
  EXPECT_EQ(create.ImageID, std::nullopt);
  EXPECT_EQ(create.XFields, std::nullopt);
  EXPECT_EQ(create.CustomerID, "");
  EXPECT_EQ(create.BootType, "bios");
  EXPECT_EQ(create.DataDisks, std::vector<int64_t>{});
  EXPECT_EQ(create.timeout, std::chrono::seconds(7));

  auto resize = cu::NewResizeVirtualMachineParams().WithMemory(2048).WithVcpus(2).WithCustomerID("c1");
  resize.SetDefaults();
  EXPECT_EQ(resize.Memory, 2048);
  EXPECT_EQ(resize.Vcpus, 2);
  EXPECT_EQ(resize.CustomerID, "c1");

  auto bucket = cu::NewCreateBucketParams().WithBucketID("b").WithCustomerID("c").WithObjectspaceID("o").WithXFields("x");
  bucket.SetDefaults();
  EXPECT_EQ(bucket.BucketID, "");
  EXPECT_EQ(bucket.ObjectspaceID, "");
  EXPECT_EQ(bucket.XFields, std::nullopt);
  EXPECT_EQ(bucket.Limit, 2000);
  EXPECT_EQ(bucket.EnableLocking, false);

  auto dns = al::NewAddCustomerDNSRecordParams().WithDomain("d1").WithWeight(3);
  dns.SetDefaults();
  EXPECT_EQ(dns.Domain, "");
  EXPECT_EQ(dns.Weight, std::nullopt);
  EXPECT_EQ(dns.Type, "A");
  EXPECT_EQ(dns.Port, 0);
  EXPECT_EQ(dns.Priority, 0);

  auto get = cu::NewGetObjectspaceParams().WithCustomerID("c1").WithObjectspaceID("os1");
  get.SetDefaults();
  EXPECT_EQ(get.CustomerID, "c1");
  EXPECT_EQ(get.ObjectspaceID, "os1");
}

}  // namespace
}  // namespace area_test
