// Licence subscriptions: one record read and written back, whose zero values are left out, and
// a webhook test whose body key is required but sent either way.
#include "billing_cases.h"
#include "swagger/generated/client/customers/get_license_subscription_parameters.h"
#include "swagger/generated/client/customers/get_license_subscription_responses.h"
#include "swagger/generated/client/customers/license_subscriptions_service.h"
#include "swagger/generated/client/customers/update_license_subscription_parameters.h"
#include "swagger/generated/client/customers/update_license_subscription_responses.h"
#include "swagger/generated/client/customers/webhook_test_parameters.h"
#include "swagger/generated/client/customers/webhook_test_responses.h"
#include "swagger/generated/models/microsoft_license_subscription.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_subscription_customer_subscription_webhook.h"

namespace area_test::billing {
namespace {

namespace cu = client::customers;
using Subscription = models::MicrosoftLicenseSubscription;
using Webhook = models::TessmarStructsDrelmDataclassesSubscriptionCustomerSubscriptionWebhook;

using LicenseSubscriptions = AreaClientTest;

TEST_F(LicenseSubscriptions, Requests) {
  checkRequests({
      {"read",
       [](client::CloudAPI& api) {
         // WithXFields("") sets the field to an empty text instead of leaving it unset. This row
         // alone spells out every column to the end, and its last one is empty as well.
         auto p = cu::NewGetLicenseSubscriptionParams().WithCustomerID("k1").WithXFields("");
         return outcome(api.Customers.LicenseSubscriptions->GetLicenseSubscription(p, nullptr));
       },
       "GET", "/api/1/customers/k1/subscriptions", "", 200, ""},
      {"mail off and no webhook: an empty object",
       [](client::CloudAPI& api) {
         // A new Subscription holds Email false and an empty Webhook. Both are zero values and are
         // dropped on writing, so the body is an object without keys, followed by the newline that
         // ends each written body here.
         auto p = cu::NewUpdateLicenseSubscriptionParams().WithCustomerID("k1").WithPayload(
             std::make_shared<Subscription>());
         return outcome(api.Customers.LicenseSubscriptions->UpdateLicenseSubscription(p, nullptr));
       },
       "PUT", "/api/1/customers/k1/subscriptions", "{}\n"},
      {"mail on with a webhook",
       [](client::CloudAPI& api) {
         auto body = std::make_shared<Subscription>();
         body->Email = true;
         body->Webhook = "https://hooks.example.test/a?b=1&c=<2>";
         auto p = cu::NewUpdateLicenseSubscriptionParams().WithCustomerID("k1").WithPayload(body);
         return outcome(api.Customers.LicenseSubscriptions->UpdateLicenseSubscription(p, nullptr));
       },
       "PUT", "/api/1/customers/k1/subscriptions",
       "{\"email\":true,\"webhook\":\"https://hooks.example.test/a?b=1&c=<2>\"}\n"},
      {"webhook test with the address unset: null",
       [](client::CloudAPI& api) {
         // Unlike the zero values of Subscription, an unset Webhook here keeps its key and is
         // written as null.
         auto p = cu::NewWebhookTestParams().WithCustomerID("k1").WithPayload(
             std::make_shared<Webhook>());
         return outcome(api.Customers.LicenseSubscriptions->WebhookTest(p, nullptr));
       },
       "PUT", "/api/1/customers/k1/subscriptions/webhook-test", "{\"webhook\":null}\n"},
      {"webhook test with an empty address",
       [](client::CloudAPI& api) {
         // An empty address that was set is a value of its own. It goes out as "" and not as null,
         // so set and unset stay apart on the wire.
         auto body = std::make_shared<Webhook>();
         body->Webhook = "";
         auto p = cu::NewWebhookTestParams().WithCustomerID("k1").WithPayload(body);
         return outcome(api.Customers.LicenseSubscriptions->WebhookTest(p, nullptr));
       },
       "PUT", "/api/1/customers/k1/subscriptions/webhook-test", "{\"webhook\":\"\"}\n"},
      {"webhook test without a body",
       [](client::CloudAPI& api) {
         // With no payload set, the row leaves the body column out. That differs from an empty
         // record, which still sends {"webhook":null}.
         return outcome(api.Customers.LicenseSubscriptions->WebhookTest(
             cu::NewWebhookTestParams().WithCustomerID("k1"), nullptr));
       },
       "PUT", "/api/1/customers/k1/subscriptions/webhook-test"},
  });
  // The check asks whether the key is present, not whether the address is usable: the default
  // record fails, while one decoded from "" passes.
  EXPECT_EQ(validation(Webhook{}), "validation failure list:\nwebhook in body is required");
  EXPECT_EQ(validation(decoded<Webhook>(R"({"webhook":""})")), "ok");
}

TEST_F(LicenseSubscriptions, Answers) {
  // No payload is set in this call or in update below, because the canned answer alone decides
  // what comes back.
  auto hook = [](client::CloudAPI& api) {
    return successText(api.Customers.LicenseSubscriptions->WebhookTest(
        cu::NewWebhookTestParams().WithCustomerID("k1"), nullptr));
  };
  // Used with a 204 only. Although that is a 2xx status, it is reported as an unexpected response
  // and not as a success.
  auto update = [](client::CloudAPI& api) {
    return successText(api.Customers.LicenseSubscriptions->UpdateLicenseSubscription(
        cu::NewUpdateLicenseSubscriptionParams().WithCustomerID("k1"), nullptr));
  };
  // Serves two rows. An empty 200 body still succeeds and gives the zero record, printed as
  // Email:false with nothing after Webhook:, while a full body fills both fields.
  auto read = [](client::CloudAPI& api) {
    return successText(api.Customers.LicenseSubscriptions->GetLicenseSubscription(
        cu::NewGetLicenseSubscriptionParams().WithCustomerID("k1"), nullptr));
  };
  // The first two rows use the same kind of unreadable body. Under 200 the webhook test succeeds
  // because it does not decode the body; under 500 the body's text becomes part of the API error.
  checkAnswers({
      {"webhook test 200, body unread", unreadable(200), hook, Outcome::Success,
       "[PUT /customers/{customer_id}/subscriptions/webhook-test][200] webhookTestOK "},
      {"webhook test failed", unreadable(500), hook, Outcome::APIError,
       apiErrorText("500 Internal Server Error", "no json <here>")},
      {"update 204", openapi_test::json(204, ""), update, Outcome::APIError,
       "unexpected response: 204 No Content:  (status 204): {}"},
      {"read an empty body", openapi_test::Answer{200, "", {}, ""}, read, Outcome::Success,
       "[GET /customers/{customer_id}/subscriptions][200] getLicenseSubscriptionOK  &{Email:false "
       "Webhook:}"},
      {"read both", openapi_test::json(200, R"({"email":true,"webhook":"https://h"})"), read,
       Outcome::Success,
       "[GET /customers/{customer_id}/subscriptions][200] getLicenseSubscriptionOK  &{Email:true "
       "Webhook:https://h}"},
  });
}

}  // namespace
}  // namespace area_test::billing
