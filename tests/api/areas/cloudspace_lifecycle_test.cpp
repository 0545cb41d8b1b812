// Enable, disable, restore and local domain: the reason's empty-text default that is never sent,
// a required local domain that is still left out when empty, and answers other than 200.
#include <gtest/gtest.h>

#include "request_table.h"
#include "swagger/generated/client/customers/cloudspace_lifecycle_service.h"
#include "swagger/generated/client/customers/disable_cloudspace_parameters.h"
#include "swagger/generated/client/customers/disable_cloudspace_responses.h"
#include "swagger/generated/client/customers/enable_cloudspace_parameters.h"
#include "swagger/generated/client/customers/enable_cloudspace_responses.h"
#include "swagger/generated/client/customers/restore_cloudspace_parameters.h"
#include "swagger/generated/client/customers/restore_cloudspace_responses.h"
#include "swagger/generated/client/customers/update_cloudspace_localdomain_parameters.h"
#include "swagger/generated/client/customers/update_cloudspace_localdomain_responses.h"

namespace area_test {
namespace {

namespace cu = client::customers;

// The query is expected only where a text with at least one character was given. Several rows turn
// on when SetDefaults or WithDefaults runs: for operations with a reason it clears everything else
// in the record, so it has to come before the identifiers are set.
const RequestCase kLifecycleRequests[] = {
    {"enable with the identifiers alone",
     [](client::CloudAPI& api) {
       auto p = cu::NewEnableCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       return outcome(api.Customers.CloudspaceLifecycle->EnableCloudspace(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/enable"},
    {"enable after SetDefaults: the empty reason stays home",
     [](client::CloudAPI& api) {
       // The reason is set to "x" first so that the default has something to replace. Without it,
       // the check below could not show that the call really assigns the reason.
       auto p = cu::NewEnableCloudspaceParams().WithReason("x");
       p.SetDefaults();
       // The default is a present but empty text, not an absent one. It is checked here because
       // the request cannot show it: both cases send no reason.
       EXPECT_EQ(p.Reason, std::optional<std::string>(""));
       // The identifiers are set after the defaults, because that call would have emptied them.
       p.SetCustomerID("c1");
       p.SetCloudspaceID("cs1");
       return outcome(api.Customers.CloudspaceLifecycle->EnableCloudspace(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/enable"},
    {"defaults after the identifiers empty them",
     [](client::CloudAPI& api) {
       // This is the wrong order shown on purpose. WithDefaults comes last and wipes both
       // identifiers and X-Fields, so the path has two empty segments,
       // "/customers//cloudspaces//disable", and the request is sent all the same. Nothing on the
       // client side stops it.
       auto p = cu::NewDisableCloudspaceParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithXFields("a")
                    .WithDefaults();
       return outcome(api.Customers.CloudspaceLifecycle->DisableCloudspace(p, nullptr));
     },
     "POST", "/api/1/customers//cloudspaces//disable"},
    {"disable with a reason to escape",
     [](client::CloudAPI& api) {
       // The ampersand must be escaped, or it would end the value and start a new key: "unpaid &
       // late" becomes unpaid+%26+late.
       auto p =
           cu::NewDisableCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithReason(
               "unpaid & late");
       return outcome(api.Customers.CloudspaceLifecycle->DisableCloudspace(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/disable?reason=unpaid+%26+late"},
    {"restore with one blank as reason, and an empty X-Fields",
     [](client::CloudAPI& api) {
       // One blank is not an empty text, so the reason is sent, as a plus sign. Nothing is trimmed
       // before the test for emptiness.
       auto p = cu::NewRestoreCloudspaceParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithReason(" ")
                    .WithXFields("");
       return outcome(api.Customers.CloudspaceLifecycle->RestoreCloudspace(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/restore?reason=+", "", ""},
    {"restore with an empty reason",
     [](client::CloudAPI& api) {
       // An explicitly empty reason sends the same request as no reason at all, so an empty one
       // cannot be passed to the server.
       auto p =
           cu::NewRestoreCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithReason(
               "");
       return outcome(api.Customers.CloudspaceLifecycle->RestoreCloudspace(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/restore"},
    {"local domain",
     [](client::CloudAPI& api) {
       auto p = cu::NewUpdateCloudspaceLocaldomainParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithLocalDomain("lan.example");
       p.SetDefaults();  // nothing declared: the record stays
       return outcome(api.Customers.CloudspaceLifecycle->UpdateCloudspaceLocaldomain(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/local-domain?local_domain=lan.example"},
    {"empty local domain is left out, and the call still goes",
     [](client::CloudAPI& api) {
       // The local domain is never set and the key is simply missing; the call returns no local
       // error, so a refusal has to come from the server.
       auto p =
           cu::NewUpdateCloudspaceLocaldomainParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       return outcome(api.Customers.CloudspaceLifecycle->UpdateCloudspaceLocaldomain(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/local-domain"},
};

using CloudspaceLifecycle = RequestTable;

TEST_F(CloudspaceLifecycle, Requests) { check(kLifecycleRequests); }

TEST_F(CloudspaceLifecycle, Answers) {
  // The path appears as its template, so the same text is expected whatever identifiers are sent.
  const std::string head =
      "ok: [POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/enable][200] "
      "enableCloudspaceOK  ";
  // Only 200 is taken as a success. A 201 with a well-formed body and an empty 204 are both
  // errors, and the body is quoted in their texts. With 200, an empty body still succeeds but
  // reads as Success:false, and the text "yes" is not converted to a boolean.
  const AnswerCase cases[] = {
      {"success", 200, R"({"success":true})", head + "&{Success:true}"},
      {"empty body", 200, "", head + "&{Success:false}"},
      {"body of the wrong type", 200, R"({"success":"yes"})", "json: ..."},
      {"201 is not a success", 201, "{}", "unexpected response: 201 Created: {} (status 201): {}"},
      {"204 is not a success", 204, "", "unexpected response: 204 No Content:  (status 204): {}"},
      {"404", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  auto p = cu::NewEnableCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  checkAnswers(cases,
               [&] { return api().Customers.CloudspaceLifecycle->EnableCloudspace(p, nullptr); });

  // The other three name their own method, path and response.
  answer(openapi_test::json(200, "{}"));
  // The answer set just above serves this call and the two after it. The parameters carry no
  // identifiers, which does no harm here, as the checks look only at the text of the response.
  auto d = api().Customers.CloudspaceLifecycle->DisableCloudspace(cu::NewDisableCloudspaceParams(),
                                                                  nullptr);
  ASSERT_TRUE(d) << d.error().text();
  // Error() is called on a successful response: it gives the descriptive text of the answer and
  // does not mean that the call failed. The empty object reads as Success:false.
  EXPECT_EQ((*d)->Error(),
            "[POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/disable][200] "
            "disableCloudspaceOK  &{Success:false}");
  auto r = api().Customers.CloudspaceLifecycle->RestoreCloudspace(cu::NewRestoreCloudspaceParams(),
                                                                  nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Restoring is a PUT, where enabling and disabling are POST, so this text also guards against a
  // method copied from its neighbours.
  EXPECT_EQ((*r)->Error(),
            "[PUT /customers/{customer_id}/cloudspaces/{cloudspace_id}/restore][200] "
            "restoreCloudspaceOK  &{Success:false}");
  auto l = api().Customers.CloudspaceLifecycle->UpdateCloudspaceLocaldomain(
      cu::NewUpdateCloudspaceLocaldomainParams(), nullptr);
  ASSERT_TRUE(l) << l.error().text();
  EXPECT_EQ((*l)->Error(),
            "[PUT /customers/{customer_id}/cloudspaces/{cloudspace_id}/local-domain][200] "
            "updateCloudspaceLocaldomainOK  "
            "&{Success:false}");
}

}  // namespace
}  // namespace area_test
