// Roles granted on a VDI profile: the role ID a query value when adding (left out when empty)
// and a path segment when reading or deleting (always written), no defaults that could wipe
// the IDs, and untyped error statuses.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/add_customer_vdi_profile_role_parameters.h"
#include "swagger/generated/client/customers/add_customer_vdi_profile_role_responses.h"
#include "swagger/generated/client/customers/delete_customer_vdi_profile_role_parameters.h"
#include "swagger/generated/client/customers/delete_customer_vdi_profile_role_responses.h"
#include "swagger/generated/client/customers/get_customer_vdi_profile_role_parameters.h"
#include "swagger/generated/client/customers/get_customer_vdi_profile_role_responses.h"
#include "swagger/generated/client/customers/list_customer_vdi_profile_roles_parameters.h"
#include "swagger/generated/client/customers/list_customer_vdi_profile_roles_responses.h"
#include "swagger/generated/client/customers/vdi_roles_service.h"
#include "vdi_cases.h"

namespace area_test::vdi_roles_area {
namespace {

using namespace area_test::cases;
using area_test::vdi::at;
namespace cu = client::customers;

using AreaVDIRoles = AreaClientTest;

// The path that the IDs "c" and "p" filled in by at() lead to. The request cases append a query or
// a further segment to it.
constexpr const char* kRoles = "/api/1/customers/c/vdi-profiles/p/roles";

TEST_F(AreaVDIRoles, Requests) {
  // A std::string, so that suffixes can be joined with +. The joined temporaries live until the
  // end of the whole expectRequests statement, which keeps the c_str() pointers valid during the
  // call.
  const std::string r = kRoles;
  expectRequests({
      {"add: the role as a query value, SetDefaults keeping it",
       [](client::CloudAPI& a) {
         auto p = at(cu::NewAddCustomerVDIProfileRoleParams()).WithRoleID("admins");
         // Called after the IDs and the role are set, so a SetDefaults that replaced the whole
         // record would lose "c", "p" and "admins". The expected target still holds all three.
         p.SetDefaults();
         return outcome(a.Customers.VdiRoles->AddCustomerVDIProfileRole(p, nullptr));
       },
       "POST", (r + "?role_id=admins").c_str()},
      {"add with an empty role: no query at all",
       [](client::CloudAPI& a) {
         // The role is never set here. The whole query has to go, since a bare "?role_id=" would
         // be a different target.
         return outcome(a.Customers.VdiRoles->AddCustomerVDIProfileRole(
             at(cu::NewAddCustomerVDIProfileRoleParams()), nullptr));
       },
       "POST", kRoles},
      {"read with an empty role: the segment still written",
       [](client::CloudAPI& a) {
         // X-Fields is set to an empty text, which is not the same as leaving it unset, so this
         // case names an empty value for it as its last expectation.
         auto p = at(cu::NewGetCustomerVDIProfileRoleParams()).WithXFields("");
         p.SetDefaults();
         return outcome(a.Customers.VdiRoles->GetCustomerVDIProfileRole(p, nullptr));
       },
       "GET", (r + "/").c_str(), "", ""},
      {"delete one role",
       [](client::CloudAPI& a) {
         // The slash inside the ID must arrive as %2F. Left as it is, "r/1" would become two path
         // segments.
         return outcome(a.Customers.VdiRoles->DeleteCustomerVDIProfileRole(
             at(cu::NewDeleteCustomerVDIProfileRoleParams()).WithRoleID("r/1"), nullptr));
       },
       "DELETE", (r + "/r%2F1").c_str()},
      {"list",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiRoles->ListCustomerVDIProfileRoles(
             at(cu::NewListCustomerVDIProfileRolesParams()).WithXFields("name"), nullptr));
       },
       "GET", kRoles, "", "name"},
  });
}

TEST_F(AreaVDIRoles, Answers) {
  const std::string r = "/customers/{customer_id}/vdi-profiles/{profile_id}/roles";
  // A 204 lies in the success range, yet it is expected as an APIError with the "unexpected
  // response" text, just as the 403 is expected to fail.
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"},
       {403, Outcome::APIError, apiErrorText("403 Forbidden", 403)}},
      [&] { return api().Customers.VdiRoles->DeleteCustomerVDIProfileRole(nullptr, nullptr); });
  // An empty body is no decode error: the answer stays OK and its payload keeps the zero value,
  // printed as Success:false.
  const AnswerCase added[] = {
      {"empty body", 200, "",
       "ok: [POST " + r + "][200] addCustomerVDIProfileRoleOK  &{Success:false}"},
  };
  checkAnswers(
      added, [&] { return api().Customers.VdiRoles->AddCustomerVDIProfileRole(nullptr, nullptr); });
  const AnswerCase removed[] = {
      {"done", 200, R"({"success":true})",
       "ok: [DELETE " + r + "/{role_id}][200] deleteCustomerVDIProfileRoleOK  &{Success:true}"},
  };
  checkAnswers(removed, [&] {
    return api().Customers.VdiRoles->DeleteCustomerVDIProfileRole(nullptr, nullptr);
  });
  // A missing and a null "result" both leave Result without a value, so a caller cannot tell them
  // apart.
  for (const char* body : {"{}", R"({"result":null})"}) {
    SCOPED_TRACE(body);
    // The canned answer has to be in place before the call that receives it, once for each pass of
    // the loop.
    answer(openapi_test::json(200, body));
    auto got = api().Customers.VdiRoles->ListCustomerVDIProfileRoles(nullptr, nullptr);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_FALSE((*got)->GetPayload()->Result.has_value());
  }
  const AnswerCase one[] = {
      {"a role", 200, R"({"name":"ops","role_id":"r1"})",
       "ok: [GET " + r + "/{role_id}][200] getCustomerVDIProfileRoleOK  &{Name:ops ..."},
  };
  checkAnswers(
      one, [&] { return api().Customers.VdiRoles->GetCustomerVDIProfileRole(nullptr, nullptr); });
}

}  // namespace
}  // namespace area_test::vdi_roles_area
