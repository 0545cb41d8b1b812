// Password login: switching is a POST without body or query, and the status model tells an
// absent flag or time stamp from false and 0.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/admin/disable_password_login_parameters.h"
#include "swagger/generated/client/admin/disable_password_login_responses.h"
#include "swagger/generated/client/admin/enable_password_login_parameters.h"
#include "swagger/generated/client/admin/enable_password_login_responses.h"
#include "swagger/generated/client/admin/get_password_login_status_parameters.h"
#include "swagger/generated/client/admin/get_password_login_status_responses.h"
#include "swagger/generated/client/admin/password_login_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_password_login_password_login_status_struct.h"

namespace area_test::password_login_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;
using Status = models::TessmarStructsDrelmDataclassesPasswordLoginPasswordLoginStatusStruct;

using AreaPasswordLogin = AreaClientTest;

// Both switches are expected as bare POST requests: the state wanted is carried by the path alone,
// enable or disable.
TEST_F(AreaPasswordLogin, Requests) {
  expectRequests({
      {"enable",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.PasswordLogin->EnablePasswordLogin(nullptr, nullptr));
       },
       "POST", "/api/1/admin/password-login/enable"},
      {"disable with an empty field mask, still sent",
       [](client::CloudAPI& a) {
         // A mask set to an empty text differs from one never set. The last "" in this row expects
         // it to be sent, while the enable row gives no such value.
         return outcome(a.Admin.PasswordLogin->DisablePasswordLogin(
             ad::NewDisablePasswordLoginParams().WithXFields(""), nullptr));
       },
       "POST", "/api/1/admin/password-login/disable", "", ""},
      {"status",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.PasswordLogin->GetPasswordLoginStatus(
             ad::NewGetPasswordLoginStatusParams().WithXFields("enabled"), nullptr));
       },
       "GET", "/api/1/admin/password-login/status", "", "enabled"},
  });
}

TEST_F(AreaPasswordLogin, Answers) {
  // An empty object decodes without error and leaves both fields unset, printed as <nil>. The time
  // stamp must be a whole number, so 1.5 fails the decoding and is not rounded. In the error texts
  // the body follows the status line: "{}" for the 404, nothing for the 204.
  const AnswerCase status[] = {
      {"empty object", 200, "{}",
       "ok: [GET /admin/password-login/status][200] getPasswordLoginStatusOK  &{Enabled:<nil> "
       "UpdatedAt:<nil>}"},
      {"a time stamp with a fraction", 200, R"({"enabled":true,"updatedAt":1.5})", "json: ..."},
      {"204 is no success", 204, "", "unexpected response: 204 No Content:  (status 204): {}"},
      {"404", 404, "{}", "unexpected response: 404 Not Found: {} (status 404): {}"},
  };
  checkAnswers(status,
               [] { return api().Admin.PasswordLogin->GetPasswordLoginStatus(nullptr, nullptr); });
  const AnswerCase switched[] = {
      {"enabled", 200, R"({"success":true})",
       "ok: [POST /admin/password-login/enable][200] enablePasswordLoginOK  &{Success:true}"},
      {"204 is no success", 204, "", "unexpected response: 204 No Content:  (status 204): {}"},
  };
  checkAnswers(switched,
               [] { return api().Admin.PasswordLogin->EnablePasswordLogin(nullptr, nullptr); });
  // An empty 200 body counts as a successful call, yet its payload says Success:false. A caller
  // has to keep the two apart: the result tells whether the call worked, the flag only what the
  // body said.
  const AnswerCase disabled[] = {
      {"disabled", 200, "",
       "ok: [POST /admin/password-login/disable][200] disablePasswordLoginOK  &{Success:false}"},
  };
  checkAnswers(disabled,
               [] { return api().Admin.PasswordLogin->DisablePasswordLogin(nullptr, nullptr); });

  // Decoding accepts the missing fields; it takes a separate validation to report them, and it
  // lists both instead of stopping at the first.
  EXPECT_EQ(validation(decoded<Status>("{}")),
            failureList({required("enabled"), required("updatedAt")}));
  // False and 0 are values that are present, so they satisfy the required check that the empty
  // object fails.
  EXPECT_EQ(validation(decoded<Status>(R"({"enabled":false,"updatedAt":0})")), "ok");
  // Unset fields are written as null, so the absence remains visible in the JSON and is not turned
  // into false or 0.
  EXPECT_EQ(marshalled(Status{}), R"({"enabled":null,"updatedAt":null})");
}

}  // namespace
}  // namespace area_test::password_login_area
