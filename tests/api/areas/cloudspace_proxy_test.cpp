// Proxy server of a cloudspace: the settings changed and deleted with 204 alone and without
// X-Fields, the proxy type whose default only SetDefaults puts in, the free-form provider, static
// and certificate parts carried through unchanged, and credentials inside them kept out of the
// debug dump.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "sdk/openapi/api_error.h"
#include "sdk/openapi/transport.h"
#include "swagger/generated/client/customers/cloudspace_proxy_service.h"
#include "swagger/generated/client/customers/delete_cloudspace_proxy_config_parameters.h"
#include "swagger/generated/client/customers/delete_cloudspace_proxy_config_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_proxy_config_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_proxy_config_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_proxy_logs_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_proxy_logs_responses.h"
#include "swagger/generated/client/customers/set_cloudspace_proxy_config_parameters.h"
#include "swagger/generated/client/customers/set_cloudspace_proxy_config_responses.h"
#include "swagger/generated/models/add_proxy_config.h"
#include "swagger/generated/models/add_proxy_input.h"
#include "swagger/generated/models/cloudspace_proxy_config_model.h"
#include "swagger/generated/models/cloudspace_proxy_config_model_config.h"
#include "swagger/generated/models/cloudspace_proxy_logs_model.h"

namespace area_test::cloudspace_proxy_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaCloudspaceProxy = AreaClientTest;

// Matches the ids "c" and "s" that set() and the other parameter builders here fill in; change
// them together.
constexpr const char* kProxy = "/api/1/customers/c/cloudspaces/s/proxy-server";

// A configuration as the proxy takes it: numbers with their exact text, nested objects, a
// certificate list.
constexpr const char* kInput =
    R"({"certificates":[{"certFile":"/certs/a.pem","stores":["default"]}],)"
    R"("config":{"provider":{"docker":{"exposedByDefault":false,"watch":true}},)"
    R"("static":{"entryPoints":{"web":{"address":":80","transport":{"respondingTimeouts":{"idleTimeout":180}}}}}}})";

// Decodes the text into the model, so a test can state its payload as JSON. What the encoder then
// writes is the result of a full round trip, not the text given here.
std::shared_ptr<models::AddProxyInput> input(std::string_view json = kInput) {
  return std::make_shared<models::AddProxyInput>(decoded<models::AddProxyInput>(json));
}

// Returns a new record with only the path ids set. Each case chains its own payload or proxy type
// onto its copy, so nothing leaks from one case into the next.
cu::SetCloudspaceProxyConfigParams set() {
  return cu::NewSetCloudspaceProxyConfigParams().WithCustomerID("c").WithCloudspaceID("s");
}

// The changes succeed with 204 only.
template <class Call>
Result<void> on204(Call call) {
  // The reply must be in place before call() runs, because the request is sent inside it. The
  // fixture is named explicitly since this is a free function and not a member of the test class.
  AreaClientTest::answer(openapi_test::json(204, ""));
  return call();
}

TEST_F(AreaCloudspaceProxy, Requests) {
  // Needs a name of its own: the table takes body.c_str(), and that pointer has to stay valid
  // until expectRequests returns. The newline is the one the encoder puts after a request body.
  const std::string body = std::string(kInput) + "\n";
  expectRequests({
      {"read the configuration",
       [](client::CloudAPI& a) {
         // Reading succeeds with 200, so this call is not wrapped in on204 as the changes are.
         auto p = cu::NewGetCloudspaceProxyConfigParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithXFields("proxy_type");
         return outcome(a.Customers.CloudspaceProxy->GetCloudspaceProxyConfig(p, nullptr));
       },
       "GET", kProxy, "", "proxy_type"},
      {"set: free-form parts written as they came",
       [](client::CloudAPI& a) {
         // The payload is decoded from kInput and encoded again, and the result must equal kInput
         // byte for byte. An edit to kInput therefore has to keep the spelling the encoder
         // produces, such as certificates before config and no added spaces.
         return on204([&] {
           return outcome(a.Customers.CloudspaceProxy->SetCloudspaceProxyConfig(
               set().WithPayload(input()).WithProxyType("nginx"), nullptr));
         });
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/proxy-server?proxy_type=nginx", body.c_str()},
      {"set with an empty proxy type: none sent",
       [](client::CloudAPI& a) {
         // An empty proxy type removes the parameter altogether: the expected path has no
         // "?proxy_type=" at its end. With no payload set, no body is expected either.
         return on204([&] {
           return outcome(a.Customers.CloudspaceProxy->SetCloudspaceProxyConfig(
               set().WithProxyType(""), nullptr));
         });
       },
       "PUT", kProxy},
      {"set without a record: no default type, no body",
       [](client::CloudAPI& a) {
         // A null record is accepted and read as one with nothing set. Both ids are then empty,
         // which leaves the double slashes in the path, and the default proxy type is not filled
         // in.
         return on204([&] {
           return outcome(a.Customers.CloudspaceProxy->SetCloudspaceProxyConfig(nullptr, nullptr));
         });
       },
       "PUT", "/api/1/customers//cloudspaces//proxy-server"},
      {"SetDefaults: the default type, the path and body emptied",
       [](client::CloudAPI& a) {
         // SetDefaults replaces the whole record instead of filling gaps: the ids and the payload
         // set just before are gone, and proxy_type=traefik:2.3 remains, its colon escaped as %3A.
         // A caller who wants the default has to call it first and the setters afterwards.
         auto p = set().WithPayload(input());
         p.SetDefaults();
         return on204([&] {
           return outcome(a.Customers.CloudspaceProxy->SetCloudspaceProxyConfig(p, nullptr));
         });
       },
       "PUT", "/api/1/customers//cloudspaces//proxy-server?proxy_type=traefik%3A2.3"},
      {"set: a config without its parts is sent as null, not refused",
       [](client::CloudAPI& a) {
         // Sending does not validate. The config decoded from {} lacks both required parts, and
         // each goes out as null, although validation() reports the same input as missing provider
         // and static.
         return on204([&] {
           return outcome(a.Customers.CloudspaceProxy->SetCloudspaceProxyConfig(
               set().WithPayload(input(R"({"config":{}})")), nullptr));
         });
       },
       "PUT", kProxy, "{\"config\":{\"provider\":null,\"static\":null}}\n"},
      {"delete",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewDeleteCloudspaceProxyConfigParams().WithCustomerID("c").WithCloudspaceID("s");
         // Here the ids survive SetDefaults, as the expected path shows; the parameters for
         // setting the configuration lose theirs in the same call.
         p.SetDefaults();
         return on204([&] {
           return outcome(a.Customers.CloudspaceProxy->DeleteCloudspaceProxyConfig(p, nullptr));
         });
       },
       "DELETE", kProxy},
      {"logs",
       [](client::CloudAPI& a) {
         auto p = cu::NewGetCloudspaceProxyLogsParams().WithCustomerID("c").WithCloudspaceID("s");
         return outcome(a.Customers.CloudspaceProxy->GetCloudspaceProxyLogs(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/proxy-logs"},
  });
}

TEST_F(AreaCloudspaceProxy, Answers) {
  // Path template as it appears in result texts, with placeholders where a request has its ids.
  const std::string proxy = "/customers/{customer_id}/cloudspaces/{cloudspace_id}/proxy-server";
  // 204 is the only success; the body of a documented status is never read.
  expectStatuses(
      {{204, Outcome::Success, "[PUT " + proxy + "][204] setCloudspaceProxyConfigNoContent "},
       {200, Outcome::APIError, apiErrorText("200 OK", 200)},
       {400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}},
      [&] { return api().Customers.CloudspaceProxy->SetCloudspaceProxyConfig(nullptr, nullptr); });
  // Deleting follows the same rule as setting: even a 200 is reported as an APIError. Null
  // parameters will do, as only the handling of the reply is checked.
  expectStatuses(
      {{204, Outcome::Success, "[DELETE " + proxy + "][204] deleteCloudspaceProxyConfigNoContent "},
       {200, Outcome::APIError, apiErrorText("200 OK", 200)}},
      [&] {
        return api().Customers.CloudspaceProxy->DeleteCloudspaceProxyConfig(nullptr, nullptr);
      });

  // The configuration is printed as a pointer, so this text proves only that it was decoded; its
  // content is checked further down. acme has to be text, and an object in its place fails the
  // whole answer.
  const AnswerCase config[] = {
      {"type and parts", 200,
       R"({"config":{"acme":"le@example.com","provider":{"file":{"directory":"/etc/p"}},"static":[1,2.50]},"proxy_type":"traefik:2.3"})",
       "ok: [GET " + proxy + "][200] getCloudspaceProxyConfigOK  &{Config:0x..."},
      {"acme not text", 200, R"({"config":{"acme":{}}})", "json: ..."},
  };
  checkAnswers(config, [&] {
    return api().Customers.CloudspaceProxy->GetCloudspaceProxyConfig(nullptr, nullptr);
  });
  // 2.50 is chosen for its trailing zero: read as a double and written again it would become 2.5.
  // The free-form part has to keep the number's own text.
  answer(openapi_test::json(
      200, R"({"config":{"provider":{"file":{"directory":"/etc/p"}},"static":[1,2.50]}})"));
  auto got = api().Customers.CloudspaceProxy->GetCloudspaceProxyConfig(nullptr, nullptr);
  ASSERT_TRUE(got) << got.error().text();
  // Refers into the payload held by got, which has to outlive it.
  const auto& cfg = *(*got)->GetPayload()->Config;
  // acme was not in the answer and is left out here, not written as null.
  EXPECT_EQ(marshalled(cfg), R"({"provider":{"file":{"directory":"/etc/p"}},"static":[1,2.50]})");
  // The answer has no proxy_type, and validation still passes, so that member is not required.
  EXPECT_EQ(validation(*(*got)->GetPayload()), "ok");

  // A missing proxy_logs prints as empty text. In the second row the \" inside the raw string is a
  // JSON escape, which decoding turns into the plain quotes of the expected text.
  const AnswerCase logs[] = {
      {"empty object", 200, "{}",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/proxy-logs][200] "
       "getCloudspaceProxyLogsOK  "
       "&{ProxyLogs:}"},
      {"lines", 200, R"({"proxy_logs":"level=info msg=\"started\""})",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/proxy-logs][200] "
       "getCloudspaceProxyLogsOK  "
       "&{ProxyLogs:level=info msg=\"started\"}"},
  };
  checkAnswers(logs, [&] {
    return api().Customers.CloudspaceProxy->GetCloudspaceProxyLogs(nullptr, nullptr);
  });
}

// Sends a configuration holding two credentials with debugging on, then compares what the server
// received with what the dump shows.
TEST_F(AreaCloudspaceProxy, CredentialsInTheConfigurationStayOutOfTheDebugDump) {
  // A separate client for the same test server, so that the dump sink and the debug flag are set
  // on its transport and not on the fixture's client.
  auto dumping = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  // The sink and the debug flag belong to the concrete Runtime, while the client holds its
  // transport under another type. The cast yields null for any other transport, and the check
  // after it stops the test before rt is used.
  auto rt = std::dynamic_pointer_cast<sdk::openapi::Runtime>(dumping.Transport);
  ASSERT_NE(rt, nullptr);
  std::string dump;
  // Captures dump by reference, so this client must make no call once dump has gone out of scope.
  rt->setDumpSink([&dump](std::string_view s) { dump += std::string(s) + "\n"; });
  rt->setDebug(true);
  // A DNS challenge provider's credentials, as the proxy's configuration names them.
  auto body = input(
      R"({"config":{"provider":{"dns":{"api_token":"cf-Zq81xLw0RtYv","password":"hunter2-dns"}},)"
      R"("static":{"entryPoints":{"web":{"address":":80"}}}}})");
  answer(openapi_test::json(204, ""));
  auto r =
      dumping.Customers.CloudspaceProxy->SetCloudspaceProxyConfig(set().WithPayload(body), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Hiding applies to the dump alone: the request itself must still carry the real token, or the
  // configuration would not work.
  EXPECT_NE(server().last().body.find("cf-Zq81xLw0RtYv"), std::string::npos);
  EXPECT_EQ(dump.find("cf-Zq81xLw0RtYv"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("hunter2-dns"), std::string::npos) << dump;
  // Gives the two absence checks above their meaning. Without it they would also pass if nothing
  // had been dumped or the whole body had been left out.
  EXPECT_NE(dump.find(R"("address":":80")"), std::string::npos) << dump;
}

// Failures nest as the records do: parts missing inside config form a list within the outer list,
// while a missing config is an entry of the outer list itself.
TEST(AreaCloudspaceProxyModels, RequiredFreeFormParts) {
  EXPECT_EQ(validation(decoded<models::AddProxyInput>(R"({"config":{}})")),
            failureList({failureList({required("provider"), required("static")})}));
  EXPECT_EQ(validation(decoded<models::AddProxyInput>("{}")), failureList({required("config")}));
  // A null config counts as missing, just like an absent one. certificates is free-form, so a text
  // in place of a list is neither a decoding error nor a validation failure.
  EXPECT_EQ(validation(decoded<models::AddProxyInput>(R"({"config":null,"certificates":"x"})")),
            failureList({required("config")}));
  // null is absence; any other value, empty or false, is present.
  EXPECT_EQ(validation(decoded<models::AddProxyConfig>(R"({"provider":null,"static":{}})")),
            failureList({required("provider")}));
  EXPECT_EQ(validation(decoded<models::AddProxyConfig>(R"({"provider":{},"static":false})")), "ok");
  EXPECT_EQ(validation(decoded<models::AddProxyConfig>(R"({"provider":"","static":0})")), "ok");
  // An unset required member is written as null, whereas the unset optional certificates is left
  // out. The configuration in an answer, next, has no required members and encodes to {}.
  EXPECT_EQ(marshalled(models::AddProxyInput{}), R"({"config":null})");
  EXPECT_EQ(marshalled(models::CloudspaceProxyConfigModelConfig{}), "{}");
  EXPECT_EQ(validation(models::CloudspaceProxyConfigModel{}), "ok");
}

}  // namespace
}  // namespace area_test::cloudspace_proxy_area
