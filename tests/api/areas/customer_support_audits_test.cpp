// Support access and the customer's audit log: the audit filters with the defaults only
// SetDefaults installs, floats in plain decimal, empty texts left out, and the support-access
// answers that are never read.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/add_support_access_parameters.h"
#include "swagger/generated/client/customers/add_support_access_responses.h"
#include "swagger/generated/client/customers/customer_support_audits_service.h"
#include "swagger/generated/client/customers/delete_support_access_parameters.h"
#include "swagger/generated/client/customers/delete_support_access_responses.h"
#include "swagger/generated/client/customers/get_customer_audit_parameters.h"
#include "swagger/generated/client/customers/get_customer_audit_responses.h"
#include "swagger/generated/client/customers/get_support_access_parameters.h"
#include "swagger/generated/client/customers/get_support_access_responses.h"
#include "swagger/generated/client/customers/list_customer_audits_parameters.h"
#include "swagger/generated/client/customers/list_customer_audits_responses.h"

namespace area_test::customer_support_audits_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaCustomerSupportAudits = AreaClientTest;

// The query is compared as part of the path text, so the rows fix which filters are sent, how
// their values are spelled and the order in which they appear.
TEST_F(AreaCustomerSupportAudits, Requests) {
  expectRequests({
      {"audits with defaults, the customer set after them",
       [](client::CloudAPI& a) {
         // SetDefaults replaces the whole record and does not merely fill gaps. The username and
         // the field mask set here, and the identifier "lost", are gone afterwards: the expected
         // query has no username and the row states no X-Fields. Values set before the defaults
         // are therefore lost without notice, and the customer has to be set after them.
         auto p = cu::NewListCustomerAuditsParams().WithUsername("u").WithXFields("data");
         p.SetCustomerID("lost");
         p.SetDefaults();
         p.SetCustomerID("c");
         return outcome(a.Customers.CustomerSupportAudits->ListCustomerAudits(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/audits"
       "?include_get_requests=true&limit=25&sort_direction=1&start_after=0"},
      {"audits on a fresh record",
       [](client::CloudAPI& a) {
         // Creating the record does not install the defaults, so limit, sort_direction and the
         // others stay out of the query until SetDefaults is called.
         return outcome(a.Customers.CustomerSupportAudits->ListCustomerAudits(
             cu::NewListCustomerAuditsParams().WithCustomerID("c"), nullptr));
       },
       "GET", "/api/1/customers/c/audits"},
      {"false is sent, empty texts are not",
       [](client::CloudAPI& a) {
         // A flag set to false is different from one left unset: here it is sent, while the row
         // above, which does not set it, sends nothing. For texts there is no such difference,
         // since "" is dropped as if it had not been set.
         auto p = cu::NewListCustomerAuditsParams()
                      .WithCustomerID("c")
                      .WithIncludeGetRequests(false)
                      .WithPath("")
                      .WithSortBy("")
                      .WithUsername("");
         return outcome(a.Customers.CustomerSupportAudits->ListCustomerAudits(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/audits"
       "?include_get_requests=false"},
      {"floats in plain decimal",
       [](client::CloudAPI& a) {
         // 1e6 must be written as 1000000, not in exponent form. The parameters come out sorted by
         // name and not in the order of the setters, so end_time leads although start_time was set
         // first. Within a value "/" becomes %2F and "@" becomes %40.
         auto p = cu::NewListCustomerAuditsParams()
                      .WithCustomerID("c")
                      .WithStartTime(0.5)
                      .WithEndTime(1e6)
                      .WithStatusCode(404)
                      .WithPath("/customers/c/vms")
                      .WithUsername("a@b");
         return outcome(a.Customers.CustomerSupportAudits->ListCustomerAudits(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/audits"
       "?end_time=1000000&path=%2Fcustomers%2Fc%2Fvms&start_time=0.5&status_code=404&username=a%"
       "40b"},
      {"a timestamp with its fraction",
       [](client::CloudAPI& a) {
         // This value needs 13 significant digits. A stream's usual six would turn it into
         // 1.76723e+09 and lose both the fraction and most of the seconds.
         auto p =
             cu::NewListCustomerAuditsParams().WithCustomerID("c").WithStartTime(1767225600.123);
         return outcome(a.Customers.CustomerSupportAudits->ListCustomerAudits(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/audits"
       "?start_time=1767225600.123"},
      {"one audit",
       [](client::CloudAPI& a) {
         // The setters are called with the audit first, but the path puts the customer before the
         // audit. The "" in front of "id" fills the body column.
         return outcome(a.Customers.CustomerSupportAudits->GetCustomerAudit(
             cu::NewGetCustomerAuditParams().WithAuditID("a-1").WithCustomerID("c").WithXFields(
                 "id"),
             nullptr));
       },
       "GET",
       "/api/1/customers/c/audits"
       "/a-1",
       "", "id"},
      {"add support access: no body",
       [](client::CloudAPI& a) {
         // The three support-access operations share one path and differ by method alone: POST
         // adds, GET reads and DELETE removes.
         return outcome(a.Customers.CustomerSupportAudits->AddSupportAccess(
             cu::NewAddSupportAccessParams().WithCustomerID("c"), nullptr));
       },
       "POST", "/api/1/customers/c/support-access"},
      {"read support access",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.CustomerSupportAudits->GetSupportAccess(
             cu::NewGetSupportAccessParams().WithCustomerID("c"), nullptr));
       },
       "GET", "/api/1/customers/c/support-access"},
      {"remove support access",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.CustomerSupportAudits->DeleteSupportAccess(
             cu::NewDeleteSupportAccessParams().WithCustomerID("c"), nullptr));
       },
       "DELETE", "/api/1/customers/c/support-access"},
  });
}

TEST_F(AreaCustomerSupportAudits, Answers) {
  // The part of the success text common to the three operations, from the path up to the blank
  // after [200]. It is a std::string so that the literals around it can be joined with +.
  const std::string access = "/customers/{customer_id}/support-access][200] ";
  // Success gives no payload in the text, which ends after "OK ". A 403 comes back as an APIError.
  expectStatuses(
      {{200, Outcome::Success, "[POST " + access + "addSupportAccessOK "},
       {403, Outcome::APIError, apiErrorText("403 Forbidden", 403)}},
      [] { return api().Customers.CustomerSupportAudits->AddSupportAccess(nullptr, nullptr); });
  expectStatuses(
      {{200, Outcome::Success, "[GET " + access + "getSupportAccessOK "},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [] { return api().Customers.CustomerSupportAudits->GetSupportAccess(nullptr, nullptr); });
  expectStatuses({{200, Outcome::Success, "[DELETE " + access + "deleteSupportAccessOK "}}, [] {
    return api().Customers.CustomerSupportAudits->DeleteSupportAccess(nullptr, nullptr);
  });

  // An empty body with status 200 counts as a page without data, and its three pagination numbers
  // print as 0. A bare list in place of the object is a decoding error, even though it is empty.
  const AnswerCase listed[] = {
      {"a page", 200,
       R"({"data":[{"id":"a-1","status_code":200,"timestamp":1767225600.25}],"pagination":{"pages":1}})",
       "ok: [GET /customers/{customer_id}/audits][200] listCustomerAuditsOK  &{Data:[..."},
      {"an empty body", 200, "",
       "ok: [GET /customers/{customer_id}/audits][200] listCustomerAuditsOK  &{Data:[] "
       "Pagination:{Pagination:{Count:0 Limit:0 Pages:0}}}"},
      {"a list", 200, "[]", "json: cannot unmarshal array..."},
  };
  checkAnswers(listed, [] {
    return api().Customers.CustomerSupportAudits->ListCustomerAudits(nullptr, nullptr);
  });

  // One field of the wrong type fails the whole answer; the timestamp is not quietly left at zero.
  const AnswerCase one[] = {
      {"a text timestamp", 200, R"({"timestamp":"yesterday"})", "json: cannot unmarshal string..."},
      {"not found", 404, "{}", "unexpected response: 404 Not Found: {} (status 404): {}"},
  };
  checkAnswers(one, [] {
    return api().Customers.CustomerSupportAudits->GetCustomerAudit(nullptr, nullptr);
  });
  // Unlike the tables above, which compare text, this answer is followed into the decoded payload.
  answer(openapi_test::json(
      200, R"({"id":"a-1","timestamp":1767225600.25,"request":{"method":"GET"}})"));
  auto r = api().Customers.CustomerSupportAudits->GetCustomerAudit(nullptr, nullptr);
  // Stops here on an error, since the next lines dereference the result.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->ID, "a-1");
  // Just the start is compared, up to the opening of the printed record, so the row does not
  // depend on how the audit's fields are printed.
  EXPECT_TRUE((*r)->Error().starts_with(
      "[GET /customers/{customer_id}/audits/{audit_id}][200] getCustomerAuditOK  &{"))
      << (*r)->Error();
}

}  // namespace
}  // namespace area_test::customer_support_audits_area
