// Incompliancy forwarding: a required plain flag always sent, for the operator and per customer,
// and the one-key state record.
#include "billing_cases.h"
#include "swagger/generated/client/admin/edit_license_incompliancy_forwarding_parameters.h"
#include "swagger/generated/client/admin/edit_license_incompliancy_forwarding_responses.h"
#include "swagger/generated/client/admin/get_license_incompliancy_forwarding_parameters.h"
#include "swagger/generated/client/admin/get_license_incompliancy_forwarding_responses.h"
#include "swagger/generated/client/admin/incompliancy_forwarding_service.h"
#include "swagger/generated/client/customers/edit_customer_incompliancy_forwarding_parameters.h"
#include "swagger/generated/client/customers/edit_customer_incompliancy_forwarding_responses.h"
#include "swagger/generated/client/customers/get_customer_incompliancy_forwarding_parameters.h"
#include "swagger/generated/client/customers/get_customer_incompliancy_forwarding_responses.h"
#include "swagger/generated/client/customers/incompliancy_forwarding_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_license_incompliancy_forwarding_struct.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
namespace cu = client::customers;
using Forwarding = models::TessmarStructsDrelmDataclassesDrelmLicenseIncompliancyForwardingStruct;

using IncompliancyForwarding = AreaClientTest;

// Each row gives a case name, a call, and the method and path with query that the call must
// produce. The optional columns that follow are body, status and X-Fields value, so the first
// three rows, which stop at the path, expect neither a body nor X-Fields.
TEST_F(IncompliancyForwarding, Requests) {
  checkRequests({
      {"operator switch from a fresh record: false",
       [](client::CloudAPI& api) {
         // Enabled is never set here, yet the query must still read enabled=false. An unset flag
         // and an explicit false therefore look the same on the wire.
         return outcome(api.Admin.IncompliancyForwarding->EditLicenseIncompliancyForwarding(
             ad::NewEditLicenseIncompliancyForwardingParams(), nullptr));
       },
       "PUT", "/api/1/admin/license-incompliancy-notifications?enabled=false"},
      {"operator switch on",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.IncompliancyForwarding->EditLicenseIncompliancyForwarding(
             ad::NewEditLicenseIncompliancyForwardingParams().WithEnabled(true), nullptr));
       },
       "PUT", "/api/1/admin/license-incompliancy-notifications?enabled=true"},
      {"customer switch on",
       [](client::CloudAPI& api) {
         // The two values travel in different places: "k1" fills the path segment, while the flag
         // goes into the query.
         auto p =
             cu::NewEditCustomerIncompliancyForwardingParams().WithCustomerID("k1").WithEnabled(
                 true);
         return outcome(
             api.Customers.IncompliancyForwarding->EditCustomerIncompliancyForwarding(p, nullptr));
       },
       "PUT", "/api/1/customers/k1/customer-incompliancy-notifications?enabled=true"},
      {"customer read",
       [](client::CloudAPI& api) {
         // The X-Fields value is expected in the last column and not in the path, so the URL must
         // stay without a query.
         auto p = cu::NewGetCustomerIncompliancyForwardingParams().WithCustomerID("k1").WithXFields(
             "enabled");
         return outcome(
             api.Customers.IncompliancyForwarding->GetCustomerIncompliancyForwarding(p, nullptr));
       },
       "GET", "/api/1/customers/k1/customer-incompliancy-notifications", "", 200, "enabled"},
  });
}

TEST_F(IncompliancyForwarding, Answers) {
  // Null parameters are accepted here, and the answer text must still come out whole.
  auto op = [](client::CloudAPI& api) {
    return successText(
        api.Admin.IncompliancyForwarding->EditLicenseIncompliancyForwarding(nullptr, nullptr));
  };
  auto customer = [](client::CloudAPI& api) {
    // The customer ID is set to "k1", but the expected text keeps the {customer_id} template,
    // because answers print the operation's path and not the requested one.
    auto p = cu::NewEditCustomerIncompliancyForwardingParams().WithCustomerID("k1");
    return successText(
        api.Customers.IncompliancyForwarding->EditCustomerIncompliancyForwarding(p, nullptr));
  };
  // Success hangs on the exact status. 204 is also in the 2xx range, yet it comes back as an
  // APIError. Its text has two spaces before "(status 204)" because the empty body stands between
  // them.
  checkAnswers({
      {"operator 200, body unread", unreadable(200), op, Outcome::Success,
       "[PUT /admin/license-incompliancy-notifications][200] editLicenseIncompliancyForwardingOK "},
      {"customer 200, body unread", unreadable(200), customer, Outcome::Success,
       "[PUT /customers/{customer_id}/customer-incompliancy-notifications][200] "
       "editCustomerIncompliancyForwardingOK "},
      {"customer 204", openapi_test::json(204, ""), customer, Outcome::APIError,
       "unexpected response: 204 No Content:  (status 204): {}"},
  });
  // The answer has to be set up before the call on the next line, which consumes it.
  answer(openapi_test::json(200, R"({"enabled":null})"));
  auto r = api().Admin.IncompliancyForwarding->GetLicenseIncompliancyForwarding(nullptr, nullptr);
  // ASSERT ends the test here on an error, since the checks below dereference the result.
  ASSERT_TRUE(r) << r.error().text();
  // A null flag gets through decoding and is caught only by validation, so a successful read does
  // not prove that the field is there.
  EXPECT_EQ(validation(*(*r)->GetPayload()),
            "validation failure list:\nenabled in body is required");
  // The absent flag is written as null and its key is kept.
  EXPECT_EQ(marshalled(*(*r)->GetPayload()), R"({"enabled":null})");
  // False is a present value: it is written back and, as the next check shows, satisfies
  // "required". Only null or a missing key fails.
  EXPECT_EQ(marshalled(decoded<Forwarding>(R"({"enabled":false})")), R"({"enabled":false})");
  EXPECT_EQ(validation(decoded<Forwarding>(R"({"enabled":false})")), "ok");
}

}  // namespace
}  // namespace area_test::billing
