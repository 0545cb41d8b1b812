// Roles and their grants: the permissions object present in every role body, the grant body
// without a false flag, the three listings' paths, answers never read, and the resource kinds.
#include <gtest/gtest.h>

#include <memory>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_role_parameters.h"
#include "swagger/generated/client/customers/create_role_responses.h"
#include "swagger/generated/client/customers/customer_roles_service.h"
#include "swagger/generated/client/customers/delete_role_parameters.h"
#include "swagger/generated/client/customers/delete_role_responses.h"
#include "swagger/generated/client/customers/get_role_parameters.h"
#include "swagger/generated/client/customers/get_role_responses.h"
#include "swagger/generated/client/customers/list_full_roles_parameters.h"
#include "swagger/generated/client/customers/list_full_roles_responses.h"
#include "swagger/generated/client/customers/list_role_grants_parameters.h"
#include "swagger/generated/client/customers/list_role_grants_responses.h"
#include "swagger/generated/client/customers/list_roles_on_customer_parameters.h"
#include "swagger/generated/client/customers/list_roles_on_customer_responses.h"
#include "swagger/generated/client/customers/list_roles_parameters.h"
#include "swagger/generated/client/customers/list_roles_responses.h"
#include "swagger/generated/client/customers/update_role_grants_parameters.h"
#include "swagger/generated/client/customers/update_role_grants_responses.h"
#include "swagger/generated/client/customers/update_role_parameters.h"
#include "swagger/generated/client/customers/update_role_responses.h"
#include "swagger/generated/models/customer_role_create.h"
#include "swagger/generated/models/customer_role_full.h"
#include "swagger/generated/models/customer_role_full_list.h"
#include "swagger/generated/models/customer_role_resource.h"
#include "swagger/generated/models/customer_role_resource_grant.h"
#include "swagger/generated/models/customer_role_resources.h"

namespace area_test::customer_roles_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaCustomerRoles = AreaClientTest;

// Body shared by the create and update rows. Create and Read are the two flags a caller chooses;
// the remaining permission flags keep the model's defaults, which the expected bodies show as
// absent. The default name "" is dropped from the JSON too, so role(false, true) is sent as
// {"permissions":{"read":true}}.
std::shared_ptr<models::CustomerRoleCreate> role(bool create, bool read, const char* name = "") {
  auto r = std::make_shared<models::CustomerRoleCreate>();
  r->Name = name;
  r->Permissions.Create = create;
  r->Permissions.Read = read;
  return r;
}

// A row gives a title, a lambda making one call, the HTTP method and the path with its query. The
// body text and the X-Fields value may follow. A row without a body that wants to state X-Fields
// has to put "" in the body column first, as "read one" does. The lambda returns through
// outcome(), so calls with different response types fit in one table.
TEST_F(AreaCustomerRoles, Requests) {
  expectRequests({
      {"create: an empty role still names its permissions",
       [](client::CloudAPI& a) {
         // Permissions is a plain member of the role, not a pointer, so it exists even when no
         // flag is set and is written as {}. The name, being empty, is left out. The newline at
         // the end of the expected text belongs to the body that is sent.
         return outcome(a.Customers.CustomerRoles->CreateRole(
             cu::NewCreateRoleParams().WithCustomerID("c").WithPayload(role(false, false)),
             nullptr));
       },
       "POST", "/api/1/customers/c/roles", "{\"permissions\":{}}\n"},
      {"create: only the flags that are set, in their order",
       [](client::CloudAPI& a) {
         // Both flags are set, so this row pins their order inside permissions, create before
         // read. The field mask "role_id" shows up neither in the path nor in the body; it is
         // matched by the row's last column.
         return outcome(a.Customers.CustomerRoles->CreateRole(
             cu::NewCreateRoleParams().WithCustomerID("c").WithXFields("role_id").WithPayload(
                 role(true, true, "ops")),
             nullptr));
       },
       "POST", "/api/1/customers/c/roles",
       "{\"name\":\"ops\",\"permissions\":{\"create\":true,\"read\":true}}\n", "role_id"},
      {"create without a body",
       [](client::CloudAPI& a) {
         // With nullptr for the whole record the call still goes out. The customer identifier is
         // then empty and its place in the path stays, giving the double slash in
         // /customers//roles. No body is expected, unlike the first row, where a role without any
         // values is still a body.
         return outcome(a.Customers.CustomerRoles->CreateRole(nullptr, nullptr));
       },
       "POST", "/api/1/customers//roles"},
      {"update",
       [](client::CloudAPI& a) {
         // The space in "r 1" has to be escaped as %20 in the path. Update takes the same
         // CustomerRoleCreate model as create, so the create flag that is false here is left out
         // in the same way.
         return outcome(a.Customers.CustomerRoles->UpdateRole(
             cu::NewUpdateRoleParams().WithCustomerID("c").WithRoleID("r 1").WithPayload(
                 role(false, true)),
             nullptr));
       },
       "PUT", "/api/1/customers/c/roles/r%201", "{\"permissions\":{\"read\":true}}\n"},
      {"update without a body",
       [](client::CloudAPI& a) {
         // A record without a payload differs from no record at all: the identifiers still reach
         // the path, and just the body is missing.
         return outcome(a.Customers.CustomerRoles->UpdateRole(
             cu::NewUpdateRoleParams().WithCustomerID("c").WithRoleID("r"), nullptr));
       },
       "PUT", "/api/1/customers/c/roles/r"},
      {"delete",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.CustomerRoles->DeleteRole(
             cu::NewDeleteRoleParams().WithCustomerID("c").WithRoleID("r"), nullptr));
       },
       "DELETE", "/api/1/customers/c/roles/r"},
      {"read one",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.CustomerRoles->GetRole(
             cu::NewGetRoleParams().WithCustomerID("c").WithRoleID("r").WithXFields("name"),
             nullptr));
       },
       "GET", "/api/1/customers/c/roles/r", "", "name"},
      {"short list",
       [](client::CloudAPI& a) {
         // The three listings take alike parameters and differ in the last path segment: roles,
         // full-roles and granted-roles. This one shares its path with CreateRole, so GET against
         // POST is what tells the two apart.
         return outcome(a.Customers.CustomerRoles->ListRoles(
             cu::NewListRolesParams().WithCustomerID("c"), nullptr));
       },
       "GET", "/api/1/customers/c/roles"},
      {"full list",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.CustomerRoles->ListFullRoles(
             cu::NewListFullRolesParams().WithCustomerID("c"), nullptr));
       },
       "GET", "/api/1/customers/c/full-roles"},
      {"granted on the customer",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.CustomerRoles->ListRolesOnCustomer(
             cu::NewListRolesOnCustomerParams().WithCustomerID("c"), nullptr));
       },
       "GET", "/api/1/customers/c/granted-roles"},
      {"grants",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.CustomerRoles->ListRoleGrants(
             cu::NewListRoleGrantsParams().WithCustomerID("c").WithRoleID("r").WithXFields(
                 "result"),
             nullptr));
       },
       "GET", "/api/1/customers/c/roles/r/grants", "", "result"},
      {"a grant withdrawn: the false flag is left out",
       [](client::CloudAPI& a) {
         // GrantAction is not touched and keeps its default of false. An unset flag and a false
         // one give the same JSON, so a withdrawal is a body with no grant_action key. Writing the
         // key out as false would change what is sent and break this row.
         auto g = std::make_shared<models::CustomerRoleResourceGrant>();
         g->ResourceID = "cs-1";
         g->ResourceType = "cloudspace";
         return outcome(a.Customers.CustomerRoles->UpdateRoleGrants(
             cu::NewUpdateRoleGrantsParams().WithCustomerID("c").WithRoleID("r").WithPayload(g),
             nullptr));
       },
       "PUT", "/api/1/customers/c/roles/r/grants",
       "{\"resource_id\":\"cs-1\",\"resource_type\":\"cloudspace\"}\n"},
      {"an empty grant, not validated before it goes",
       [](client::CloudAPI& a) {
         // The kind "machine" is one that validation() refuses in the ResourceKinds test, and yet
         // the request is sent with it. A caller who wants the check has to run it before the
         // call. ResourceID was not set and is therefore missing from the body.
         auto g = std::make_shared<models::CustomerRoleResourceGrant>();
         g->GrantAction = true;
         g->ResourceType = "machine";
         return outcome(a.Customers.CustomerRoles->UpdateRoleGrants(
             cu::NewUpdateRoleGrantsParams().WithCustomerID("c").WithRoleID("r").WithPayload(g),
             nullptr));
       },
       "PUT", "/api/1/customers/c/roles/r/grants",
       "{\"grant_action\":true,\"resource_type\":\"machine\"}\n"},
      {"grants without a body",
       [](client::CloudAPI& a) {
         // Two identifiers are empty here, so the path has two double slashes, one for the
         // customer and one for the role.
         return outcome(a.Customers.CustomerRoles->UpdateRoleGrants(nullptr, nullptr));
       },
       "PUT", "/api/1/customers//roles//grants"},
  });
}

// Here the responses matter and not the requests, so the calls pass nullptr for their parameters.
// An expected text that ends in "..." gives just the beginning of the real one.
TEST_F(AreaCustomerRoles, Answers) {
  // One flag is given in the first answer and the other four print as false, because absent keys
  // keep their defaults. An empty body with status 200 is still a success and yields an empty
  // role. Status 201 is an error for this operation although it is in the 2xx range.
  const AnswerCase created[] = {
      {"the new role", 200, R"({"name":"ops","role_id":"r-1","permissions":{"read":true}})",
       "ok: [POST /customers/{customer_id}/roles][200] createRoleOK  &{Name:ops "
       "Permissions:{CustomerRoleRolePermissions:{Create:false "
       "Delete:false Execute:false Read:true Update:false}} RoleID:r-1}"},
      {"an empty body", 200, "",
       "ok: [POST /customers/{customer_id}/roles][200] createRoleOK  &{Name: ..."},
      {"a 201", 201, "{}", "unexpected response: 201 Created: {} (status 201): {}"},
  };
  checkAnswers(created, [] { return api().Customers.CustomerRoles->CreateRole(nullptr, nullptr); });

  // In the error text the body received comes before "(status 404)", while the {} after it stays
  // the same whatever that body was. The second row shows that status 200 is not enough: a list
  // where an object is expected fails the decoding, so the caller gets an error and not a role
  // with default permissions.
  const AnswerCase one[] = {
      {"not found", 404, R"({"message":"no such role"})",
       R"(unexpected response: 404 Not Found: {"message":"no such role"} (status 404): {})"},
      {"permissions as a list", 200, R"({"permissions":[]})", "json: cannot unmarshal array..."},
  };
  checkAnswers(one, [] { return api().Customers.CustomerRoles->GetRole(nullptr, nullptr); });
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [] { return api().Customers.CustomerRoles->GetRole(nullptr, nullptr); });

  // The success text of delete, update and grant update stops after "OK " with no payload behind
  // it. The blank at the end is part of the text being compared.
  expectStatuses({{200, Outcome::Success,
                   "[DELETE /customers/{customer_id}/roles/{role_id}][200] deleteRoleOK "}},
                 [] { return api().Customers.CustomerRoles->DeleteRole(nullptr, nullptr); });
  expectStatuses({{200, Outcome::Success,
                   "[PUT /customers/{customer_id}/roles/{role_id}][200] updateRoleOK "}},
                 [] { return api().Customers.CustomerRoles->UpdateRole(nullptr, nullptr); });
  expectStatuses(
      {{200, Outcome::Success,
        "[PUT /customers/{customer_id}/roles/{role_id}/grants][200] updateRoleGrantsOK "},
       {400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}},
      [] { return api().Customers.CustomerRoles->UpdateRoleGrants(nullptr, nullptr); });

  // The reader does not validate: a kind outside the list comes back as it was sent.
  answer(openapi_test::json(200, R"({"result":[{"resource_type":"machine"}]})"));
  // The answer has to be installed before this call, since the call consumes it.
  auto grants = api().Customers.CustomerRoles->ListRoleGrants(nullptr, nullptr);
  // An ASSERT and not an EXPECT, because the lines below dereference the result. On failure it
  // leaves the whole test, so the tables further down are not run either.
  ASSERT_TRUE(grants) << grants.error().text();
  EXPECT_EQ((*(*grants)->GetPayload()->Result)[0]->ResourceType, "machine");
  // The elements of Result are pointers and print as addresses, which differ from run to run, so
  // the comparison stops at "0x". The missing locations key prints as an empty list.
  EXPECT_TRUE(
      (*grants)->Error().starts_with("[GET /customers/{customer_id}/roles/{role_id}/grants][200] "
                                     "listRoleGrantsOK  &{Locations:[] Result:[0x"))
      << (*grants)->Error();

  // A missing result key and an explicit null end in the same printed text, Result:[], and neither
  // is an error.
  const AnswerCase full[] = {
      {"an empty object", 200, "{}",
       "ok: [GET /customers/{customer_id}/full-roles][200] listFullRolesOK  &{Result:[]}"},
      {"result null", 200, R"({"result":null})",
       "ok: [GET /customers/{customer_id}/full-roles][200] listFullRolesOK  &{Result:[]}"},
  };
  checkAnswers(full, [] { return api().Customers.CustomerRoles->ListFullRoles(nullptr, nullptr); });
  const AnswerCase shortForms[] = {
      {"the granted roles", 200, R"({"result":[]})",
       "ok: [GET /customers/{customer_id}/granted-roles][200] listRolesOnCustomerOK  "
       "&{Result:[..."},
  };
  checkAnswers(shortForms,
               [] { return api().Customers.CustomerRoles->ListRolesOnCustomer(nullptr, nullptr); });
}

// A null element keeps its place: three entries are sent, three are decoded, and the first is a
// null pointer, so code walking such a list must test each element before using it. Validation
// accepts the list all the same.
TEST(AreaCustomerRoleModels, RolesNeverFail) {
  auto list = decoded<models::CustomerRoleFullList>(
      R"({"result":[null,{"role_id":"r","iam_organization":"org","permissions":null},{"permissions":{"update":true}}]})");
  EXPECT_EQ(validation(list), "ok");
  ASSERT_TRUE(list.Result.has_value());
  // Guards the indexing below, where reading past the end would be undefined behaviour.
  ASSERT_EQ(list.Result->size(), 3u);
  EXPECT_EQ((*list.Result)[0], nullptr);
  // "permissions":null leaves the member at its defaults, so the flag can be read without a null
  // check.
  EXPECT_FALSE((*list.Result)[1]->Permissions.Update);
  EXPECT_TRUE((*list.Result)[2]->Permissions.Update);
  // A decoded role does not necessarily encode back to the text it came from: the null that was
  // read for permissions is written as {}.
  EXPECT_EQ(marshalled(*(*list.Result)[1]),
            R"({"iam_organization":"org","permissions":{},"role_id":"r"})");
  // A list that was not set is written as null; the key is neither dropped nor turned into [].
  EXPECT_EQ(marshalled(models::CustomerRoleFullList{}), R"({"result":null})");
}

// Resource and grant are separate models that must accept the same kinds and report the same
// message, so each kind is tried on both.
TEST(AreaCustomerRoleModels, ResourceKinds) {
  const std::string kinds =
      "resource_type in body should be one of [customer location cloudspace objectspace vm disk]";
  struct Case {
    const char* kind;
    bool passes;
  };
  // The match is exact: "VM" fails on its case and "vm " on its trailing blank, so nothing is
  // trimmed or folded. The empty text passes although it is not in the list, which means a kind
  // that was not filled in is not reported.
  const Case cases[] = {
      {"customer", true}, {"location", true}, {"cloudspace", true}, {"objectspace", true},
      {"vm", true},       {"disk", true},     {"", true},           {"VM", false},
      {"machine", false}, {"vm ", false},
  };
  for (const auto& c : cases) {
    // The expectations below sit on the same lines in each round, so a failure would not show
    // which kind caused it without this trace.
    SCOPED_TRACE(c.kind);
    const std::string want = c.passes ? "ok" : failureList({kinds});
    models::CustomerRoleResource resource;
    resource.ResourceType = c.kind;
    EXPECT_EQ(validation(resource), want);
    models::CustomerRoleResourceGrant grant;
    grant.ResourceType = c.kind;
    EXPECT_EQ(validation(grant), want);
  }
  // A fresh grant has nothing but default values, and these are all left out.
  EXPECT_EQ(marshalled(models::CustomerRoleResourceGrant{}), "{}");

  // A valid element, a null, then two bad kinds: only the first bad one is reported.
  auto resources = decoded<models::CustomerRoleResources>(
      R"({"locations":[null,{"location":"l"}],"result":[{"resource_type":"vm"},null,)"
      R"({"resource_type":"VM"},{"resource_type":"machine"}]})");
  // The failures are nested: the element's own list becomes one entry in the list of its holder.
  // Walking the input, "vm" passes, null is skipped, "VM" ends the check, and "machine" at index 3
  // adds nothing to the text.
  EXPECT_EQ(validation(resources), failureList({failureList({kinds})}));
  auto empty = decoded<models::CustomerRoleResources>("{}");
  EXPECT_EQ(validation(empty), "ok");
  // Both lists were absent from the input and come out as null, so the keys are present after a
  // round trip.
  EXPECT_EQ(marshalled(empty), R"({"locations":null,"result":null})");
}

}  // namespace
}  // namespace area_test::customer_roles_area
