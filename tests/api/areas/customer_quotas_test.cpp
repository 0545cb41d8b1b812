// Resource quotas: the five limits always written inside "resources", the update options
// always written, a fractional memory quota beside integer ones, presence rules that let 0 and
// false pass, and the two updates whose answers are never read.
#include <gtest/gtest.h>

#include <memory>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/customer_quotas_service.h"
#include "swagger/generated/client/customers/get_customer_quota_parameters.h"
#include "swagger/generated/client/customers/get_customer_quota_responses.h"
#include "swagger/generated/client/customers/get_drelm_standard_quota_parameters.h"
#include "swagger/generated/client/customers/get_drelm_standard_quota_responses.h"
#include "swagger/generated/client/customers/update_customer_quota_parameters.h"
#include "swagger/generated/client/customers/update_customer_quota_responses.h"
#include "swagger/generated/client/customers/update_drelm_standard_quota_parameters.h"
#include "swagger/generated/client/customers/update_drelm_standard_quota_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resource_quotas_with_message_drelm_update_locations_quotas_with_error_message_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resource_quotas_with_message_location_quotas_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resource_quotas_with_message_locations_quotas_with_error_message_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resource_quotas_with_message_resource_quotas_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resource_quotas_with_message_update_options.h"

namespace area_test::customer_quotas_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;
using Quotas = models::
    TessmarStructsDrelmDataclassesResourceQuotasWithMessageLocationsQuotasWithErrorMessageStruct;
using StandardUpdate = models::
    TessmarStructsDrelmDataclassesResourceQuotasWithMessageDrelmUpdateLocationsQuotasWithErrorMessageStruct;
using Location =
    models::TessmarStructsDrelmDataclassesResourceQuotasWithMessageLocationQuotasStruct;
using Limits = models::TessmarStructsDrelmDataclassesResourceQuotasWithMessageResourceQuotasStruct;
using Options = models::TessmarStructsDrelmDataclassesResourceQuotasWithMessageUpdateOptions;

using AreaCustomerQuotas = AreaClientTest;

// The two updates are checked for the exact JSON they send, above all for what an unset, zero or
// empty value turns into.
TEST_F(AreaCustomerQuotas, Requests) {
  expectRequests({
      {"a location without limits: five nulls, no empty message",
       [](client::CloudAPI& a) {
         // Only the name is set. The limits still appear under "resources" as five nulls, whereas
         // the unset message gets no key.
         auto loc = std::make_shared<Location>();
         loc->Name = "ch-lug-1";
         auto body = std::make_shared<Quotas>();
         // The vector type is deduced from loc, so this gives a list with one shared location.
         body->Locations = std::vector{loc};
         return outcome(a.Customers.CustomerQuotas->UpdateCustomerQuota(
             cu::NewUpdateCustomerQuotaParams().WithCustomerID("c").WithPayload(body), nullptr));
       },
       "PUT", "/api/1/customers/c/quota",
       R"({"locations":[{"name":"ch-lug-1","resources":{"max_cpu_capacity":null,"max_iops":null,)"
       R"("max_memory_capacity":null,"max_public_ips":null,"max_vdisk_capacity":null}}]})"
       "\n"},
      {"limits of zero and a fractional memory quota",
       [](client::CloudAPI& a) {
         // Here the name is empty and two limits are 0, yet all of them are set. They must be
         // written as "" and 0, because null would say that there is no limit value.
         auto loc = std::make_shared<Location>();
         loc->Name = "";
         loc->Resources.MaxCPUCapacity = 0;
         loc->Resources.MaxIops = 2000;
         // Memory is the one limit given a fraction; in the Answers test 1.5 CPUs or 2.5 public
         // IPs fail in decoding.
         loc->Resources.MaxMemoryCapacity = 0.5;
         loc->Resources.MaxPublicIps = 0;
         loc->Resources.MaxVdiskCapacity = 1024;
         auto body = std::make_shared<Quotas>();
         body->Locations = std::vector{loc};
         // Once set, the message adds its key after the locations; compare the row above, where it
         // is absent.
         body->ResourceLimitMessage = "ask support";
         return outcome(a.Customers.CustomerQuotas->UpdateCustomerQuota(
             cu::NewUpdateCustomerQuotaParams().WithCustomerID("c").WithPayload(body), nullptr));
       },
       "PUT", "/api/1/customers/c/quota",
       R"({"locations":[{"name":"","resources":{"max_cpu_capacity":0,"max_iops":2000,)"
       R"("max_memory_capacity":0.5,"max_public_ips":0,"max_vdisk_capacity":1024}}],)"
       R"("resource_limit_message":"ask support"})"
       "\n"},
      {"the standard quotas, options written even when unset",
       [](client::CloudAPI& a) {
         // The options are never touched in this case, so their four nulls come from the model
         // itself.
         auto body = std::make_shared<StandardUpdate>();
         // An empty list is set on purpose and has to go out as []. With no element to deduce
         // from, the type must be named.
         body->Locations = std::vector<std::shared_ptr<Location>>{};
         // False is a set value here and is written, unlike the flags of an emergency
         // subscription, which vanish when false.
         body->UpdateCustomers = false;
         return outcome(a.Customers.CustomerQuotas->UpdateDRELMStandardQuota(
             cu::NewUpdateDRELMStandardQuotaParams().WithPayload(body), nullptr));
       },
       "PUT", "/api/1/customers/quota",
       R"({"locations":[],"update_customers":false,"update_options":{"include_custom":null,)"
       R"("include_standard":null,"include_unset":null,"update_all_customers":null}})"
       "\n"},
      {"the standard quotas without a payload",
       [](client::CloudAPI& a) {
         // The standard quotas have no customer in their path, so null parameters leave the path
         // as it is, with no empty segment.
         return outcome(a.Customers.CustomerQuotas->UpdateDRELMStandardQuota(nullptr, nullptr));
       },
       "PUT", "/api/1/customers/quota"},
      {"read the standard quotas",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.CustomerQuotas->GetDRELMStandardQuota(
             cu::NewGetDRELMStandardQuotaParams().WithXFields("locations"), nullptr));
       },
       "GET", "/api/1/customers/quota", "", "locations"},
      {"read a customer's quotas",
       [](client::CloudAPI& a) {
         // Only the customer segment separates this path from that of the standard quotas.
         return outcome(a.Customers.CustomerQuotas->GetCustomerQuota(
             cu::NewGetCustomerQuotaParams().WithCustomerID("c"), nullptr));
       },
       "GET", "/api/1/customers/c/quota"},
  });
}

// Covers what the reads accept and print, then one decoded value in full, and last the statuses of
// the two updates.
TEST_F(AreaCustomerQuotas, Answers) {
  const std::string got = "ok: [GET /customers/{customer_id}/quota][200] getCustomerQuotaOK  ";
  // Memory takes 15.75, while fractions for CPUs and public IPs are refused in decoding and not
  // rounded. An empty 200 body gives a payload with no locations and an empty message. In the 404
  // text the two spaces are left by the empty body.
  const AnswerCase cases[] = {
      {"a fractional memory quota", 200,
       R"({"locations":[{"name":"l","resources":{"max_memory_capacity":15.75,"max_iops":100}}]})",
       got + "&{Locations:[..."},
      {"an empty body", 200, "", got + "&{Locations:[] ResourceLimitMessage:}"},
      {"a fractional CPU quota", 200, R"({"locations":[{"resources":{"max_cpu_capacity":1.5}}]})",
       "json: ..."},
      {"a fractional IP quota", 200, R"({"locations":[{"resources":{"max_public_ips":2.5}}]})",
       "json: ..."},
      {"not found", 404, "", "unexpected response: 404 Not Found:  (status 404): {}"},
  };
  checkAnswers(cases,
               [] { return api().Customers.CustomerQuotas->GetCustomerQuota(nullptr, nullptr); });

  // Sets up the reply for the call below, so it has to come first.
  answer(openapi_test::json(
      200, R"({"locations":[{"name":"l","resources":{"max_memory_capacity":15.75}}]})"));
  auto r = api().Customers.CustomerQuotas->GetDRELMStandardQuota(nullptr, nullptr);
  // Must stay an ASSERT: the lines below dereference the result, which holds nothing to read if
  // the call failed. The error text is added to the test output.
  ASSERT_TRUE(r) << r.error().text();
  // The steps go through the result, the response, the optional list and the shared location.
  // Comparing with an optional makes a missing limit a plain test failure, where dereferencing it
  // would be undefined. 15.75 has an exact binary form, so equality is enough.
  EXPECT_EQ((*(*r)->GetPayload()->Locations)[0]->Resources.MaxMemoryCapacity,
            std::optional<double>(15.75));
  // Only the start is compared, since the digits after "0x" are an address that changes between
  // runs.
  EXPECT_TRUE((*r)->Error().starts_with(
      "[GET /customers/quota][200] getDRELMStandardQuotaOK  &{Locations:[0x"))
      << (*r)->Error();

  // The success text ends after the operation name, with no payload shown, and a 400 becomes the
  // general API error.
  expectStatuses(
      {{200, Outcome::Success, "[PUT /customers/quota][200] updateDRELMStandardQuotaOK "},
       {400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}},
      [] { return api().Customers.CustomerQuotas->UpdateDRELMStandardQuota(nullptr, nullptr); });
  expectStatuses(
      {{200, Outcome::Success, "[PUT /customers/{customer_id}/quota][200] updateCustomerQuotaOK "}},
      [] { return api().Customers.CustomerQuotas->UpdateCustomerQuota(nullptr, nullptr); });
}

// Tells missing or null, which fail, from 0, false and an empty list, which pass.
TEST(AreaCustomerQuotaModels, Presence) {
  // The texts are std::string because the expected ones are put together at run time. The member
  // named validation doesn't hide the function of that name in the test body; it is reached
  // through c only.
  struct Case {
    const char* name;
    std::string json;
    std::string validation;
  };
  // The null location is skipped, and empty "resources" pass here although the limits checked on
  // their own would fail five times. In the last row both locations lack a name, yet just the
  // first is reported: one inner failureList, not two.
  const Case quotas[] = {
      {"no locations", "{}", failureList({required("locations")})},
      {"an empty list", R"({"locations":[]})", "ok"},
      {"a location without limits", R"({"locations":[null,{"name":"l","resources":{}}]})", "ok"},
      {"a location without a name, then another",
       R"({"locations":[{"resources":{}},{"name":null}]})",
       failureList({failureList({required("name")})})},
  };
  // The rows share one EXPECT line, so the trace is what names the failing row.
  for (const auto& c : quotas) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validation(decoded<Quotas>(c.json)), c.validation);
  }

  // Five zeros pass, so a limit of 0 stays usable as a real value.
  EXPECT_EQ(
      validation(decoded<Limits>(
          R"({"max_cpu_capacity":0,"max_iops":0,"max_memory_capacity":0,"max_public_ips":0,"max_vdisk_capacity":0})")),
      "ok");
  // A null limit and an absent one are reported alike: the CPU limit is null, the public IPs and
  // the disk are absent, and 1 and 0.5 pass. The failures must be listed in this order.
  EXPECT_EQ(validation(decoded<Limits>(
                R"({"max_cpu_capacity":null,"max_iops":1,"max_memory_capacity":0.5})")),
            failureList({required("max_cpu_capacity"), required("max_public_ips"),
                         required("max_vdisk_capacity")}));
  // Of the four options only include_custom passes, with false. Two are absent and one is null,
  // which gives three failures.
  EXPECT_EQ(validation(decoded<Options>(R"({"include_custom":false,"update_all_customers":null})")),
            failureList({required("include_standard"), required("include_unset"),
                         required("update_all_customers")}));
  // The options are not looked into by the update body.
  EXPECT_EQ(validation(decoded<StandardUpdate>(R"({"update_options":{}})")),
            failureList({required("locations"), required("update_customers")}));
  // An empty list and false are enough for the update body, and options that are left out add no
  // failure.
  EXPECT_EQ(validation(decoded<StandardUpdate>(R"({"locations":[],"update_customers":false})")),
            "ok");
}

}  // namespace
}  // namespace area_test::customer_quotas_area
