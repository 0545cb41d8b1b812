// Payment gateway: the configuration of secrets written as a body beside the hyphenated
// payment-gateway query value, 204-only changes, reads whose answers carry nothing, and the
// secrets kept out of the debug dump.
#include "billing_cases.h"
#include "swagger/generated/client/admin/get_payment_config_parameters.h"
#include "swagger/generated/client/admin/get_payment_config_responses.h"
#include "swagger/generated/client/admin/payment_config_service.h"
#include "swagger/generated/client/admin/remove_payment_config_parameters.h"
#include "swagger/generated/client/admin/remove_payment_config_responses.h"
#include "swagger/generated/client/admin/set_payment_config_parameters.h"
#include "swagger/generated/client/admin/set_payment_config_responses.h"
#include "swagger/generated/client/customers/get_payment_gateway_parameters.h"
#include "swagger/generated/client/customers/get_payment_gateway_responses.h"
#include "swagger/generated/client/customers/payment_config_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_payment_config_payment_config.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
namespace cu = client::customers;
using Config = models::TessmarStructsDrelmDataclassesPaymentConfigPaymentConfig;

// A gateway configuration as an operator would fill it in.
std::shared_ptr<Config> fullConfig() {
  // All eight keys get distinct, non-empty values. Distinct ones let the marshalled text reveal
  // two swapped keys, and non-empty ones matter to the dump test: searching for an empty string
  // finds it at position 0, so its "not found" check would fail for a key left blank here.
  auto c = std::make_shared<Config>();
  c->APIKey = "ZXcXcRBXI9dNsBhYXNmNeN3wPFUD";
  c->APISecretKey = "sk_9c2f1d7e4b8a";
  c->AuthCaptureIntegrationID = "4011";
  c->HmacSecret = "E32FE1B2F0C90DF75D7BA323";
  // This value is also spelled out in the expected JSON of Requests and in the last check of the
  // dump test, so a change here has to be repeated in both.
  c->IframeID = "823";
  c->MotoIntegrationID = "4012";
  c->PublicAPIKey = "pk_live_77aa01";
  c->SecretAPIKey = "sk_live_03ff5e";
  return c;
}

using PaymentConfig = AreaClientTest;

TEST_F(PaymentConfig, Requests) {
  // A row gives the name, the call, the expected method and target, then the body and the status
  // of the answer. The changes name 204 because a 200 would turn them into API errors, as the
  // Answers test shows; the two reads leave body and status out.
  checkRequests({
      {"set with an empty gateway: no query value, empty object",
       [](client::CloudAPI& api) {
         // The payload exists but has no key set. Unset keys are left out rather than written as
         // null, which leaves the empty object and its line end.
         auto p = ad::NewSetPaymentConfigParams().WithPayload(std::make_shared<Config>());
         return outcome(api.Admin.PaymentConfig->SetPaymentConfig(p, nullptr));
       },
       "PUT", "/api/1/admin/payment-config", "{}\n", 204},
      {"set two keys for a named gateway",
       [](client::CloudAPI& api) {
         // Only the two keys set here are written, hmac_secret first although it is assigned
         // second, so the output order does not follow the assignments. The space in the gateway
         // name becomes a plus sign in the query value.
         auto body = std::make_shared<Config>();
         body->IframeID = "823";
         body->HmacSecret = "h";
         auto p = ad::NewSetPaymentConfigParams().WithPayload(body).WithPaymentGateway("paymob eg");
         return outcome(api.Admin.PaymentConfig->SetPaymentConfig(p, nullptr));
       },
       "PUT", "/api/1/admin/payment-config?payment-gateway=paymob+eg",
       "{\"hmac_secret\":\"h\",\"iframe_id\":\"823\"}\n", 204},
      {"set without a body",
       [](client::CloudAPI& api) {
         // With no payload at all the expected body is empty, unlike the "{}" that an empty Config
         // gives in the first row.
         return outcome(api.Admin.PaymentConfig->SetPaymentConfig(
             ad::NewSetPaymentConfigParams().WithPaymentGateway("g"), nullptr));
       },
       "PUT", "/api/1/admin/payment-config?payment-gateway=g", "", 204},
      {"remove",
       [](client::CloudAPI& api) {
         // A null parameter record is accepted and means that nothing is set, so the target
         // carries no query.
         return outcome(api.Admin.PaymentConfig->RemovePaymentConfig(nullptr, nullptr));
       },
       "DELETE", "/api/1/admin/payment-config", "", 204},
      {"read",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.PaymentConfig->GetPaymentConfig(nullptr, nullptr));
       },
       "GET", "/api/1/admin/payment-config"},
      {"gateway of the customers group, no customer in the path",
       [](client::CloudAPI& api) {
         // The customers group has its own service under the same member name, PaymentConfig, with
         // a different path; calling through api.Admin would reach other operations.
         return outcome(api.Customers.PaymentConfig->GetPaymentGateway(nullptr, nullptr));
       },
       "GET", "/api/1/customers/payment-gateway"},
  });
  // The adjacent raw strings join into one line of JSON. There is no line end here, whereas the
  // request bodies above finish with one.
  EXPECT_EQ(
      marshalled(*fullConfig()),
      R"({"api_key":"ZXlKaGJHY2lPaUpJVXpVeE1pSXNJ","api_secret_key":"sk_9c2f1d7e4b8a",)"
      R"("auth_capture_integration_id":"4011","hmac_secret":"E3B0C44298FC1C149AFBF4C8","iframe_id":"823",)"
      R"("moto_integration_id":"4012","public_api_key":"pk_live_77aa01","secret_api_key":"sk_live_03ff5e"})");
  // None of the keys is required, so a record with nothing set passes validation. That matches the
  // first row above, where such a record is sent.
  EXPECT_EQ(validation(Config{}), "ok");
}

TEST_F(PaymentConfig, Answers) {
  auto set = [](client::CloudAPI& api) {
    return successText(api.Admin.PaymentConfig->SetPaymentConfig(nullptr, nullptr));
  };
  auto remove = [](client::CloudAPI& api) {
    return successText(api.Admin.PaymentConfig->RemovePaymentConfig(nullptr, nullptr));
  };
  // The success text of a read ends after the operation name, with no payload printed behind it.
  auto read = [](client::CloudAPI& api) {
    return successText(api.Admin.PaymentConfig->GetPaymentConfig(nullptr, nullptr));
  };
  auto gateway = [](client::CloudAPI& api) {
    return successText(api.Customers.PaymentConfig->GetPaymentGateway(nullptr, nullptr));
  };
  // The same unreadable body separates two rules. For set and remove a 200 is outside the declared
  // answers and becomes an API error that quotes the body; for the reads a 200 is declared and the
  // body is never decoded, so text that is no JSON still gives a success.
  checkAnswers({
      {"set 204", openapi_test::json(204, ""), set, Outcome::Success,
       "[PUT /admin/payment-config][204] setPaymentConfigNoContent "},
      {"set 200 is not a success", unreadable(200), set, Outcome::APIError,
       apiErrorText("200 OK", "no json <here>")},
      {"remove 204", openapi_test::json(204, ""), remove, Outcome::Success,
       "[DELETE /admin/payment-config][204] removePaymentConfigNoContent "},
      {"remove 200", unreadable(200), remove, Outcome::APIError,
       apiErrorText("200 OK", "no json <here>")},
      {"read 200: nothing of the body reaches the caller", unreadable(200), read, Outcome::Success,
       "[GET /admin/payment-config][200] getPaymentConfigOK "},
      {"gateway 200", unreadable(200), gateway, Outcome::Success,
       "[GET /customers/payment-gateway][200] getPaymentGatewayOK "},
  });
}

// The keys travel by design, never into the debug dump.
TEST_F(PaymentConfig, SecretsStayOutOfTheDebugDump) {
  // The client is built by hand because the test needs the runtime behind its Transport, where the
  // dump sink and the debug switch are set.
  auto api = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  // The cast yields null if the transport is of another type, and the assertion then ends the test
  // before rt is used.
  auto rt = std::dynamic_pointer_cast<sdk::openapi::Runtime>(api.Transport);
  ASSERT_NE(rt, nullptr);
  std::string dump;
  // The sink and the debug switch must be in place before the call. Each piece handed over is
  // appended with a line end, so the searches below run over everything that was dumped.
  rt->setDumpSink([&dump](std::string_view s) { dump += std::string(s) + "\n"; });
  rt->setDebug(true);
  answer(openapi_test::json(204, ""));
  auto config = fullConfig();
  auto r = api.Admin.PaymentConfig->SetPaymentConfig(
      ad::NewSetPaymentConfigParams().WithPayload(config).WithPaymentGateway("g"), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The server must have received the secret. Without this check, a client that never sent the
  // keys would also pass the search of the dump.
  EXPECT_NE(server().last().body.find(config->HmacSecret), std::string::npos);
  // Five of the eight keys count as secrets here. The two integration IDs and the iframe ID are
  // not searched for, and the iframe ID is even expected below.
  for (const auto& secret : {config->APIKey, config->APISecretKey, config->HmacSecret,
                             config->PublicAPIKey, config->SecretAPIKey}) {
    EXPECT_EQ(dump.find(secret), std::string::npos) << secret << "\n" << dump;
  }
  // A key that is not secret must show up in the dump. This proves that the body was dumped with
  // single values hidden; an empty dump would satisfy the loop above but fails here.
  EXPECT_NE(dump.find("\"iframe_id\":\"823\""), std::string::npos) << dump;
}

}  // namespace
}  // namespace area_test::billing
