// Network interfaces of a machine: the NIC order body between the customer and the machine, a
// MAC address in the path of two operations but in the query of the third, the external flag
// whose default only SetDefaults puts in (clearing the rest of the record), and the re-cased
// answer names of the upper-case and "IP" operation IDs.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/set_nic_order_parameters.h"
#include "swagger/generated/client/customers/set_nic_order_responses.h"
#include "swagger/generated/client/customers/update_network_interface_model_parameters.h"
#include "swagger/generated/client/customers/update_network_interface_model_responses.h"
#include "swagger/generated/client/customers/update_virtual_machine_ip_address_parameters.h"
#include "swagger/generated/client/customers/update_virtual_machine_ip_address_responses.h"
#include "swagger/generated/client/customers/update_virtual_machine_mac_address_parameters.h"
#include "swagger/generated/client/customers/update_virtual_machine_mac_address_responses.h"
#include "swagger/generated/client/customers/vm_network_interfaces_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vm_nic_order_struct.h"
#include "vm_cases.h"

namespace area_test::vm_network_interfaces_area {
namespace {

using namespace area_test::cases;
using namespace area_test::vm_cases;
namespace cu = client::customers;
using NicOrder = models::TessmarStructsDrelmDataclassesVMNicOrderStruct;

using AreaVMNetworkInterfaces = AreaClientTest;

// Base record for the address change: path values, MAC address and new address are set, while the
// external flag and the old address are left unset. Rows add to it or overwrite single values, so
// changing it here changes several expected queries.
cu::UpdateVirtualMachineIPAddressParams ip() {
  return vm(cu::NewUpdateVirtualMachineIPAddressParams())
      .WithMacAddress("52:54:00:12:34:56")
      .WithNewIPAddress("10.0.0.9");
}

// Besides the usual method and path, these rows pin down how a MAC address is written: its colons
// stay as they are in a path segment and in a JSON body, but become %3A in a query.
TEST_F(AreaVMNetworkInterfaces, Requests) {
  expectRequests({
      {"NIC order without a body",
       [](client::CloudAPI& a) {
         return outcome(
             a.Customers.VMNetworkInterfaces->SetNicOrder(vm(cu::NewSetNicOrderParams()), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/nic-order"},
      {"NIC order of two interfaces",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<NicOrder>();
         // The list goes into the body in the order given here, which is the point of the call, so
         // it must not be sorted or rebuilt on the way.
         body->MacAddresses = std::vector<std::string>{"52:54:00:aa:bb:01", "52:54:00:aa:bb:02"};
         return outcome(a.Customers.VMNetworkInterfaces->SetNicOrder(
             vm(cu::NewSetNicOrderParams()).WithPayload(body).WithXFields("changed"), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/nic-order",
       "{\"mac_addresses\":[\"52:54:00:aa:bb:01\",\"52:54:00:aa:bb:02\"]}\n", "changed"},
      {"NIC order with the list never set: null, not refused",
       [](client::CloudAPI& a) {
         // A payload exists but its list was never set, so the body is an object with a null list.
         // That differs from the first row, where no payload was given at all.
         return outcome(a.Customers.VMNetworkInterfaces->SetNicOrder(
             vm(cu::NewSetNicOrderParams()).WithPayload(std::make_shared<NicOrder>()), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/nic-order", "{\"mac_addresses\":null}\n"},
      {"interface model, the MAC address one path segment",
       [](client::CloudAPI& a) {
         // The MAC address fills the segment between "network-interfaces" and "model", and only
         // the model goes into the query.
         auto p = vm(cu::NewUpdateNetworkInterfaceModelParams())
                      .WithMacAddress("52:54:00:12:34:56")
                      .WithModel("virtio");
         return outcome(a.Customers.VMNetworkInterfaces->UpdateNetworkInterfaceModel(p, nullptr));
       },
       "PUT",
       "/api/1/customers/c/cloudspaces/s/vms/7/network-interfaces/52:54:00:12:34:56/"
       "model?model=virtio"},
      {"interface model with an empty MAC address: an empty segment",
       [](client::CloudAPI& a) {
         // The unset MAC address leaves two slashes in a row. Nothing refuses the request, so a
         // caller has to make sure the address is filled.
         return outcome(a.Customers.VMNetworkInterfaces->UpdateNetworkInterfaceModel(
             vm(cu::NewUpdateNetworkInterfaceModelParams()), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/network-interfaces//model"},
      {"new MAC address",
       [](client::CloudAPI& a) {
         // Two addresses with different roles: the current one, in the path, picks the interface,
         // and the new one, in the query, is the value to set.
         auto p = vm(cu::NewUpdateVirtualMachineMacAddressParams())
                      .WithMacAddress("52:54:00:12:34:56")
                      .WithNewMacAddress("52:54:00:65:43:21");
         return outcome(
             a.Customers.VMNetworkInterfaces->UpdateVirtualMachineMacAddress(p, nullptr));
       },
       "PUT",
       "/api/1/customers/c/cloudspaces/s/vms/7/network-interfaces/"
       "52:54:00:12:34:56?new_mac_address=52%3A54%3A00%3A65%3A43%3A21"},
      {"new MAC address empty: the path still names the interface",
       [](client::CloudAPI& a) {
         // "m" is accepted as an address, which shows that the format is not checked. The new
         // address was never set, so the query vanishes and the PUT carries no change.
         auto p = vm(cu::NewUpdateVirtualMachineMacAddressParams()).WithMacAddress("m");
         return outcome(
             a.Customers.VMNetworkInterfaces->UpdateVirtualMachineMacAddress(p, nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/network-interfaces/m"},
      {"IP address: no flag unless set, an empty old address left out",
       [](client::CloudAPI& a) {
         // An unset flag is left out, not sent as false, so the server sees no is_external at all.
         // The empty old address is dropped like other empty texts.
         return outcome(a.Customers.VMNetworkInterfaces->UpdateVirtualMachineIPAddress(
             ip().WithOldIPAddress(""), nullptr));
       },
       "PUT",
       "/api/1/customers/c/cloudspaces/s/vms/7/network-interfaces/"
       "ip-address?mac_address=52%3A54%3A00%3A12%3A34%3A56&new_ip_address=10.0.0.9"},
      {"IP address: false is sent once set, with the old address",
       [](client::CloudAPI& a) {
         // Setting the flag to false is enough to send it. The query is ordered by key and not by
         // setter call: is_external comes first although ip() had already set the MAC address.
         return outcome(a.Customers.VMNetworkInterfaces->UpdateVirtualMachineIPAddress(
             ip().WithIsExternal(false).WithOldIPAddress("10.0.0.3"), nullptr));
       },
       "PUT",
       "/api/1/customers/c/cloudspaces/s/vms/7/network-interfaces/"
       "ip-address?is_external=false&mac_address=52%3A54%3A00%3A12%3A34%3A56&new_ip_address=10.0.0."
       "9&old_ip_address=10.0.0.3"},
      {"IP address: empty MAC and new address left out, the request still goes",
       [](client::CloudAPI& a) {
         // The later setters overwrite what ip() filled in. Both texts are now empty and dropped,
         // so the flag is the entire query, while c, s and 7 remain in the path.
         return outcome(a.Customers.VMNetworkInterfaces->UpdateVirtualMachineIPAddress(
             ip().WithMacAddress("").WithNewIPAddress("").WithIsExternal(true), nullptr));
       },
       "PUT",
       "/api/1/customers/c/cloudspaces/s/vms/7/network-interfaces/ip-address?is_external=true"},
      {"IP address after SetDefaults: the flag false, path values and X-Fields cleared",
       [](client::CloudAPI& a) {
         // Everything set before SetDefaults is lost: the path turns to empty segments and machine
         // 0, and the addresses and X-Fields go too. Only the flag's default, false, is left, so
         // SetDefaults has to come before any other setter on this record.
         auto p = ip().WithXFields("changed").WithOldIPAddress("10.0.0.3");
         p.SetDefaults();
         return outcome(a.Customers.VMNetworkInterfaces->UpdateVirtualMachineIPAddress(p, nullptr));
       },
       "PUT",
       "/api/1/customers//cloudspaces//vms/0/network-interfaces/ip-address?is_external=false"},
      {"the other records keep everything on SetDefaults",
       [](client::CloudAPI& a) {
         // Counterpart to the row above: this record has no default to install, so the MAC
         // address, model and path survive a late SetDefaults.
         auto p =
             vm(cu::NewUpdateNetworkInterfaceModelParams()).WithMacAddress("m").WithModel("e1000");
         p.SetDefaults();
         return outcome(a.Customers.VMNetworkInterfaces->UpdateNetworkInterfaceModel(p, nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/network-interfaces/m/model?model=e1000"},
  });
  auto fresh = cu::NewUpdateVirtualMachineIPAddressParams();
  EXPECT_FALSE(fresh.IsExternal.has_value());
  // An unset flag would not equal a filled optional, so this proves that WithDefaults really
  // stores false.
  EXPECT_EQ(fresh.WithDefaults().IsExternal, std::optional<bool>(false));
}

TEST_F(AreaVMNetworkInterfaces, Answers) {
  const std::string vmPath = kVM;
  const std::string changed = "  &{Changed:true}";
  // The leading plus turns each lambda into a function pointer. Without it every lambda would have
  // its own type, the pairs would differ, and the braced list could not be deduced. The written
  // return type keeps the pointer types equal.
  for (auto [text, call] : {
           std::pair{"[PUT " + vmPath + "/nic-order][200] setNicOrderOK" + changed,
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMNetworkInterfaces->SetNicOrder(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{
               "[PUT " + vmPath +
                   "/network-interfaces/{mac_address}/model][200] updateNetworkInterfaceModelOK" +
                   changed,
               +[](client::CloudAPI& a) -> std::string {
                 // The expected text keeps {mac_address} as a placeholder even though the call
                 // supplies no address, because the answer prints the path template.
                 auto r =
                     a.Customers.VMNetworkInterfaces->UpdateNetworkInterfaceModel(nullptr, nullptr);
                 return r ? (*r)->Error() : r.error().text();
               }},
           std::pair{
               "[PUT " + vmPath +
                   "/network-interfaces/{mac_address}][200] updateVirtualMachineMacAddressOK" +
                   changed,
               +[](client::CloudAPI& a) -> std::string {
                 auto r = a.Customers.VMNetworkInterfaces->UpdateVirtualMachineMacAddress(nullptr,
                                                                                          nullptr);
                 return r ? (*r)->Error() : r.error().text();
               }},
           std::pair{"[PUT " + vmPath +
                         "/network-interfaces/ip-address][200] updateVirtualMachineIpAddressOK" +
                         changed,
                     +[](client::CloudAPI& a) -> std::string {
                       // This path has no {mac_address} part, since the address travels in the
                       // query. The method's "IP" becomes "Ip" in the answer name.
                       auto r = a.Customers.VMNetworkInterfaces->UpdateVirtualMachineIPAddress(
                           nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
       }) {
    // Set in every round before the call. All four answers carry the same flag, so one body is
    // enough for them.
    answer(openapi_test::json(200, R"({"changed":true})"));
    EXPECT_EQ(call(api()), text);
  }
  // An empty body with status 200 is not an error: the answer keeps its initial value and prints
  // Changed:false, just as if the server had reported no change. The text "yes" is not converted
  // to a flag, and a 400 is not read as an answer even though its body is valid JSON.
  const AnswerCase order[] = {
      {"empty body", 200, "",
       "ok: [PUT " + vmPath + "/nic-order][200] setNicOrderOK  &{Changed:false}"},
      {"changed as text", 200, R"({"changed":"yes"})", "json: ..."},
      {"400 is no typed answer", 400, "{}",
       "unexpected response: 400 Bad Request: {} (status 400): {}"},
  };
  checkAnswers(order,
               [&] { return api().Customers.VMNetworkInterfaces->SetNicOrder(nullptr, nullptr); });
}

TEST(AreaVMNetworkInterfacesModels, NicOrderNeedsItsList) {
  // The list must be present, but it may be empty; validation does not ask for at least one
  // address.
  EXPECT_EQ(validation(decoded<NicOrder>(R"({"mac_addresses":[]})")), "ok");
  EXPECT_EQ(validation(NicOrder{}), failureList({required("mac_addresses")}));
  // A null list counts as missing, the same as a record whose list was never set.
  EXPECT_EQ(validation(decoded<NicOrder>(R"({"mac_addresses":null})")),
            failureList({required("mac_addresses")}));
  // An empty address inside the list survives reading and writing unchanged; it is neither dropped
  // nor turned into null.
  EXPECT_EQ(marshalled(decoded<NicOrder>(R"({"mac_addresses":[""]})")),
            R"({"mac_addresses":[""]})");
}

}  // namespace
}  // namespace area_test::vm_network_interfaces_area
