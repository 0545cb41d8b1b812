// Service accounts: the role carried in the query (and left out when empty) with no body, the
// JWT answer that is never read and never dumped, the success record of the delete, and the
// presence rules of the account records with their usage list.
#include <gtest/gtest.h>

#include <memory>

#include "case_tables.h"
#include "debug_dump.h"
#include "request_table.h"
#include "swagger/generated/client/customers/add_role_to_service_account_parameters.h"
#include "swagger/generated/client/customers/add_role_to_service_account_responses.h"
#include "swagger/generated/client/customers/create_service_account_parameters.h"
#include "swagger/generated/client/customers/create_service_account_responses.h"
#include "swagger/generated/client/customers/delete_service_account_parameters.h"
#include "swagger/generated/client/customers/delete_service_account_responses.h"
#include "swagger/generated/client/customers/get_service_account_jwt_parameters.h"
#include "swagger/generated/client/customers/get_service_account_jwt_responses.h"
#include "swagger/generated/client/customers/get_service_account_parameters.h"
#include "swagger/generated/client/customers/get_service_account_responses.h"
#include "swagger/generated/client/customers/get_service_accounts_by_role_parameters.h"
#include "swagger/generated/client/customers/get_service_accounts_by_role_responses.h"
#include "swagger/generated/client/customers/list_service_accounts_parameters.h"
#include "swagger/generated/client/customers/list_service_accounts_responses.h"
#include "swagger/generated/client/customers/remove_role_from_service_account_parameters.h"
#include "swagger/generated/client/customers/remove_role_from_service_account_responses.h"
#include "swagger/generated/client/customers/service_accounts_service.h"
#include "swagger/generated/client/customers/update_service_account_parameters.h"
#include "swagger/generated/client/customers/update_service_account_responses.h"
#include "swagger/generated/models/service_account_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_service_account_service_account_create_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_service_account_service_account_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_service_account_service_account_update_struct.h"

namespace area_test::service_accounts_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;
using Account = models::TessmarStructsDrelmDataclassesServiceAccountServiceAccountStruct;
using CreateBody = models::TessmarStructsDrelmDataclassesServiceAccountServiceAccountCreateStruct;
using UpdateBody = models::TessmarStructsDrelmDataclassesServiceAccountServiceAccountUpdateStruct;

using AreaServiceAccounts = AreaClientTest;

// A service-account token as the platform issues them.
constexpr TokenFixture kAccountJWT{"eyJhbGciOiJSUzI1NiIsImtpZCI6InNhLTIwMjYifQ",
                                   "eyJzdWIiOiJzYS1kZXBsb3kiLCJjdXN0b21lciI6ImMtNyJ9",
                                   "Qm9ndXNTaWduYXR1cmVGb3JUZXN0c09ubHlfX19fX19f"};

// Sets both path parameters on the caller's object and returns that same object, so a request row
// can pass it straight into the call. The non-const reference does not bind to a temporary, which
// is why the rows using it first store their parameters in a named p.
template <class P>
P& account(P& p) {
  p.SetCustomerID("c");
  // The space is deliberate: it has to come out percent-encoded, so the expected paths of rows
  // built through this helper hold "sa%201".
  p.SetServiceAccountID("sa 1");
  return p;
}

// A row gives its title, the call, the HTTP method and the path with its query, then the body and
// the X-Fields value. A row that stops after the path leaves the last two at their defaults. Key
// order and encoding count, since the expected text is spelled out in full.
TEST_F(AreaServiceAccounts, Requests) {
  expectRequests({
      {"grant a role: in the query, no body",
       [](client::CloudAPI& a) {
         // An ampersand left as it is would split the query into role_id=r and a second key "1".
         // The row therefore expects "r&1" to arrive as role_id=r%261. It also sets X-Fields to
         // "id", matched by the last column.
         auto p = cu::NewAddRoleToServiceAccountParams().WithRoleID("r&1").WithXFields("id");
         return outcome(a.Customers.ServiceAccounts->AddRoleToServiceAccount(account(p), nullptr));
       },
       "POST",
       "/api/1/customers/c/service-accounts/sa%201"
       "/roles?role_id=r%261",
       "", "id"},
      {"grant an empty role: no role_id at all",
       [](client::CloudAPI& a) {
         // An empty role is set explicitly here, and the expected path still ends at /roles, with
         // neither a bare "role_id=" nor a dangling question mark.
         auto p = cu::NewAddRoleToServiceAccountParams().WithRoleID("");
         return outcome(a.Customers.ServiceAccounts->AddRoleToServiceAccount(account(p), nullptr));
       },
       "POST",
       "/api/1/customers/c/service-accounts/sa%201"
       "/roles"},
      {"withdraw a role",
       [](client::CloudAPI& a) {
         // DELETE carries the role the same way as the grant, in the query; the row has no body
         // column.
         auto p = cu::NewRemoveRoleFromServiceAccountParams().WithRoleID("r");
         return outcome(
             a.Customers.ServiceAccounts->RemoveRoleFromServiceAccount(account(p), nullptr));
       },
       "DELETE",
       "/api/1/customers/c/service-accounts/sa%201"
       "/roles?role_id=r"},
      {"withdraw an empty role",
       [](client::CloudAPI& a) {
         // WithRoleID is not called at all in this row. Together with the grant row that passes
         // "", it pins that an unset and an empty role both leave the query out.
         auto p = cu::NewRemoveRoleFromServiceAccountParams();
         return outcome(
             a.Customers.ServiceAccounts->RemoveRoleFromServiceAccount(account(p), nullptr));
       },
       "DELETE",
       "/api/1/customers/c/service-accounts/sa%201"
       "/roles"},
      {"the token: never X-Fields",
       [](client::CloudAPI& a) {
         // Nothing but the two path parameters is set, and the row ends at the path, so no
         // X-Fields value is expected with it.
         auto p = cu::NewGetServiceAccountJWTParams();
         return outcome(a.Customers.ServiceAccounts->GetServiceAccountJWT(account(p), nullptr));
       },
       "GET",
       "/api/1/customers/c/service-accounts/sa%201"
       "/jwt"},
      {"create without a payload",
       [](client::CloudAPI& a) {
         // The create path holds no account id, so the customer is set directly instead of through
         // account(). With no payload the row expects no body, not "null" or "{}".
         return outcome(a.Customers.ServiceAccounts->CreateServiceAccount(
             cu::NewCreateServiceAccountParams().WithCustomerID("c"), nullptr));
       },
       "POST", "/api/1/customers/c/service-accounts"},
      {"create: an unset name goes as null",
       [](client::CloudAPI& a) {
         // Name is left unset on purpose: the key must still be sent, as null. The role list is
         // assigned an empty vector, so it goes as [] and not as null. The newline after the
         // closing brace is part of the expected body.
         auto body = std::make_shared<CreateBody>();
         body->RoleIds = std::vector<std::string>{};
         return outcome(a.Customers.ServiceAccounts->CreateServiceAccount(
             cu::NewCreateServiceAccountParams().WithCustomerID("c").WithPayload(body), nullptr));
       },
       "POST", "/api/1/customers/c/service-accounts", "{\"name\":null,\"role_ids\":[]}\n"},
      {"update",
       [](client::CloudAPI& a) {
         // With both members set, the body keeps name before role_ids and the roles in the order
         // given, r1 then r2, again closed by a newline.
         auto body = std::make_shared<UpdateBody>();
         body->Name = "deploy";
         body->RoleIds = std::vector<std::string>{"r1", "r2"};
         auto p = cu::NewUpdateServiceAccountParams().WithPayload(body);
         return outcome(a.Customers.ServiceAccounts->UpdateServiceAccount(account(p), nullptr));
       },
       "PUT", "/api/1/customers/c/service-accounts/sa%201",
       "{\"name\":\"deploy\",\"role_ids\":[\"r1\",\"r2\"]}\n"},
      {"update without a payload",
       [](client::CloudAPI& a) {
         // A PUT without a payload is still sent to the account's path; the row only drops the
         // body.
         auto p = cu::NewUpdateServiceAccountParams();
         return outcome(a.Customers.ServiceAccounts->UpdateServiceAccount(account(p), nullptr));
       },
       "PUT", "/api/1/customers/c/service-accounts/sa%201"},
      {"delete",
       [](client::CloudAPI& a) {
         // The path is the same as for the update, so the method alone tells the two requests
         // apart.
         auto p = cu::NewDeleteServiceAccountParams();
         return outcome(a.Customers.ServiceAccounts->DeleteServiceAccount(account(p), nullptr));
       },
       "DELETE", "/api/1/customers/c/service-accounts/sa%201"},
      {"by role",
       [](client::CloudAPI& a) {
         // Here the role is a path segment, /roles/r/, unlike in the grant and withdraw rows,
         // where it is a query value. No account id is involved, so account() is not used.
         return outcome(a.Customers.ServiceAccounts->GetServiceAccountsByRole(
             cu::NewGetServiceAccountsByRoleParams().WithCustomerID("c").WithRoleID("r"), nullptr));
       },
       "GET", "/api/1/customers/c/roles/r/service-accounts"},
      {"list",
       [](client::CloudAPI& a) {
         // The empty body column in this row is a placeholder, needed to reach the X-Fields column
         // behind it.
         return outcome(a.Customers.ServiceAccounts->ListServiceAccounts(
             cu::NewListServiceAccountsParams().WithCustomerID("c").WithXFields("result"),
             nullptr));
       },
       "GET", "/api/1/customers/c/service-accounts", "", "result"},
  });
}

// Each table pairs a status and a raw body with the text the call must end in: "ok: " and the
// printed answer on success, the error text otherwise. The parameters are null throughout, because
// only the handling of the answer is compared here.
TEST_F(AreaServiceAccounts, Answers) {
  // One space ends this text, while the delete text below ends in two before its record. The token
  // answer prints no payload, so the spacing has to stay as it is.
  const std::string jwtText =
      "[GET /customers/{customer_id}/service-accounts/{service_account_id}/jwt][200] "
      "getServiceAccountJWTOK ";
  // The first two rows expect the same text for a quoted token and for the broken JSON "not json
  // {". That holds only if a 200 body is not decoded. The 403 row shows that a failing status
  // still quotes its body in the error.
  const AnswerCase tokens[] = {
      {"the token is never read", 200, kAccountJWT.quoted(), "ok: " + jwtText},
      {"whatever the body holds", 200, "not json {", "ok: " + jwtText},
      {"forbidden", 403, "{}", "unexpected response: 403 Forbidden: {} (status 403): {}"},
  };
  checkAnswers(tokens, [] {
    return api().Customers.ServiceAccounts->GetServiceAccountJWT(nullptr, nullptr);
  });

  const std::string del =
      "[DELETE /customers/{customer_id}/service-accounts/{service_account_id}][200] "
      "deleteServiceAccountOK  ";
  // With {"success":true} the printed record ends in Success:true. An empty 200 body is no error
  // and leaves the flag at false, so a caller cannot tell it from an explicit false. A text in
  // place of the flag fails the decoding.
  const AnswerCase deleted[] = {
      {"deleted", 200, R"({"success":true})", "ok: " + del + "&{Success:true}"},
      {"an empty body leaves the flag false", 200, "", "ok: " + del + "&{Success:false}"},
      {"a text flag", 200, R"({"success":"yes"})", "json: cannot unmarshal string..."},
  };
  checkAnswers(deleted, [] {
    return api().Customers.ServiceAccounts->DeleteServiceAccount(nullptr, nullptr);
  });

  // The 404 row shows which part of the error is the body: "no such account" follows the status
  // text, while the final {} stays the same. The account row stops at 0x, since an address printed
  // after it would differ between runs. A creation time of 1.5 is refused because the field takes
  // whole numbers.
  const AnswerCase one[] = {
      {"not found", 404, "no such account",
       "unexpected response: 404 Not Found: no such account (status 404): {}"},
      {"an account", 200, R"({"id":"sa-1","created_at":1700000000,"in_use_by":[]})",
       "ok: [GET /customers/{customer_id}/service-accounts/{service_account_id}][200] "
       "getServiceAccountOK  "
       "&{CreatedAt:0x..."},
      {"a fractional creation time", 200, R"({"created_at":1.5})", "json: ..."},
  };
  checkAnswers(one,
               [] { return api().Customers.ServiceAccounts->GetServiceAccount(nullptr, nullptr); });
}

// The token must be missing from two places: the printed answer and the dump of the traffic.
TEST_F(AreaServiceAccounts, TheAccountJWTStaysOutOfTheDebugDump) {
  DumpingClient dumping;
  // The answer has to be in place before the call below is made.
  answer(openapi_test::json(200, kAccountJWT.quoted()));
  auto p = cu::NewGetServiceAccountJWTParams();
  auto r = dumping.api().Customers.ServiceAccounts->GetServiceAccountJWT(account(p), nullptr);
  // An assertion, not an expectation: the next line dereferences the result, which a failed call
  // would not hold.
  ASSERT_TRUE(r) << r.error().text();
  kAccountJWT.expectAbsentFrom((*r)->Error());
  // Guards the check after it. An empty dump would also lack the token, so the test first proves
  // that this very request was recorded.
  ASSERT_NE(dumping.dump().find("/jwt"), std::string::npos) << dumping.dump();
  kAccountJWT.expectAbsentFrom(dumping.dump());
}

// Required means present, not filled: 0, "" and [] pass, while a missing key fails.
TEST(AreaServiceAccountModels, Presence) {
  // A fragment without braces and without in_use_by, so that each case can add its own usage list.
  // It ends without a comma, so what is appended starts with one.
  const std::string full = R"("created_at":0,"customer_id":"c","id":"sa","name":"","role_ids":[],)"
                           R"("technical_organization":"t","user_organization":"u")";
  // The empty resource_type is deliberate: an entry with an empty kind still passes.
  const std::string usageOK = R"({"resource_id":"vm-1","resource_type":""})";
  struct Case {
    const char* name;
    std::string json;
    std::string validation;
  };
  // Failures are listed in key order, and a missing in_use_by does not stop the checks of name,
  // role_ids and user_organization. Null usage entries are skipped. Of two entries without
  // resource_id only the first is reported, as a list nested inside the account's own list.
  const Case cases[] = {
      {"an empty usage list", "{" + full + R"(,"in_use_by":[]})", "ok"},
      {"usage of any kind", "{" + full + R"(,"in_use_by":[null,)" + usageOK + "]}", "ok"},
      {"no usage list: the keys after it are still checked",
       R"({"created_at":0,"customer_id":"c","id":"sa","technical_organization":"t"})",
       failureList({required("in_use_by"), required("name"), required("role_ids"),
                    required("user_organization")})},
      {"two entries without an identifier: only the first",
       "{" + full + R"(,"in_use_by":[{"resource_type":"vm"},{"resource_type":"disk"}]})",
       failureList({failureList({required("resource_id")})})},
      {"nothing at all", "{}",
       failureList({required("created_at"), required("customer_id"), required("id"),
                    required("in_use_by"), required("name"), required("role_ids"),
                    required("technical_organization"), required("user_organization")})},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since every row shares the one comparison below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validation(decoded<Account>(c.json)), c.validation);
  }
  // An account built in code writes all eight keys as null; none is dropped for being unset.
  EXPECT_EQ(
      marshalled(Account{}),
      R"({"created_at":null,"customer_id":null,"id":null,"in_use_by":null,"name":null,"role_ids":null,)"
      R"("technical_organization":null,"user_organization":null})");

  // An empty role list satisfies the requirement, while the update below fails for leaving the key
  // out.
  EXPECT_EQ(validation(decoded<CreateBody>(R"({"name":"n","role_ids":[]})")), "ok");
  EXPECT_EQ(validation(decoded<UpdateBody>(R"({"name":"n"})")),
            failureList({required("role_ids")}));

  // The outer result is not required, unlike the role list above: null passes, and an empty struct
  // writes it back as null.
  EXPECT_EQ(validation(decoded<models::ServiceAccountStructs>(R"({"result":null})")), "ok");
  EXPECT_EQ(marshalled(models::ServiceAccountStructs{}), R"({"result":null})");
  // Three rows: a complete account, a null, and an account lacking only its id. The empty texts in
  // the last one are valid, so id is its single failure.
  auto list = decoded<models::ServiceAccountStructs>(
      R"({"result":[{)" + full + R"(,"in_use_by":[]},null,{)" +
      R"("created_at":1,"customer_id":"c","in_use_by":[],"name":"",)" +
      R"("role_ids":[],"technical_organization":"","user_organization":""}]})");
  // The outer list belongs to the page and the inner one to the failing account. The null row adds
  // nothing.
  EXPECT_EQ(validation(list), failureList({failureList({required("id")})}));
}

}  // namespace
}  // namespace area_test::service_accounts_area
