// Licence compliance: the overview and report lists nested two levels deep, the machine status
// enumeration, and the series of two integer lists.
#include "billing_cases.h"
#include "swagger/generated/client/customers/get_customer_compliance_overview_parameters.h"
#include "swagger/generated/client/customers/get_customer_compliance_overview_responses.h"
#include "swagger/generated/client/customers/get_customer_compliance_report_parameters.h"
#include "swagger/generated/client/customers/get_customer_compliance_report_responses.h"
#include "swagger/generated/client/customers/get_customer_compliance_series_parameters.h"
#include "swagger/generated/client/customers/get_customer_compliance_series_responses.h"
#include "swagger/generated/client/customers/license_compliance_service.h"
#include "swagger/generated/models/customer_compliance_report.h"
#include "swagger/generated/models/customer_compliance_series.h"
#include "swagger/generated/models/drelm_compliance_report.h"
#include "swagger/generated/models/non_compliant_cloud_space.h"
#include "swagger/generated/models/non_compliant_machine.h"

namespace area_test::billing {
namespace {

namespace cu = client::customers;

using LicenseCompliance = AreaClientTest;

// Covers the three compliance calls from request to decoded payload, then the models on their own.
// The request table pins method and path, the answer cases feed scripted replies through the
// client, and the model cases decode JSON directly without a call. Decoding and validation are
// separate steps: a call can succeed with a payload that validation() rejects, so the tests run
// validation() explicitly. Each scripted reply has to be set before the call that is meant to
// receive it.
TEST_F(LicenseCompliance, Requests) {
  checkRequests({
      {"overview of all customers",
       [](client::CloudAPI& api) {
         return outcome(
             api.Customers.LicenseCompliance->GetCustomerComplianceOverview(nullptr, nullptr));
       },
       "GET", "/api/1/customers/compliance"},
      {"overview with an empty X-Fields",
       [](client::CloudAPI& api) {
         // An X-Fields set to the empty string is a different case from one never set, so this row
         // spells out trailing values that the other rows leave to their defaults.
         auto p = cu::NewGetCustomerComplianceOverviewParams().WithXFields("");
         return outcome(api.Customers.LicenseCompliance->GetCustomerComplianceOverview(p, nullptr));
       },
       "GET", "/api/1/customers/compliance", "", 200, ""},
      {"one customer's report",
       [](client::CloudAPI& api) {
         auto p = cu::NewGetCustomerComplianceReportParams().WithCustomerID("k1");
         return outcome(api.Customers.LicenseCompliance->GetCustomerComplianceReport(p, nullptr));
       },
       "GET", "/api/1/customers/k1/compliance"},
      {"one customer's series",
       [](client::CloudAPI& api) {
         // The series sits under statistics/license-compliance, unlike the report, which hangs
         // directly off the customer; the id k1 fills the path segment in both.
         auto p = cu::NewGetCustomerComplianceSeriesParams().WithCustomerID("k1");
         return outcome(api.Customers.LicenseCompliance->GetCustomerComplianceSeries(p, nullptr));
       },
       "GET", "/api/1/customers/k1/statistics/license-compliance"},
  });
}

TEST_F(LicenseCompliance, Answers) {
  // The status differs from an allowed value only in letter case, which pins exact matching:
  // agent_disabled is refused where AGENT_DISABLED would pass.
  answer(openapi_test::json(
      200,
      R"({"result":[{"cloudspace_id":"cs1","machines":[{"machine_id":7,"status":"agent_disabled"}]}]})"));
  auto r = api().Customers.LicenseCompliance->GetCustomerComplianceReport(
      cu::NewGetCustomerComplianceReportParams().WithCustomerID("k"), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Handed over unvalidated; the bad status comes back through three nested lists.
  EXPECT_EQ(validation(*(*r)->GetPayload()),
            "validation failure list:\nvalidation failure list:\nvalidation failure list:\n"
            "status in body should be one of [AGENT_DISABLED AGENT_NOT_RUNNING "
            "WINDOWS_LICENSE_SCAN_FAILURE]");

  // With no body and no content type the call still succeeds, and the untouched lists are written
  // as null rather than left out.
  answer(openapi_test::Answer{200, "", {}, ""});
  auto series = api().Customers.LicenseCompliance->GetCustomerComplianceSeries(
      cu::NewGetCustomerComplianceSeriesParams().WithCustomerID("k"), nullptr);
  ASSERT_TRUE(series) << series.error().text();
  EXPECT_EQ(marshalled(*(*series)->GetPayload()), R"({"count":null,"timeseries":null})");

  // Three counts against one timestamp decode and validate as they are: validation does not
  // compare the lengths, so code that pairs the two lists by index must check them itself.
  answer(openapi_test::json(200, R"({"count":[1,2,3],"timeseries":[1700000000]})"));
  auto uneven = api().Customers.LicenseCompliance->GetCustomerComplianceSeries(
      cu::NewGetCustomerComplianceSeriesParams().WithCustomerID("k"), nullptr);
  ASSERT_TRUE(uneven) << uneven.error().text();
  EXPECT_EQ((*uneven)->GetPayload()->Count, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(validation(*(*uneven)->GetPayload()), "ok");

  // A fraction does not fit an integer list, so the whole call fails instead of rounding 1.5 or
  // dropping the entry.
  answer(openapi_test::json(200, R"({"count":[1.5]})"));
  EXPECT_FALSE(api().Customers.LicenseCompliance->GetCustomerComplianceSeries(
      cu::NewGetCustomerComplianceSeriesParams().WithCustomerID("k"), nullptr));
  // The status code stays available from the error, so a caller can still tell a 404 apart from
  // other failures.
  answer(unreadable(404));
  auto gone = api().Customers.LicenseCompliance->GetCustomerComplianceOverview(nullptr, nullptr);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(sdk::openapi::isAPIErrorCode(gone.error(), 404));
}

// Runs the models without a client, so a failure here points at decoding, validation or writing
// and not at transport.
TEST(LicenseComplianceModels, ValidationAndWriting) {
  struct {
    const char* json;
    // Required means present, not filled: empty strings and a zero count pass in the second row,
    // and null items are skipped. In the third row both items lack issues_count but the message
    // names it once, because validation stops at the first failing item.
    const char* want;
  } overviews[] = {
      {R"({"result":null})", "ok"},
      {R"({"result":[null,{"customer_id":"","customer_name":"","issues_count":0}]})", "ok"},
      {R"({"result":[{"customer_id":"k","customer_name":"n"},{}]})",
       "validation failure list:\nvalidation failure list:\nissues_count in body is required"},
  };
  for (const auto& c : overviews)
    EXPECT_EQ(validation(decoded<models::DRELMComplianceReport>(c.json)), c.want) << c.json;

  // An empty status passes as if it were not set, although it is not in the enumeration, and a
  // cloud space without an id or with a null entry in its place is accepted too.
  struct {
    const char* json;
    const char* want;
  } reports[] = {
      {R"({"result":[]})", "ok"},
      {R"({"result":[null]})", "ok"},
      {R"({"result":[{"machines":[{"status":""},{"status":"WINDOWS_LICENSE_SCAN_FAILURE"}]}]})",
       "ok"},
  };
  for (const auto& c : reports)
    EXPECT_EQ(validation(decoded<models::CustomerComplianceReport>(c.json)), c.want) << c.json;

  // Unset machine fields are left out when written, so a default machine becomes {}.
  models::NonCompliantMachine machine;
  EXPECT_EQ(marshalled(machine), "{}");
  machine.MachineID = 7;
  machine.Status = "AGENT_DISABLED";
  EXPECT_EQ(marshalled(machine), R"({"machine_id":7,"status":"AGENT_DISABLED"})");
  // Machines follows another rule: the key is written even when the list is unset, and null stays
  // distinct from an empty list. Swapping one for the other would change the JSON from null to [].
  models::NonCompliantCloudSpace cs;
  EXPECT_EQ(marshalled(cs), R"({"machines":null})");
  cs.Machines = std::vector<std::shared_ptr<models::NonCompliantMachine>>{};
  EXPECT_EQ(marshalled(cs), R"({"machines":[]})");
}

}  // namespace
}  // namespace area_test::billing
