// The cloudspace audit listing (ten optional filters, four defaults that only SetDefaults puts
// in, floats in their shortest form) and the granted-roles list.
#include <gtest/gtest.h>

#include "request_table.h"
#include "swagger/generated/client/customers/cloudspace_audits_service.h"
#include "swagger/generated/client/customers/list_cloudspace_audits_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_audits_responses.h"
#include "swagger/generated/client/customers/list_roles_on_cloudspace_parameters.h"
#include "swagger/generated/client/customers/list_roles_on_cloudspace_responses.h"
#include "swagger/generated/models/audit_logs.h"
#include "swagger/generated/models/audit_logs_pagination.h"
#include "swagger/generated/models/customer_role.h"
#include "swagger/generated/models/customer_role_list.h"

namespace area_test {
namespace {

namespace cu = client::customers;

// This holds the two path ids and no filter. It returns a new record on every call, so the cases
// can chain their setters without affecting one another.
cu::ListCloudspaceAuditsParams audits() {
  return cu::NewListCloudspaceAuditsParams().WithCustomerID("c1").WithCloudspaceID("cs1");
}

// The typed answer is dropped here and success or error kept, since the table cases look at the
// request that was sent and not at the payload.
sdk::core::Result<void> list(client::CloudAPI& api, const cu::ListCloudspaceAuditsParams& p) {
  return outcome(api.Customers.CloudspaceAudits->ListCloudspaceAudits(p, nullptr));
}

// This is a std::string so that the cases can append their query with +. It must stay above
// kAuditRequests: both are built at start-up in the order they are written, and the table reads
// this text while it is being built.
const std::string kAudits = "/api/1/customers/c1/cloudspaces/cs1/audits";

// A case gives its title, the call, the method and the path with query; expected body and X-Fields
// may follow and are left out when empty.
const RequestCase kAuditRequests[] = {
    {"from the constructor: no query", [](client::CloudAPI& api) { return list(api, audits()); },
     "GET", kAudits},
    {"the four defaults and no others",
     [](client::CloudAPI& api) {
       // WithDefaults clears what was set before it, so "/x" does not show up as a path filter,
       // and both ids have to be set again afterwards to get a complete address.
       auto p = audits().WithPath("/x").WithDefaults().WithCustomerID("c1").WithCloudspaceID("cs1");
       return list(api, p);
     },
     "GET", kAudits + "?include_get_requests=true&limit=25&sort_direction=1&start_after=0"},
    {"false, zeros and a negative direction are sent",
     [](client::CloudAPI& api) {
       // Filters holding a flag or number are sent as soon as they are set. Testing them by value
       // instead of presence would drop false and 0, and the server would then apply its own
       // choice.
       return list(
           api,
           audits().WithIncludeGetRequests(false).WithLimit(0).WithStartAfter(0).WithSortDirection(
               -1));
     },
     "GET", kAudits + "?include_get_requests=false&limit=0&sort_direction=-1&start_after=0"},
    {"whole and fractional times",
     [](client::CloudAPI& api) { return list(api, audits().WithEndTime(100).WithStartTime(1.5)); },
     "GET", kAudits + "?end_time=100&start_time=1.5"},
    {"large and tiny times without exponent",
     [](client::CloudAPI& api) {
       // Both values lie where number formatting commonly switches to an exponent. They are
       // expected as plain digits: 1e21 as a 1 followed by 21 zeros, and 0.000001 with all its
       // decimals.
       return list(api, audits().WithEndTime(1e21).WithStartTime(0.000001));
     },
     "GET", kAudits + "?end_time=1000000000000000000000&start_time=0.000001"},
    {"empty texts are left out",
     [](client::CloudAPI& api) {
       // Text filters follow a different rule from the numbers above: empty counts as unset. There
       // is thus no way to ask for entries with an empty user name through this call.
       return list(api, audits().WithPath("").WithUsername("").WithSortBy(""));
     },
     "GET", kAudits},
    {"all ten, texts escaped",
     [](client::CloudAPI& api) {
       // The path filter holds characters that have a meaning in a query. Unescaped, its "&y"
       // would start a new parameter; as %26y it stays part of the value. In the user name the
       // blank becomes "+" and the real plus %2B, so the two remain distinct.
       auto p = audits()
                    .WithEndTime(2)
                    .WithIncludeGetRequests(true)
                    .WithLimit(10)
                    .WithPath("/customers/c1?x=1&y")
                    .WithSortBy("timestamp")
                    .WithSortDirection(1)
                    .WithStartAfter(20)
                    .WithStartTime(1)
                    .WithStatusCode(404)
                    .WithUsername("a b+c")
                    .WithXFields("data");
       return list(api, p);
     },
     "GET",
     kAudits + "?end_time=2&include_get_requests=true&limit=10&path=%2Fcustomers%2Fc1%3Fx%3D1%26y&"
               "sort_by=timestamp"
               "&sort_direction=1&start_after=20&start_time=1&status_code=404&username=a+b%2Bc",
     "", "data"},
    {"granted roles",
     [](client::CloudAPI& api) {
       auto p = cu::NewListRolesOnCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       p.SetDefaults();  // nothing declared: the identifiers stay
       return outcome(api.Customers.CloudspaceAudits->ListRolesOnCloudspace(p, nullptr));
     },
     "GET", "/api/1/customers/c1/cloudspaces/cs1/granted-roles"},
};

using CloudspaceAudits = RequestTable;

TEST_F(CloudspaceAudits, Requests) { check(kAuditRequests); }

// This looks at the record itself, where a filter that was cleared and one that is merely not sent
// can be told apart.
TEST(CloudspaceAuditDefaults, OnlyTheFourAreSet) {
  // Three filters without a default and X-Fields are filled before WithDefaults, so the checks
  // below show that they are removed and not just that they were empty from the start.
  auto p =
      audits().WithEndTime(5).WithStatusCode(500).WithUsername("u").WithXFields("x").WithDefaults();
  // Comparing with a filled optional checks presence and value together. This matters most for
  // StartAfter, where a set 0 must not pass for unset.
  EXPECT_EQ(p.IncludeGetRequests, std::optional<bool>(true));
  EXPECT_EQ(p.Limit, std::optional<int64_t>(25));
  EXPECT_EQ(p.SortDirection, std::optional<int64_t>(1));
  EXPECT_EQ(p.StartAfter, std::optional<int64_t>(0));
  // The optionals are tested for presence, so one that held 0 or empty text would fail here too.
  EXPECT_FALSE(p.EndTime || p.StartTime || p.StatusCode || p.Path || p.SortBy || p.Username ||
               p.XFields);
  // The ids are plain strings without an unset state; cleared means empty, which would leave empty
  // path segments in a request.
  EXPECT_EQ(p.CustomerID, "");
  EXPECT_EQ(p.CloudspaceID, "");
}

TEST_F(CloudspaceAudits, Answers) {
  const std::string head =
      "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/audits][200] "
      "listCloudspaceAuditsOK  ";
  // With an empty body the paging block still exists with zeros, as it is part of the page by
  // value. A status code of 1.5 does not fit the whole-number field and fails the entire page, not
  // just its row.
  const AnswerCase cases[] = {
      {"empty body: no rows, an empty paging block", 200, "",
       head + "&{Data:[] Pagination:{Pagination:{Count:0 Limit:0 Pages:0}}}"},
      {"a page", 200,
       R"({"data":[{"status_code":200}],"pagination":{"count":1,"limit":25,"pages":1}})",
       head + "&{Data:[..."},
      {"a row's status code with a fraction", 200, R"({"data":[{"status_code":1.5}]})",
       "json: ..."},
      {"paging not an object", 200, R"({"pagination":[]})", "json: ..."},
      {"500", 500, "down", "unexpected response: 500 Internal Server Error: down (status 500): {}"},
  };
  checkAnswers(cases, [&] {
    return api().Customers.CloudspaceAudits->ListCloudspaceAudits(audits(), nullptr);
  });

  // The table above has already sent one request per case. Clearing the record here makes the
  // count at the end cover the next call alone.
  server().clearRequests();
  answer(openapi_test::json(
      200,
      R"({"data":[{"drelm":"d","method":"GET","resource_type":"vm","response_time":0.5},null],"pagination":{"count":2}})"));
  auto r = api().Customers.CloudspaceAudits->ListCloudspaceAudits(audits(), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  const auto& page = *(*r)->GetPayload();
  // Data can be absent, so it is tested before its size is read; the size in turn guards the
  // indexing below. Pagination needs no such test.
  ASSERT_TRUE(page.Data);
  ASSERT_EQ(page.Data->size(), 2u);
  EXPECT_EQ((*page.Data)[0]->Drelm, "d");
  EXPECT_EQ((*page.Data)[0]->ResponseTime, 0.5);
  // A null row keeps its place as a null pointer, so code walking the rows has to check for it.
  EXPECT_EQ((*page.Data)[1], nullptr);
  EXPECT_EQ(page.Pagination.Count, 2);
  // Rows come back as received; the client never follows the paging block.
  EXPECT_EQ(server().requests().size(), 1u);
}

TEST_F(CloudspaceAudits, GrantedRoles) {
  answer(openapi_test::json(
      200,
      R"({"result":[{"name":"admin","role_id":"r1","permissions":{"read":true,"update":true}}]})"));
  // Empty ids are enough, because the prepared answer does not depend on the request.
  auto r = api().Customers.CloudspaceAudits->ListRolesOnCloudspace(
      cu::NewListRolesOnCloudspaceParams(), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  const auto& roles = *(*r)->GetPayload()->Result;
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0]->Name, "admin");
  // Permissions can be read without a null test. "create" is missing from the JSON and reads as
  // false, so a permission that was not mentioned looks the same as one that was denied.
  EXPECT_TRUE(roles[0]->Permissions.Read);
  EXPECT_TRUE(roles[0]->Permissions.Update);
  EXPECT_FALSE(roles[0]->Permissions.Create);
  // The roles print as addresses after "0x", so the comparison covers the fixed beginning of the
  // text and leaves the rest open.
  EXPECT_EQ((*r)->Error().rfind(
                "[GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/granted-roles][200] "
                "listRolesOnCloudspaceOK  &{Result:[0x",
                0),
            0u)
      << (*r)->Error();
}

}  // namespace
}  // namespace area_test
