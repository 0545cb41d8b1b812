// Decoding, validation and writing of the machine, port-forward, connection, disk, pricing,
// objectspace and DNS models: the answers the provider reads, strict types, null elements,
// required keys and enumerations.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "area_client.h"
#include "swagger/generated/client/alpha/dns_service.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_parameters.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_responses.h"
#include "swagger/generated/client/customers/delete_portforward_parameters.h"
#include "swagger/generated/client/customers/delete_portforward_responses.h"
#include "swagger/generated/client/customers/disks_service.h"
#include "swagger/generated/client/customers/get_disk_info_parameters.h"
#include "swagger/generated/client/customers/get_disk_info_responses.h"
#include "swagger/generated/client/customers/get_portforward_parameters.h"
#include "swagger/generated/client/customers/get_portforward_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_info_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_info_responses.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_responses.h"
#include "swagger/generated/client/customers/machines_service.h"
#include "swagger/generated/client/customers/portforwards_service.h"
#include "swagger/generated/models/connected_cloudspace.h"
#include "swagger/generated/models/disk_model.h"
#include "swagger/generated/models/disk_model_iotune.h"
#include "swagger/generated/models/dns_records.h"
#include "swagger/generated/models/external_nic_structs.h"
#include "swagger/generated/models/get_bucket_model.h"
#include "swagger/generated/models/get_objectspace_model.h"
#include "swagger/generated/models/port_forwards.h"
#include "swagger/generated/models/portforwards.h"
#include "swagger/generated/models/portforwards_model.h"
#include "swagger/generated/models/remote_connection_status.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_pricing_with_active_flag_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_resource_prices_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_tovin_with_active_flag_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_port_forward_port_forward.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resources_dns_record_customer_resource_dns_record_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vm_external_nic_struct.h"
#include "swagger/generated/models/virtual_machines.h"
#include "swagger/generated/models/vm_create_extentions.h"
#include "swagger/generated/models/vm_info_model.h"
#include "swagger/generated/models/vm_info_model_cpu_topology.h"
#include "swagger/generated/models/vm_info_model_disks.h"
#include "swagger/generated/models/vm_info_model_network_interfaces.h"
#include "swagger/generated/models/vm_info_model_os_accounts.h"
#include "swagger/generated/models/vms_model.h"

namespace area_test {
namespace {

namespace cu = client::customers;
using sdk::openapi::defaultFormats;

// The text of a failed Result, or "ok".
template <class R>
std::string failure(const R& r) {
  // Works for a Result with or without a value, since it needs just the bool test and error(). The
  // "ok" lets a test compare success or the full failure text in one EXPECT_EQ.
  return r ? "ok" : r.error().text();
}

// Reads JSON straight into a model, with no server and no validation, so that a test can decode an
// incomplete record and then look at what Validate says. EXPECT is used because gtest's ASSERT
// macros return void and cannot stand in a function with a result; after a failure the caller
// still gets the model, as far as it was filled.
template <class M>
M decoded(std::string_view json) {
  M m;
  auto r = m.UnmarshalBinary(json);
  EXPECT_TRUE(r) << failure(r);
  return m;
}

// Gives an empty string after a failed write, so that the empty Result is not dereferenced. The
// failure is already recorded by then, and the caller's own comparison will usually fail as well.
template <class M>
std::string marshalled(const M& m) {
  auto r = m.MarshalBinary();
  EXPECT_TRUE(r) << failure(r);
  return r ? *r : "";
}

// One answer that mixes the awkward shapes: a null between two disks, disks with different sets of
// keys, a key the model does not know, and no "devices" or "backup_policies" at all. The test
// below reads positions and values out of it, so a change here must be matched there.
constexpr const char* kMachine = R"({
  "vm_id": 42, "name": "web", "cloudspace_id": "cs1", "memory": 2048, "vcpus": 2,
  "creation_time": 1700000000.25, "status": "RUNNING", "anti_affinity_group_ids": ["g1", "g2"],
  "cpu_topology": {"cores": 2, "sockets": 1, "threads": 1},
  "disks": [
    {"disk_id": 10, "disk_type": "DATA", "disk_size": 50, "pci_slot": 4},
    null,
    {"disk_id": 11, "disk_type": "BOOT", "disk_name": "boot", "exposed": true}
  ],
  "network_interfaces": [
    {"device_name": "eth0", "ip_address": "10.0.0.5", "network_id": 7, "nic_type": "INTERNAL",
     "mac_address": "52:54:00:00:00:01", "external_cloudspace_id": "", "model": "virtio"}
  ],
  "os_accounts": [{"login": "root", "password": "s3cret"}],
  "unknown_key": {"ignored": [1, 2]}
})";

using AreaModels = AreaClientTest;

// Goes the whole way through the client: the scripted answer is fetched over HTTPS, decoded into
// the payload, validated, and written back. The codec tests further down skip the server and call
// the model directly.
TEST_F(AreaModels, MachineInfoWithDisksInterfacesAndAccounts) {
  // Replaces the "{}" that SetUp installs, so it has to come before the call.
  answer(openapi_test::json(200, kMachine));
  auto p =
      cu::NewGetVirtualMachineInfoParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(
          42);
  auto r = api().Customers.Machines->GetVirtualMachineInfo(p, nullptr);
  // ASSERT rather than EXPECT, since the next line dereferences the result. The same holds for the
  // pointer, list and size checks below: what follows them would read through a null or past the
  // end.
  ASSERT_TRUE(r) << r.error().text();
  // A reference into the payload that r holds, so r must stay alive as long as vm is used.
  const auto& vm = *(*r)->GetPayload();
  EXPECT_EQ(vm.VMID, 42);
  EXPECT_EQ(vm.Name, "web");
  EXPECT_EQ(vm.CloudspaceID, "cs1");
  // Exact comparison is fine here: .25 is a power of two and the number fits in a double's 53
  // bits, so no rounding takes place.
  EXPECT_EQ(vm.CreationTime, 1700000000.25);
  EXPECT_EQ(vm.AntiAffinityGroupIds, (std::vector<std::string>{"g1", "g2"}));
  ASSERT_NE(vm.CPUTopology, nullptr);
  EXPECT_EQ(vm.CPUTopology->Cores, 2);
  ASSERT_TRUE(vm.Disks);
  ASSERT_EQ(vm.Disks->size(), 3u);
  // The null keeps its place as a null pointer, so the boot disk stays at index 2 instead of
  // moving up to 1. Code that walks the list has to test each element before using it.
  EXPECT_EQ((*vm.Disks)[1], nullptr);
  EXPECT_EQ((*vm.Disks)[2]->DiskType, "BOOT");
  EXPECT_EQ((*vm.Disks)[2]->DiskID, 11);
  EXPECT_TRUE((*vm.Disks)[2]->Exposed);
  EXPECT_EQ((*vm.Disks)[0]->PciSlot, 4);
  ASSERT_TRUE(vm.NetworkInterfaces);
  ASSERT_EQ(vm.NetworkInterfaces->size(), 1u);
  EXPECT_EQ((*vm.NetworkInterfaces)[0]->IPAddress, "10.0.0.5");
  EXPECT_EQ((*vm.NetworkInterfaces)[0]->NetworkID, 7);
  EXPECT_EQ((*vm.NetworkInterfaces)[0]->NicType, "INTERNAL");
  ASSERT_TRUE(vm.OsAccounts);
  EXPECT_EQ((*vm.OsAccounts)[0]->Login, "root");
  EXPECT_EQ((*vm.OsAccounts)[0]->Password, "s3cret");
  // Lists the answer lacks stay absent, and are written back as null.
  EXPECT_FALSE(vm.Devices);
  EXPECT_FALSE(vm.BackupPolicies);
  EXPECT_TRUE(vm.Validate(defaultFormats()));
  // Fragments are searched for instead of comparing the full text. The disk fragment shows three
  // rules at once: keys come out in alphabetical order (disk_size before disk_type, the reverse of
  // the input), the first disk's missing disk_name is left out, and the null element is written in
  // its place.
  auto again = marshalled(vm);
  EXPECT_NE(again.find(R"("backup_policies":null)"), std::string::npos) << again;
  EXPECT_NE(again.find(
                R"("disks":[{"disk_id":10,"disk_size":50,"disk_type":"DATA","pci_slot":4},null,{)"),
            std::string::npos)
      << again;
}

// A value of the wrong JSON type fails the call with an error naming the model and key; the
// two spellings of one key in different models are each held to their own type.
TEST_F(AreaModels, WrongTypesFailTheCallNamingTheField) {
  // The answer has status 200 in each case, so the error can come from decoding the body and not
  // from the HTTP status.
  struct Case {
    const char* body;
    const char* field;  // model and key the error must name
    std::function<sdk::core::Result<void>(client::CloudAPI&)> call;
  };
  // The ids in these calls are placeholders: the handler set by answer() ignores the request and
  // returns the same body to whatever is asked. What matters is the operation, because it decides
  // which model decodes that body.
  auto listVMs = [](client::CloudAPI& a) {
    return outcome(a.Customers.Machines->ListCloudspaceVirtualMachines(
        cu::NewListCloudspaceVirtualMachinesParams().WithCustomerID("c").WithCloudspaceID("cs"),
        nullptr));
  };
  // Decodes the single record, in which nested_cloudspace_id is a string; the case gives it the
  // number 5.
  auto getPF = [](client::CloudAPI& a) {
    return outcome(a.Customers.Portforwards->GetPortforward(
        cu::NewGetPortforwardParams().WithCustomerID("c").WithCloudspaceID("cs").WithPortforwardID(
            "p"),
        nullptr));
  };
  // Decodes rows in which the same key is a number, so its case is the mirror image and gives the
  // string "cs5". Swapping the two bodies would make both calls succeed and the test fail.
  auto deletePF = [](client::CloudAPI& a) {
    return outcome(a.Customers.Portforwards->DeletePortforward(cu::NewDeletePortforwardParams()
                                                                   .WithCustomerID("c")
                                                                   .WithCloudspaceID("cs")
                                                                   .WithPortforwardID("p"),
                                                               nullptr));
  };
  auto dns = [](client::CloudAPI& a) {
    return outcome(a.Alpha.DNS->GetCustomerDNSRecords(
        client::alpha::NewGetCustomerDNSRecordsParams().WithCustomerID("c"), nullptr));
  };
  auto disk = [](client::CloudAPI& a) {
    return outcome(a.Customers.Disks->GetDiskInfo(
        cu::NewGetDiskInfoParams().WithCustomerID("c").WithLocation("l").WithDiskID(1), nullptr));
  };
  // Nothing is converted on the way in: 1.5 is not cut to an integer id, "11" is not parsed as a
  // disk number, and port 53 is refused because DNS ports are strings. 9223372036854775808 is
  // 2^63, one more than the largest int64_t, and must fail rather than wrap round to a negative
  // id. The last case has an object where the list should be.
  const Case cases[] = {
      {R"({"result":[{"cloudspace_id":"cs1"}]})", "VmsModel.cloudspace_id", listVMs},
      {R"({"result":[{"vm_id":1.5}]})", "VmsModel.vm_id", listVMs},
      {R"({"result":[{"disks":["11"]}]})", "VmsModel.disks", listVMs},
      {R"({"nested_cloudspace_id":5})", "PortForwardPortForward.nested_cloudspace_id", getPF},
      {R"({"result":[{"nested_cloudspace_id":"cs5"}]})", "PortforwardsModel.nested_cloudspace_id",
       deletePF},
      {R"({"data":[{"port":53}]})", "DNSRecordStruct.port", dns},
      {R"({"iotune":{"iops":"fast"}})", "DiskModelIotune.iops", disk},
      {R"({"vm_id":9223372036854775808})", "DiskModel.vm_id", disk},
      {R"({"result":{}})", "VirtualMachines.result", listVMs},
  };
  // The answer is replaced before each call, so the cases do not depend on their order. The trace
  // prints the body, because the assertions sit on the same lines for the whole table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer(openapi_test::json(200, c.body));
    auto r = c.call(api());
    ASSERT_FALSE(r);
    // A substring search, as the error carries more text than the model and key, and some entries
    // give just the tail of a long model name, such as "DNSRecordStruct.port".
    EXPECT_NE(r.error().text().find(c.field), std::string::npos) << r.error().text();
  }
}

// The port-forward record the resource reads: its five required keys are written as null when
// absent and reported together by Validate; the reader itself does not validate.
TEST_F(AreaModels, PortForwardRequiredFields) {
  // protocol and public_ip are left out on purpose, and public_port is 0, to show that a zero
  // counts as present. The call still succeeds; the gaps show up when the test itself runs
  // Validate.
  answer(openapi_test::json(
      200, R"({"portforward_id":"pf1","local_port":22,"public_port":0,"vm_id":7})"));
  auto p =
      cu::NewGetPortforwardParams().WithCustomerID("c").WithCloudspaceID("cs").WithPortforwardID(
          "pf1");
  auto r = api().Customers.Portforwards->GetPortforward(p, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  const auto& pf = *(*r)->GetPayload();
  EXPECT_EQ(pf.PortforwardID, "pf1");
  EXPECT_EQ(pf.LocalPort, 22);
  EXPECT_EQ(pf.PublicPort, 0);  // present as 0: told apart from absent
  EXPECT_EQ(pf.Protocol, std::nullopt);
  EXPECT_EQ(pf.PublicIP, std::nullopt);
  EXPECT_EQ(pf.VMID, 7);
  // Compared as a whole, so the heading, the order of the lines and the absence of a third
  // complaint are all fixed. public_port does not appear although its value is 0.
  EXPECT_EQ(
      failure(pf.Validate(defaultFormats())),
      "validation failure list:\nprotocol in body is required\npublic_ip in body is required");
  // Required keys without a value are written as null, whereas the optional nested_cloudspace_id,
  // equally absent, is left out. Sending this text back would therefore state protocol as null,
  // not omit it.
  EXPECT_EQ(
      marshalled(pf),
      R"({"local_port":22,"portforward_id":"pf1","protocol":null,"public_ip":null,"public_port":0,"vm_id":7})");

  // A record that was not decoded at all reports the five required keys together, in alphabetical
  // order. vm_id is missing too but is not listed, so it is optional.
  models::TessmarStructsDrelmDataclassesPortForwardPortForward none;
  EXPECT_EQ(failure(none.Validate(defaultFormats())),
            "validation failure list:\nlocal_port in body is required\nportforward_id in body is "
            "required\n"
            "protocol in body is required\npublic_ip in body is required\npublic_port in body is "
            "required");

  // The delete answer's rows: every key optional, the nested cloudspace a number.
  auto rows =
      decoded<models::Portforwards>(R"({"result":[{"nested_cloudspace_id":5,"range_length":3}]})");
  ASSERT_TRUE(rows.Result);
  EXPECT_EQ((*rows.Result)[0]->NestedCloudspaceID, 5);
  EXPECT_TRUE(rows.Validate(defaultFormats()));
  // A list without a value becomes null, not [] and not a missing key.
  EXPECT_EQ(marshalled(models::Portforwards{}), R"({"result":null})");
}

// In these records numbers travel as strings ("443", "42"), in contrast to the numeric vm_id of
// the machine and port-forward models. The pagination block does hold real numbers. The second
// record is null, to go through decoding and validation beside a complete one.
TEST_F(AreaModels, DNSRecordsPage) {
  answer(openapi_test::json(200, R"({
    "data": [
      {"caa_domain": "", "cloudspace_id": "cs1", "domain_name": "www.example.test", "flag": "0",
       "nic_ip": "", "port": "443", "priority": "10", "protocol": "", "service": "", "tag": "",
       "type": "A", "value": "198.51.100.7", "vm_id": "42", "weight": "5"},
      null
    ],
    "pagination": {"count": 1, "limit": 25, "pages": 1}
  })"));
  auto p = client::alpha::NewGetCustomerDNSRecordsParams().WithCustomerID("c1");
  auto r = api().Alpha.DNS->GetCustomerDNSRecords(p, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  const auto& page = *(*r)->GetPayload();
  ASSERT_TRUE(page.Data);
  ASSERT_EQ(page.Data->size(), 2u);
  const auto& rec = *(*page.Data)[0];
  EXPECT_EQ(rec.DomainName, "www.example.test");
  EXPECT_EQ(rec.Type, "A");
  EXPECT_EQ(rec.Port, "443");
  EXPECT_EQ(rec.VMID, "42");
  EXPECT_EQ(rec.CaaDomain, "");  // present and empty, not absent
  EXPECT_EQ((*page.Data)[1], nullptr);
  EXPECT_EQ(page.Pagination.Count, 1);
  EXPECT_EQ(page.Pagination.Limit, 25);
  // A null element is skipped; the full record passes.
  EXPECT_TRUE(page.Validate(defaultFormats())) << failure(page.Validate(defaultFormats()));

  // Required means that the key is there, not that it has content: thirteen empty strings pass,
  // and the one key left out, vm_id, is the whole failure.
  auto lacking = decoded<
      models::TessmarStructsDrelmDataclassesResourcesDNSRecordCustomerResourceDNSRecordStruct>(
      R"({"caa_domain":"","cloudspace_id":"","domain_name":"","flag":"","nic_ip":"","port":"","priority":"",
          "protocol":"","service":"","tag":"","type":"","value":"","weight":""})");
  EXPECT_EQ(failure(lacking.Validate(defaultFormats())),
            "validation failure list:\nvm_id in body is required");

  // An empty object is not treated like a null element: it is validated, and lacks its required
  // keys. The first and last of them in alphabetical order are looked for, which shows that
  // checking goes on after the first gap.
  auto emptyElement = decoded<models::DNSRecords>(R"({"data":[{}]})");
  auto v = emptyElement.Validate(defaultFormats());
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().text().find("caa_domain in body is required"), std::string::npos);
  EXPECT_NE(v.error().text().find("weight in body is required"), std::string::npos);

  // The two members differ when empty: data is a list that may be absent and is written as null,
  // while pagination is held by value, so it is written as an empty object.
  EXPECT_EQ(marshalled(models::DNSRecords{}), R"({"data":null,"pagination":{}})");
}

// Lists holding nulls decode with absent elements, validate without looking at them, and are
// written back with the nulls in place.
TEST(AreaModelCodec, NullListElements) {
  // The real element sits between two nulls, so a validator that stopped at the first null would
  // miss its absent keys, and one that dereferenced it would crash.
  auto nics = decoded<models::ExternalNicStructs>(R"({"result":[null,{"network_id":3},null]})");
  ASSERT_TRUE(nics.Result);
  ASSERT_EQ(nics.Result->size(), 3u);
  EXPECT_EQ((*nics.Result)[0], nullptr);
  EXPECT_EQ((*nics.Result)[1]->NetworkID, 3);
  // The second element lacks six required keys; it is the one reported.
  auto v = nics.Validate(defaultFormats());
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().text().find("device_name in body is required"), std::string::npos)
      << v.error().text();

  // With no real element left there is nothing to complain about, so a list of nulls is valid, and
  // its length of one survives the round trip.
  auto onlyNulls = decoded<models::ExternalNicStructs>(R"({"result":[null]})");
  EXPECT_TRUE(onlyNulls.Validate(defaultFormats()));
  EXPECT_EQ(marshalled(onlyNulls), R"({"result":[null]})");

  // In this listing a machine's disks are plain numbers, whereas the single-machine answer has an
  // object per disk. The null in devices and the null machine both pass validation.
  auto vms = decoded<models::VirtualMachines>(
      R"({"result":[null,{"vm_id":1,"disks":[1,2],"devices":[null]}]})");
  ASSERT_TRUE(vms.Result);
  EXPECT_EQ((*vms.Result)[0], nullptr);
  EXPECT_EQ((*(*vms.Result)[1]->Disks), (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(vms.Validate(defaultFormats()));

  // An explicit null reads the same as a key that is not there: the list has no value, which is
  // different from a list with no elements. It goes back out as null.
  auto absent = decoded<models::ExternalNicStructs>(R"({"result":null})");
  EXPECT_FALSE(absent.Result);
  EXPECT_EQ(marshalled(absent), R"({"result":null})");
}

TEST(AreaModelCodec, ConnectionsAndStatusEnumeration) {
  // name is given as null and is reported with the keys that are missing altogether, so null does
  // not satisfy a required key. cloudspace_id, which has a value, is not in the list.
  auto one = decoded<models::ConnectedCloudspace>(R"({"cloudspace_id":"cs2","name":null})");
  EXPECT_EQ(failure(one.Validate(defaultFormats())),
            "validation failure list:\nlocal_public_address in body is required\nlocation in body "
            "is required\n"
            "name in body is required\nremote_private_network in body is "
            "required\nremote_public_address in body is "
            "required");
  auto full = decoded<models::ConnectedCloudspace>(
      R"({"cloudspace_id":"","local_public_address":"","location":"","name":"","remote_private_network":"",
          "remote_public_address":""})");
  EXPECT_TRUE(full.Validate(defaultFormats()));

  // A missing status passes because the key is optional; the enumeration applies once there is a
  // value. The match is case-sensitive, so "connected" fails, although decoding accepts it.
  struct Case {
    const char* json;
    const char* validation;
  } cases[] = {
      {R"({"status":"CONNECTED"})", "ok"},
      {R"({"status":"UNKNOWN"})", "ok"},
      {"{}", "ok"},
      {R"({"status":"connected"})",
       "validation failure list:\nstatus in body should be one of [UNKNOWN CONNECTED]"},
  };
  for (const auto& c : cases) {
    auto s = decoded<models::RemoteConnectionStatus>(c.json);
    EXPECT_EQ(failure(s.Validate(defaultFormats())), c.validation) << c.json;
  }
}

TEST(AreaModelCodec, LocationPricesAndCurrency) {
  using Pricing = models::TessmarStructsDataclassesPricingPricingWithActiveFlagStruct;
  // The validation text is a prefix here, since the currency failure goes on to list every code.
  struct Case {
    const char* json;
    const char* validation;  // "ok", or the start of the failure text
  } cases[] = {
      {R"({"currency":"EUR","locations":[]})", "ok"},
      {R"({"currency":"BYR","locations":[]})", "ok"},
      {R"({"currency":"ZWL","locations":[{"is_active":false,"location":"","resources":{}}]})",
       "ok"},
      {R"({"currency":"eur","locations":[]})",
       "validation failure list:\ncurrency in body should be one of [AED AFN ALL"},
      {R"({"locations":[]})", "validation failure list:\ncurrency in body is required"},
      {R"({"currency":"EUR"})", "validation failure list:\nlocations in body is required"},
      // The first failing element is reported whole; the one after it is not looked at.
      {R"({"currency":"EUR","locations":[{"location":"a"},{"is_active":true}]})",
       "validation failure list:\nvalidation failure list:\nis_active in body is required"},
  };
  for (const auto& c : cases) {
    auto m = decoded<Pricing>(c.json);
    auto text = failure(m.Validate(defaultFormats()));
    // rfind with position 0 can match at the very start and nowhere else, which makes it a
    // starts-with test. A plain find would also accept the text in the middle of a message.
    EXPECT_EQ(text.rfind(c.validation, 0), 0u) << c.json << "\n" << text;
  }
  // Decoding takes the lower-case code without complaint; the enumeration is enforced by Validate
  // alone.
  auto eur = decoded<Pricing>(R"({"currency":"eur","locations":[]})");
  auto text = failure(eur.Validate(defaultFormats()));
  // All 182 codes, in their fixed order (BYR before BYN).
  auto open = text.find('['), close = text.rfind(']');
  ASSERT_NE(open, std::string::npos);
  std::vector<std::string> codes;
  // Cuts out what lies between the brackets: for "[A B]" open is 0 and close is 4, so three
  // characters from index 1 give "A B". The stream then splits at the spaces.
  std::istringstream in(text.substr(open + 1, close - open - 1));
  for (std::string code; in >> code;) codes.push_back(code);
  // The size is asserted first because codes[24] and codes[25] below are read without a bounds
  // check.
  ASSERT_EQ(codes.size(), 182u);
  EXPECT_EQ(codes.front(), "AED");
  EXPECT_EQ(codes[24], "BYR");
  EXPECT_EQ(codes[25], "BYN");
  EXPECT_EQ(codes.back(), "ZWL");

  // Prices are optional values, so nu, which this answer lacks, is told apart from a price of
  // zero.
  auto loc = decoded<Pricing>(R"({"currency":"EUR","locations":[{"is_active":true,"location":"nl-1",
      "resources":{"mu":1.25,"vcu":0.5,"piu":0}}]})");
  ASSERT_TRUE(loc.Locations);
  const auto& prices = (*loc.Locations)[0]->Resources;
  EXPECT_EQ(prices.Mu, 1.25);
  EXPECT_EQ(prices.Vcu, 0.5);
  EXPECT_EQ(prices.Nu, std::nullopt);

  // Setting one price shows both rules on the others: they are written as null, and Validate
  // reports them. mu has a value, so the failures go from fsu straight to nu. piu is in neither
  // the written text nor the failures, so it is not a required key.
  models::TessmarStructsDataclassesPricingResourcePricesStruct none;
  none.Mu = 0.5;
  EXPECT_EQ(
      marshalled(none),
      R"({"fsu":null,"mu":0.5,"nu":null,"ou":null,"su":null,"tu":null,"vcu":null,"vgu":null,"wu":null})");
  auto missing = failure(none.Validate(defaultFormats()));
  EXPECT_EQ(missing.find("piu"), std::string::npos) << missing;
  EXPECT_EQ(
      missing.rfind("validation failure list:\nfsu in body is required\nnu in body is required", 0),
      0u)
      << missing;
}

TEST(AreaModelCodec, DisksObjectspacesBucketsAndBodies) {
  // iotune is a nested object behind a pointer, null when the answer has none, so readers must
  // test it before taking iops. iops accepts a fraction here, while the ids in the machine models
  // do not.
  auto disk = decoded<models::DiskModel>(
      R"({"disk_id":9,"iotune":{"iops":1500.5},"cloudspace_id":"cs1","vm_id":4})");
  ASSERT_NE(disk.Iotune, nullptr);
  EXPECT_EQ(disk.Iotune->Iops, 1500.5);
  EXPECT_EQ(disk.Cache, nullptr);
  EXPECT_EQ(decoded<models::DiskModel>("{}").Iotune, nullptr);

  // The disk_id of 0 is gone when the record is written back, whereas cloudspaces and limits,
  // which have no value, are written as null.
  auto os = decoded<models::GetObjectspaceModel>(R"({"objectspace_id":"os1","disk_id":0})");
  EXPECT_FALSE(os.Cloudspaces);
  EXPECT_FALSE(os.Limits);
  EXPECT_EQ(marshalled(os), R"({"cloudspaces":null,"limits":null,"objectspace_id":"os1"})");

  // An unset bucket name is left out, not written as null as a required key would be, so an
  // untouched record is an empty object.
  models::GetBucketModel bucket;
  EXPECT_EQ(marshalled(bucket), "{}");
  bucket.Name = "b1";
  EXPECT_EQ(marshalled(bucket), R"({"name":"b1"})");

  // MarshalBinary escapes the HTML characters that the request producer leaves alone.
  models::VMCreateExtentions ext;
  EXPECT_EQ(marshalled(ext), "{}");
  ext.GpuID = "<gpu&1>";
  EXPECT_EQ(marshalled(ext), R"({"gpu_id":"\u003cgpu\u00261\u003e"})");
}

}  // namespace
}  // namespace area_test
