// Address queries around a cloudspace: free subnets of a customer (no cloudspace in the path)
// whose count has a default that only SetDefaults puts in, the "Ip" of the address answer's name,
// and connected machines whose addresses are a free-form value.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/cloudspace_addresses_service.h"
#include "swagger/generated/client/customers/get_private_network_ip_addresses_parameters.h"
#include "swagger/generated/client/customers/get_private_network_ip_addresses_responses.h"
#include "swagger/generated/client/customers/list_connected_vms_parameters.h"
#include "swagger/generated/client/customers/list_connected_vms_responses.h"
#include "swagger/generated/client/customers/list_free_subnets_parameters.h"
#include "swagger/generated/client/customers/list_free_subnets_responses.h"
#include "swagger/generated/models/subnet_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_subnet_subnet_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vmvm_model.h"
#include "swagger/generated/models/vm_models.h"

namespace area_test::cloudspace_addresses_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaCloudspaceAddresses = AreaClientTest;

// The fixed segment "available-subnets" stands where other paths here have the cloudspace id. This
// text is the whole expected address when no count is sent.
constexpr const char* kSubnets = "/api/1/customers/c/cloudspaces/available-subnets";

TEST_F(AreaCloudspaceAddresses, Requests) {
  expectRequests({
      {"available addresses",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewGetPrivateNetworkIPAddressesParams().WithCustomerID("c").WithCloudspaceID("s");
         return outcome(a.Customers.CloudspaceAddresses->GetPrivateNetworkIPAddresses(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/available-ip-addresses"},
      {"subnets without a count: none sent, no default applied",
       [](client::CloudAPI& a) {
         // An unset count is left out of the query, so the choice is the server's. The client's
         // own default of 1 enters through SetDefaults alone.
         return outcome(a.Customers.CloudspaceAddresses->ListFreeSubnets(
             cu::NewListFreeSubnetsParams().WithCustomerID("c"), nullptr));
       },
       "GET", kSubnets},
      {"subnets, count 0",
       [](client::CloudAPI& a) {
         // Numbers are sent when they are set, whatever their value, so 0 goes out as
         // number_of_networks=0. An optional holding zero must not be treated as empty here.
         auto p = cu::NewListFreeSubnetsParams().WithCustomerID("c").WithNumberOfNetworks(0);
         return outcome(a.Customers.CloudspaceAddresses->ListFreeSubnets(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/available-subnets?number_of_networks=0"},
      {"subnets, a negative count keeps its sign",
       [](client::CloudAPI& a) {
         // No range check is made on the count, so -2 reaches the server as it is. The field mask
         // is expected in its own column and leaves the query unchanged.
         auto p = cu::NewListFreeSubnetsParams()
                      .WithCustomerID("c")
                      .WithNumberOfNetworks(-2)
                      .WithXFields("result");
         return outcome(a.Customers.CloudspaceAddresses->ListFreeSubnets(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/available-subnets?number_of_networks=-2", "",
       "result"},
      {"SetDefaults: count 1, customer and X-Fields gone",
       [](client::CloudAPI& a) {
         // Called after the setters, SetDefaults replaces the whole record: count 4 turns into 1,
         // and the customer is lost, which leaves "customers//cloudspaces" in the path. Code that
         // wants the default count must set the customer afterwards.
         auto p =
             cu::NewListFreeSubnetsParams().WithCustomerID("c").WithNumberOfNetworks(4).WithXFields(
                 "result");
         p.SetDefaults();
         return outcome(a.Customers.CloudspaceAddresses->ListFreeSubnets(p, nullptr));
       },
       "GET", "/api/1/customers//cloudspaces/available-subnets?number_of_networks=1"},
      {"connected machines, SetDefaults keeping the record",
       [](client::CloudAPI& a) {
         // The same call order does no harm for this operation: both ids and the field mask
         // survive. Whether SetDefaults clears a record differs between operations, so this has to
         // be checked before the calls are reordered.
         auto p =
             cu::NewListConnectedVmsParams().WithCustomerID("c").WithCloudspaceID("s").WithXFields(
                 "result{vm_id}");
         p.SetDefaults();
         return outcome(a.Customers.CloudspaceAddresses->ListConnectedVms(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/connected-vms", "", "result{vm_id}"},
  });
}

TEST_F(AreaCloudspaceAddresses, Answers) {
  // The JSON key ip_addresses is read into the field IPAddresses, while the operation name in the
  // text keeps the spelling "IpAddresses". Both spellings occur in one expected text and must not
  // be made alike. A number in the list is not converted to text but fails the answer.
  const AnswerCase addresses[] = {
      {"the re-cased name", 200, R"({"ip_addresses":["10.0.0.5","10.0.0.6"]})",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/available-ip-addresses][200] "
       "getPrivateNetworkIpAddressesOK  &{IPAddresses:[..."},
      {"an address that is a number", 200, R"({"ip_addresses":[10]})", "json: ..."},
      {"404", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(addresses, [&] {
    return api().Customers.CloudspaceAddresses->GetPrivateNetworkIPAddresses(nullptr, nullptr);
  });
  // The table above compares just the start of the printed list, so the values are checked here
  // through the payload. An empty address is kept as an item in its place, not filtered out.
  answer(openapi_test::json(200, R"({"ip_addresses":["10.0.0.5",""]})"));
  auto ips = api().Customers.CloudspaceAddresses->GetPrivateNetworkIPAddresses(nullptr, nullptr);
  // Everything below dereferences the result, so the test has to stop here on an error; the error
  // text is printed with the failure.
  ASSERT_TRUE(ips) << ips.error().text();
  EXPECT_EQ((*ips)->GetPayload()->IPAddresses, (std::vector<std::string>{"10.0.0.5", ""}));

  // A 400 ends as an unexpected response carrying the status line and the raw body, even though
  // "{}" is valid JSON. It is not decoded into a model.
  const AnswerCase subnets[] = {
      {"subnets", 200, R"({"result":[{"ip_address":"10.4.0.0/16"}]})",
       "ok: [GET /customers/{customer_id}/cloudspaces/available-subnets][200] listFreeSubnetsOK  "
       "&{Result:[..."},
      {"400 is no typed answer", 400, "{}",
       "unexpected response: 400 Bad Request: {} (status 400): {}"},
  };
  checkAnswers(subnets, [&] {
    return api().Customers.CloudspaceAddresses->ListFreeSubnets(nullptr, nullptr);
  });

  // Whatever form the addresses take, they come through as sent, numbers to the digit.
  answer(openapi_test::json(
      200, R"({"result":[{"cloudspace_id":"s","ip_addresses":{"eth0":["10.0.0.5"],"mtu":1500.0},)"
           R"("name":"web","status":"RUNNING","vm_id":7},null]})"));
  // The null after the first machine is deliberate: it checks that an empty item gets through
  // reading, validation and printing.
  auto vms = api().Customers.CloudspaceAddresses->ListConnectedVms(nullptr, nullptr);
  ASSERT_TRUE(vms) << vms.error().text();
  // This reference points into the answer held by vms, so vms must stay alive while the list is
  // used.
  const auto& list = *(*vms)->GetPayload()->Result;
  // The null item counts, so the size is 2 and list[1] is a null pointer. Callers have to test
  // each item before using it.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], nullptr);
  // The machine is written back to see the free-form value unchanged. 1500.0 keeps its ".0", which
  // a detour through a floating-point number need not preserve.
  EXPECT_EQ(
      marshalled(*list[0]),
      R"({"cloudspace_id":"s","ip_addresses":{"eth0":["10.0.0.5"],"mtu":1500.0},"name":"web","status":"RUNNING","vm_id":7})");
  // Validation skips the null item instead of reporting its required fields as missing.
  EXPECT_EQ(validation(*(*vms)->GetPayload()), "ok");
  // rfind with position 0 can match at the very start alone, so a result of 0 means "begins with".
  // The text is cut after "0x" because the rest is an address that differs between runs.
  EXPECT_EQ((*vms)->Error().rfind(
                "[GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/connected-vms][200] "
                "listConnectedVmsOK  &{Result:[0x",
                0),
            0u)
      << (*vms)->Error();
}

// Required means present and not null, not filled. Empty text, zero and an empty list all pass, so
// these checks do not guarantee usable values.
TEST(AreaCloudspaceAddressesModels, RequiredValuesAndFirstFailingItem) {
  using Subnet = models::TessmarStructsDrelmDataclassesSubnetSubnetStruct;
  using VM = models::TessmarStructsDrelmDataclassesVMVMModel;
  EXPECT_EQ(validation(decoded<Subnet>(R"({"ip_address":""})")), "ok");
  EXPECT_EQ(validation(decoded<Subnet>(R"({"ip_address":null})")),
            failureList({required("ip_address")}));
  // An unset required field is written as null instead of being left out. Read back, that text
  // fails validation, as the check just above shows.
  EXPECT_EQ(marshalled(Subnet{}), R"({"ip_address":null})");
  EXPECT_EQ(validation(decoded<VM>(
                R"({"cloudspace_id":"","ip_addresses":[],"name":"","status":"","vm_id":0})")),
            "ok");
  // The addresses may be plain text here and a list in the check before; validation does not look
  // at their form. Just their absence is reported, as the next check shows.
  EXPECT_EQ(
      validation(decoded<VM>(
          R"({"cloudspace_id":"s","ip_addresses":"10.0.0.5","name":"n","status":"x","vm_id":1})")),
      "ok");
  EXPECT_EQ(validation(decoded<VM>(R"({"cloudspace_id":"s","name":"n","status":"x","vm_id":1})")),
            failureList({required("ip_addresses")}));
  // Within one object the checks do not stop at the first problem: all five missing fields are
  // reported, in a fixed order that the expected list has to follow.
  EXPECT_EQ(validation(VM{}),
            failureList({required("cloudspace_id"), required("ip_addresses"), required("name"),
                         required("status"), required("vm_id")}));
  EXPECT_EQ(marshalled(VM{}),
            R"({"cloudspace_id":null,"ip_addresses":null,"name":null,"status":null,"vm_id":null})");
  // Items 0 and 2 fail: only item 0 is reported.
  EXPECT_EQ(validation(decoded<models::SubnetStructs>(R"({"result":[{},{"ip_address":"a"},{}]})")),
            failureList({failureList({required("ip_address")})}));
  // The outer list belongs to the container and the inner one to its first failing item. Item 0
  // has a vm_id, so four of the five fields are reported; items 1 and 2 lack all five but do not
  // appear, because the walk ends at item 0.
  EXPECT_EQ(validation(decoded<models::VMModels>(R"({"result":[{"vm_id":1},{},{}]})")),
            failureList({failureList({required("cloudspace_id"), required("ip_addresses"),
                                      required("name"), required("status")})}));
  // Null items are passed over, and in the next check a null list counts as nothing to validate.
  EXPECT_EQ(validation(decoded<models::VMModels>(R"({"result":[null]})")), "ok");
  EXPECT_EQ(validation(decoded<models::SubnetStructs>(R"({"result":null})")), "ok");
}

}  // namespace
}  // namespace area_test::cloudspace_addresses_area
