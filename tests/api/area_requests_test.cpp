// The exact requests of the machine, anti-affinity, NIC, port-forward and connection operations:
// method, raw path and query, body, and the headers that depend on the operation; and what
// SetDefaults does to a record.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "areas/request_table.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_parameters.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_responses.h"
#include "swagger/generated/client/customers/add_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/add_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_parameters.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_responses.h"
#include "swagger/generated/client/customers/add_virtual_machine_anti_affinity_groups_parameters.h"
#include "swagger/generated/client/customers/add_virtual_machine_anti_affinity_groups_responses.h"
#include "swagger/generated/client/customers/antiaffinity_service.h"
#include "swagger/generated/client/customers/attach_external_networks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/attach_external_networks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/cloudspace_connections_service.h"
#include "swagger/generated/client/customers/connect_objectspace_parameters.h"
#include "swagger/generated/client/customers/connect_objectspace_responses.h"
#include "swagger/generated/client/customers/create_bucket_parameters.h"
#include "swagger/generated/client/customers/create_bucket_responses.h"
#include "swagger/generated/client/customers/create_portforward_parameters.h"
#include "swagger/generated/client/customers/create_portforward_responses.h"
#include "swagger/generated/client/customers/create_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/create_virtual_machine_responses.h"
#include "swagger/generated/client/customers/delete_anti_affinity_group_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/delete_anti_affinity_group_virtual_machine_responses.h"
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
#include "swagger/generated/client/customers/external_nics_service.h"
#include "swagger/generated/client/customers/get_external_networks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/get_external_networks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/get_objectspace_parameters.h"
#include "swagger/generated/client/customers/get_objectspace_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_info_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_info_responses.h"
#include "swagger/generated/client/customers/list_cloudspace_objectspaces_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_objectspaces_responses.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_responses.h"
#include "swagger/generated/client/customers/machines_service.h"
#include "swagger/generated/client/customers/objectspace_connections_service.h"
#include "swagger/generated/client/customers/portforwards_service.h"
#include "swagger/generated/client/customers/rename_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/rename_virtual_machine_responses.h"
#include "swagger/generated/client/customers/resize_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/resize_virtual_machine_responses.h"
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

namespace area_test::requests {
namespace {

using sdk::core::Result;
using AreaRequests = RequestTable;

namespace cu = client::customers;
namespace al = client::alpha;

// The writers under test; each fills its record the way a caller would.
Result<void> createMachineDefaults(client::CloudAPI& api) {
  // Shows the trap in the order of calls: the name and image are set before SetDefaults and are
  // lost, so neither is in the expected target. The customer and cloudspace are set after it, as
  // they must be to fill the path.
  auto p = cu::NewCreateVirtualMachineParams();
  p.SetName("web");
  p.SetImageID(5);
  p.SetDefaults();
  p.SetCustomerID("c1");
  p.SetCloudspaceID("cs1");
  // memory=0 and vcpus=0 are in the target although no one set them: these two are sent whatever
  // their value. The default empty disk list, on the other hand, adds no data_disks key.
  return outcome(api.Customers.Machines->CreateVirtualMachine(p, nullptr));
}

Result<void> createMachine(client::CloudAPI& api) {
  // Without SetDefaults, start_vm, boot_type and the other defaulted keys are not sent. The empty
  // description and OS type are dropped as well, while the disk size of 0 is sent because it was
  // set.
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
  // The payload travels as JSON beside the query, so this one call fills both: the record's own
  // fields still go into the query.
  auto body = std::make_shared<models::VMCreateExtentions>();
  body->GpuID = "g<1>";
  // The number is given as text and keeps its spelling: 1.50 reaches the body with its trailing
  // zero, which a trip through a double would lose.
  body->Userdata = JsonValue::object({{"a", JsonValue::number("1.50")}});
  body->UserDataParameters = JsonValue::array({JsonValue::string("x&y")});
  auto p =
      cu::NewCreateVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithPayload(
          body);
  // A list set to empty adds nothing to the query, the same as one not set, so a caller cannot use
  // it to state "no disks".
  p.SetDataDisks(std::vector<int64_t>{});
  return outcome(api.Customers.Machines->CreateVirtualMachine(p, nullptr));
}

// Targets are compared as raw text, so key order and escaping count. Keys are sorted by name, and
// a list is joined with commas before escaping, which turns 11 and 12 into 11%2C12. In the
// expected body UserDataParameters comes first because capitals sort before small letters, "<" and
// "&" stay as they are, and a newline ends the text.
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
       // The slash inside the id must become %2F, or the id would split into two path segments and
       // address another resource. A space is %20 in the path, whereas the query of the create
       // case writes it as a plus.
       auto p = cu::NewGetVirtualMachineInfoParams()
                    .WithCustomerID("c/1")
                    .WithCloudspaceID("cs 1")
                    .WithVMID(42);
       return outcome(api.Customers.Machines->GetVirtualMachineInfo(p, nullptr));
     },
     "GET", "/api/1/customers/c%2F1/cloudspaces/cs%201/vms/42"},
    {"list after SetDefaults",
     [](client::CloudAPI& api) {
       // The defaults come first, since they would wipe the ids. include_connected is set
       // afterwards and is sent as true among the false flags that the defaults brought in.
       auto p = cu::NewListCloudspaceVirtualMachinesParams()
                    .WithDefaults()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1");
       p.SetIncludeConnected(true);
       return outcome(api.Customers.Machines->ListCloudspaceVirtualMachines(p, nullptr));
     },
     "GET",
     "/api/1/customers/c1/cloudspaces/cs1/vms?exclude_internal=false&exclude_vdi_vms=false"
     "&include_connected=true&include_deleted=false&only_deleted=false"},
    {"delete permanently",
     [](client::CloudAPI& api) {
       // A negative id goes into the path with its sign; the client does not refuse it or turn it
       // into something else.
       auto p = cu::NewDeleteVirtualMachineParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithVMID(-3);
       p.SetPermanently(true);
       return outcome(api.Customers.Machines->DeleteVirtualMachine(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/vms/-3?permanently=true"},
    {"rename to empty sends no name",
     [](client::CloudAPI& api) {
       // An empty name is treated as no name: the query vanishes together with its "?", and the
       // PUT still goes out. A caller cannot clear a name this way.
       auto p = cu::NewRenameVirtualMachineParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithVMID(7);
       p.SetName("");
       return outcome(api.Customers.Machines->RenameVirtualMachine(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/vms/7/name"},
    {"describe",
     [](client::CloudAPI& api) {
       auto p = cu::NewUpdateVirtualMachineDescriptionParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithVMID(7);
       // The comma is escaped just as the joining comma of a disk list is, so the description goes
       // out as a%2Cb.
       p.SetDescription("a,b");
       return outcome(api.Customers.Machines->UpdateVirtualMachineDescription(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/vms/7/description?description=a%2Cb"},
    {"resize",
     [](client::CloudAPI& api) {
       auto p = cu::NewResizeVirtualMachineParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithVMID(7);
       // The 0 is sent, not read as "leave the memory alone". A caller who wants to change the CPU
       // count must fill in the current memory too.
       p.SetMemory(0);
       p.SetVcpus(4);
       return outcome(api.Customers.Machines->ResizeVirtualMachine(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/vms/7/size?memory=0&vcpus=4"},
    {"start with rescue disk 0",
     [](client::CloudAPI& api) {
       auto p =
           cu::NewStartVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(
               7);
       // Disk 0 is a value like the others and must not be mistaken for "no rescue disk", so the
       // key is sent.
       p.SetRescueDiskID(0);
       return outcome(api.Customers.Machines->StartVirtualMachine(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/vms/7/start?rescue_disk_id=0"},
    {"stop with force false",
     [](client::CloudAPI& api) {
       auto p =
           cu::NewStopVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(
               7);
       // An explicit false is sent. With the next case this shows three states for force: true,
       // false and not stated, the last of which leaves the choice to the server.
       p.SetForce(false);
       return outcome(api.Customers.Machines->StopVirtualMachine(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/vms/7/stop?force=false"},
    {"stop with force unset",
     [](client::CloudAPI& api) {
       // The same call as above without SetForce: no key and no "?".
       auto p =
           cu::NewStopVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(
               7);
       return outcome(api.Customers.Machines->StopVirtualMachine(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/vms/7/stop"},
};

// Several cases here leave a field unset on purpose. Where the target still shows it as 0, the
// parameter is sent whatever its value, and a caller who forgets it sends a real zero.
const RequestCase kGroupNicPortCases[] = {
    {"add group",
     [](client::CloudAPI& api) {
       auto p = cu::NewAddCloudspaceAntiAffinityGroupParams().WithCustomerID("c1").WithCloudspaceID(
           "cs1");
       p.SetGroupID("g1");
       p.SetSpread(2);
       return outcome(api.Customers.Antiaffinity->AddCloudspaceAntiAffinityGroup(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups?group_id=g1&spread=2"},
    {"add group without id, spread unset",
     [](client::CloudAPI& api) {
       // The two unset fields behave differently: the empty group id is dropped from the query,
       // but spread goes out as 0.
       auto p = cu::NewAddCloudspaceAntiAffinityGroupParams().WithCustomerID("c1").WithCloudspaceID(
           "cs1");
       return outcome(api.Customers.Antiaffinity->AddCloudspaceAntiAffinityGroup(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups?spread=0"},
    {"add member",
     [](client::CloudAPI& api) {
       // For members the group id is part of the path and the machine id is in the query; on
       // removal, in the next case, both are in the path.
       auto p =
           cu::NewAddVirtualMachineAntiAffinityGroupsParams().WithCustomerID("c1").WithCloudspaceID(
               "cs1");
       p.SetGroupID("g1");
       p.SetVMID(42);
       return outcome(api.Customers.Antiaffinity->AddVirtualMachineAntiAffinityGroups(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups/g1/vms?vm_id=42"},
    {"remove member -1",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeleteAntiAffinityGroupVirtualMachineParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1");
       p.SetGroupID("g1");
       // As with the machine calls, a negative id is placed in the path unchanged.
       p.SetVMID(-1);
       return outcome(
           api.Customers.Antiaffinity->DeleteAntiAffinityGroupVirtualMachine(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups/g1/vms/-1"},
    {"update spread 0",
     [](client::CloudAPI& api) {
       // SetSpread is not called, yet spread=0 is sent. An update that sets just the group id
       // therefore asks for a spread of 0 and does not keep the old one.
       auto p =
           cu::NewUpdateCloudspaceAntiAffinityGroupParams().WithCustomerID("c1").WithCloudspaceID(
               "cs1");
       p.SetGroupID("g1");
       return outcome(api.Customers.Antiaffinity->UpdateCloudspaceAntiAffinityGroup(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/anti-affinity-groups/g1?spread=0"},
    {"attach NIC",
     [](client::CloudAPI& api) {
       auto p = cu::NewAttachExternalNetworksVirtualMachineParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithVMID(7);
       // The empty model is left out, while external_network_id, which nothing here sets, is sent
       // as 0.
       p.SetModel("");
       p.SetExternalNetworkIP("203.0.113.9");
       return outcome(api.Customers.ExternalNics->AttachExternalNetworksVirtualMachine(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/cloudspaces/cs1/vms/7/external-nics?external_network_id=0"
     "&external_network_ip=203.0.113.9"},
    {"detach NIC",
     [](client::CloudAPI& api) {
       auto p = cu::NewDetachExternalNetworksVirtualMachineParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithVMID(7);
       // The address names the NIC in the path, and the network id follows in the query, again as
       // 0 when unset. The get case below has no such key.
       p.SetExternalIPAddress("203.0.113.9");
       return outcome(api.Customers.ExternalNics->DetachExternalNetworksVirtualMachine(p, nullptr));
     },
     "DELETE",
     "/api/1/customers/c1/cloudspaces/cs1/vms/7/external-nics/203.0.113.9?external_network_id=0"},
    {"get NIC with a prefix length",
     [](client::CloudAPI& api) {
       auto p = cu::NewGetExternalNetworksVirtualMachineParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithVMID(7);
       // An address with a prefix length has a slash in it. It is escaped to %2F so that address
       // and length remain one path segment.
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
       // The 0 was set, so till_public_port is sent. The protocol is not set and has no key, so
       // the server is not told of one.
       p.SetTillPublicPort(0);
       p.SetVMID(7);
       return outcome(api.Customers.Portforwards->CreatePortforward(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/cloudspaces/cs1/portforwards?local_port=22&public_ip=198.51.100.4"
     "&public_port=2222&till_public_port=0&vm_id=7"},
    {"update port forward",
     [](client::CloudAPI& api) {
       // Both ports are sent as 0 though the caller did not set them. Someone who means to change
       // the protocol alone has to copy the existing ports into the record first.
       auto p = cu::NewUpdatePortforwardParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetPortforwardID("pf1");
       p.SetProtocol("tcp");
       p.SetNestedCsID("cs9");
       return outcome(api.Customers.Portforwards->UpdatePortforward(p, nullptr));
     },
     "PUT",
     "/api/1/customers/c1/cloudspaces/cs1/portforwards/"
     "pf1?local_port=0&nested_cs_id=cs9&protocol=tcp"
     "&public_port=0"},
    {"delete port forward",
     [](client::CloudAPI& api) {
       // The path identifies the forward completely, so the request has no query.
       auto p = cu::NewDeletePortforwardParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithPortforwardID("pf1");
       return outcome(api.Customers.Portforwards->DeletePortforward(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/portforwards/pf1"},
};

// The initialisers are positional, so the cases that expect a 201 or a 204 must spell out the
// fields before the status, even where these say nothing. The objectspace cases need no special
// status and stop at the target.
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
     "", std::nullopt, 201},
    {"add connection without connected id",
     [](client::CloudAPI& api) {
       // Leaving out the connected cloudspace raises no error in the client: the key is dropped
       // and the request goes out with the two addresses.
       auto p = cu::NewAddRemoteCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetLocalCloudspaceIP("192.0.2.1");
       p.SetRemoteCloudspaceIP("198.51.100.1");
       return outcome(api.Customers.CloudspaceConnections->AddRemoteCloudspace(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/cloudspaces/cs1/connected-cloudspaces?local_cloudspace_ip=192.0.2.1"
     "&remote_cloudspace_ip=198.51.100.1",
     "", std::nullopt, 201},
    {"delete connection",
     [](client::CloudAPI& api) {
       // The connected cloudspace moves from the query, where the add call has it, into the path;
       // the two addresses stay in the query.
       auto p =
           cu::NewDeleteRemoteCloudspaceConnectionParams().WithCustomerID("c1").WithCloudspaceID(
               "cs1");
       p.SetConnectedCloudspaceID("cs2");
       p.SetLocalCloudspaceIP("192.0.2.1");
       p.SetRemoteCloudspaceIP("198.51.100.1");
       return outcome(
           api.Customers.CloudspaceConnections->DeleteRemoteCloudspaceConnection(p, nullptr));
     },
     "DELETE",
     "/api/1/customers/c1/cloudspaces/cs1/connected-cloudspaces/cs2?local_cloudspace_ip=192.0.2.1"
     "&remote_cloudspace_ip=198.51.100.1",
     "", std::nullopt, 204},
    {"connect objectspace",
     [](client::CloudAPI& api) {
       auto p = cu::NewConnectObjectspaceParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithObjectspaceID("os1");
       return outcome(api.Customers.ObjectspaceConnections->ConnectObjectspace(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/objectspaces?objectspace_id=os1"},
    {"disconnect objectspace",
     [](client::CloudAPI& api) {
       // Unlike the connection above, the objectspace to remove is named in the query and not in
       // the path, so connect and disconnect share one target and differ in the method.
       auto p = cu::NewDisconnectObjectspaceParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithObjectspaceID("os1");
       return outcome(api.Customers.ObjectspaceConnections->DisconnectObjectspace(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/objectspaces?objectspace_id=os1"},
    {"disconnect without objectspace id",
     [](client::CloudAPI& api) {
       // Without the id the DELETE goes to the bare collection path. The client does not stop such
       // a call, so the caller has to make sure that the id is filled.
       auto p = cu::NewDisconnectObjectspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       return outcome(api.Customers.ObjectspaceConnections->DisconnectObjectspace(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/objectspaces"},
    {"list connected objectspaces with defaults",
     [](client::CloudAPI& api) {
       // Two flags have declared defaults and are sent as false. As elsewhere, the ids follow
       // WithDefaults because it would blank them.
       auto p = cu::NewListCloudspaceObjectspacesParams()
                    .WithDefaults()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1");
       return outcome(api.Customers.ObjectspaceConnections->ListCloudspaceObjectspaces(p, nullptr));
     },
     "GET",
     "/api/1/customers/c1/cloudspaces/cs1/objectspaces?include_deleted=false&only_deleted=false"},
};

// A table goes to check() as a whole, so a new case needs just a new entry. The suite name printed
// by gtest is the alias, AreaRequests, because TEST_F takes it from its first argument.
TEST_F(AreaRequests, Machines) { check(kMachineCases); }
TEST_F(AreaRequests, GroupsNicsAndPortForwards) { check(kGroupNicPortCases); }
TEST_F(AreaRequests, Connections) { check(kConnectionCases); }

// SetDefaults replaces the record: declared defaults in, everything else out, the call's own
// settings kept; a record without declared defaults is left alone.
TEST(AreaDefaults, ReplaceTheRecordOrLeaveItAlone) {
  // Fills one field of several kinds before the reset: a string, an optional number, the optional
  // field mask and, next, a path id.
  auto create =
      cu::NewCreateVirtualMachineParams().WithName("web").WithImageID(5).WithXFields("vm_id");
  create.SetCustomerID("c1");
  // The timeout belongs to the call and not to the request's content, which is why it survives
  // below.
  create.SetTimeout(std::chrono::seconds(7));
  create.SetDefaults();
  // What has no declared default falls back to its empty form: "" for strings and no value for
  // optionals. The customer id is cleared as well, so a caller who resets a filled record must set
  // the path ids again.
  EXPECT_EQ(create.Name, "");
  EXPECT_EQ(create.ImageID, std::nullopt);
  EXPECT_EQ(create.XFields, std::nullopt);
  EXPECT_EQ(create.CustomerID, "");
  EXPECT_EQ(create.BootType, "bios");
  // The list's default is an empty list, which adds no key to the query, as the first machine case
  // shows.
  EXPECT_EQ(create.DataDisks, std::vector<int64_t>{});
  EXPECT_EQ(create.timeout, std::chrono::seconds(7));

  // This operation declares no defaults, so SetDefaults changes nothing, not even the ids. Whether
  // a reset is harmless thus depends on the operation; setting defaults first works for both
  // kinds.
  auto resize =
      cu::NewResizeVirtualMachineParams().WithMemory(2048).WithVcpus(2).WithCustomerID("c1");
  resize.SetDefaults();
  EXPECT_EQ(resize.Memory, 2048);
  EXPECT_EQ(resize.Vcpus, 2);
  EXPECT_EQ(resize.CustomerID, "c1");

  // The same replacement in another operation: the three ids and the field mask go, and the
  // declared limit and locking flag come in.
  auto bucket = cu::NewCreateBucketParams()
                    .WithBucketID("b")
                    .WithCustomerID("c")
                    .WithObjectspaceID("o")
                    .WithXFields("x");
  bucket.SetDefaults();
  EXPECT_EQ(bucket.BucketID, "");
  EXPECT_EQ(bucket.ObjectspaceID, "");
  EXPECT_EQ(bucket.XFields, std::nullopt);
  EXPECT_EQ(bucket.Limit, 2000);
  EXPECT_EQ(bucket.EnableLocking, false);

  // The weight of 3 is removed and not set to 0, so the query would have no weight key, while port
  // and priority become a stated 0.
  auto dns = al::NewAddCustomerDNSRecordParams().WithDomain("d1").WithWeight(3);
  dns.SetDefaults();
  EXPECT_EQ(dns.Domain, "");
  EXPECT_EQ(dns.Weight, std::nullopt);
  EXPECT_EQ(dns.Type, "A");
  EXPECT_EQ(dns.Port, 0);
  EXPECT_EQ(dns.Priority, 0);

  // A read without declared defaults, with nothing but ids in it: both are still there after the
  // call.
  auto get = cu::NewGetObjectspaceParams().WithCustomerID("c1").WithObjectspaceID("os1");
  get.SetDefaults();
  EXPECT_EQ(get.CustomerID, "c1");
  EXPECT_EQ(get.ObjectspaceID, "os1");
}

}  // namespace
}  // namespace area_test::requests
