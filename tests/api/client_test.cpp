// The generated cloudspace operations against a local HTTPS server: exact requests, typed
// answers and their texts.
#include <gtest/gtest.h>

#include <functional>

#include "sdk/openapi/api_error.h"
#include "sdk/openapi/transport.h"
#include "swagger/generated/client/cloud_api.h"
#include "swagger/generated/client/customers/cloudspaces_service.h"
#include "swagger/generated/client/customers/create_cloudspace_parameters.h"
#include "swagger/generated/client/customers/create_cloudspace_responses.h"
#include "swagger/generated/client/customers/delete_cloudspace_parameters.h"
#include "swagger/generated/client/customers/delete_cloudspace_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_default_gateway_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_default_gateway_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_info_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_info_responses.h"
#include "swagger/generated/client/customers/list_cloudspaces_parameters.h"
#include "swagger/generated/client/customers/list_cloudspaces_responses.h"
#include "swagger/generated/client/customers/rename_cloudspace_parameters.h"
#include "swagger/generated/client/customers/rename_cloudspace_responses.h"
#include "swagger/generated/client/customers/set_cloudspace_default_gateway_parameters.h"
#include "swagger/generated/client/customers/set_cloudspace_default_gateway_responses.h"
#include "swagger/generated/client/customers/update_cloudspace_quota_parameters.h"
#include "swagger/generated/client/customers/update_cloudspace_quota_responses.h"
#include "swagger/generated/models/cloudspace_info_model_resource_limits.h"
#include "test_server.h"

namespace api = drelm::api::client;
namespace cu = drelm::api::client::customers;
namespace m = drelm::api::models;
using openapi_test::ScopedEnv;
using openapi_test::TestServer;

namespace {

// Sends the generated cloudspace operations through a real client to a local HTTPS server, then
// checks the request the server recorded and the result the caller got. The fixture builds a new
// server and client for every test that uses it. A test first sets the reply with answer(), then
// makes the call, then reads server_->last(). Requests covers what goes out, Answers and Failures
// cover what comes back, and the ParamsDefaults test works on parameter records alone, without a
// server.
class ClientTest : public ::testing::Test {
 protected:
  // The server comes first, because the certificate path and the host used below are taken from
  // it.
  void SetUp() override {
    server_ = std::make_unique<TestServer>();
    // Points the client's certificate lookup at the test server's own CA file. It is set before
    // the client is built, so it is in place whenever the transport reads it.
    ca_ = std::make_unique<ScopedEnv>("SSL_CERT_FILE", server_->caFile());
    // Both spellings of the proxy variable are covered, so that a proxy configured on the machine
    // running the tests does not come between the client and the local server.
    proxy_ = std::make_unique<ScopedEnv>("HTTPS_PROXY", std::nullopt);
    proxyLower_ = std::make_unique<ScopedEnv>("https_proxy", std::nullopt);
    // Only the host is replaced in the default configuration. The base path stays, which is why
    // every expected target in Requests starts with /api/1.
    api_ = api::NewHTTPClientWithConfig(nullptr,
                                        api::DefaultTransportConfig().WithHost(server_->host()));
    // A default reply for tests that never call answer() themselves, such as
    // XFieldsIsSentWhenPresent.
    answer(openapi_test::json(200, "{}"));
  }
  // The handler keeps its own copy of the answer and ignores the request, so every request gets
  // the same reply until the next call of answer().
  void answer(openapi_test::Answer a) {
    server_->setHandler([a](const openapi_test::Recorded&) { return a; });
  }
  sdk::openapi::AuthInfo auth() const { return sdk::openapi::BearerToken("tok"); }

  // Members are destroyed in reverse order: the client first, then the environment settings, then
  // the server. Keep api_ last and server_ first, so that the client never outlives the server it
  // talks to.
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<ScopedEnv> ca_, proxy_, proxyLower_;
  api::CloudAPI api_;
};

// A call's outcome reduced to text: "ok" or the error's text.
template <class R>
std::string outcome(const R& r) {
  // Only success or failure counts here; the payload of a successful call is not looked at.
  return r ? "ok" : r.error().text();
}

// Each row makes one call and states the exact request the server must have seen. Adding an
// operation means adding a row, plus a look at the choice of reply in the loop if it does not
// expect a 200.
TEST_F(ClientTest, Requests) {
  struct Case {
    const char* name;
    // Returns text, so that operations with different result types fit one signature; outcome()
    // does the reduction.
    std::function<std::string(api::CloudAPI&, const sdk::openapi::AuthInfo&)> call;
    const char* method;
    // Path and query exactly as sent, still escaped and with the base path.
    const char* target;
    // No value means the header must be absent, as in the GET rows. The PUT, POST and DELETE rows
    // expect application/json even when the body is empty.
    std::optional<std::string> contentType;
    std::string body;
  } cases[] = {
      {"get",
       [](auto& a, auto& au) {
         return outcome(a.Customers.Cloudspaces->GetCloudspaceInfo(
             cu::NewGetCloudspaceInfoParams().WithCustomerID("c1").WithCloudspaceID("cs1"), au));
       },
       "GET", "/api/1/customers/c1/cloudspaces/cs1", std::nullopt, ""},
      {"slash escaped",
       [](auto& a, auto& au) {
         // The slash inside the id must become %2F, otherwise c/1 would read as two path segments.
         // The space becomes %20.
         return outcome(a.Customers.Cloudspaces->GetCloudspaceInfo(
             cu::NewGetCloudspaceInfoParams().WithCustomerID("c/1").WithCloudspaceID("cs 1"), au));
       },
       "GET", "/api/1/customers/c%2F1/cloudspaces/cs%201", std::nullopt, ""},
      {"list defaults",
       [](auto& a, auto& au) {
         // WithDefaults comes before WithCustomerID because it replaces the parameters set so far;
         // the other way round the id would be lost. The query names are expected in alphabetical
         // order.
         auto p = cu::NewListCloudspacesParams().WithDefaults().WithCustomerID("c1");
         return outcome(a.Customers.Cloudspaces->ListCloudspaces(p, au));
       },
       "GET",
       "/api/1/customers/c1/"
       "cloudspaces?filter_storage_only=false&include_deleted=false&include_disabled=true&only_"
       "deleted=false",
       std::nullopt, ""},
      {"list locations",
       [](auto& a, auto& au) {
         // Without WithDefaults none of the flags appear in the query. The two locations are
         // joined to a,b in a single parameter, and the comma is escaped as %2C.
         auto p = cu::NewListCloudspacesParams().WithCustomerID("c1").WithLocations(
             std::vector<std::string>{"a", "b"});
         return outcome(a.Customers.Cloudspaces->ListCloudspaces(p, au));
       },
       "GET", "/api/1/customers/c1/cloudspaces?locations=a%2Cb", std::nullopt, ""},
      {"delete defaults",
       [](auto& a, auto& au) {
         // The defaults go first here too, since they would clear both ids. They also set Reason
         // to an empty string, yet the expected request carries no trace of it, only
         // permanently=false.
         auto p =
             cu::NewDeleteCloudspaceParams().WithDefaults().WithCustomerID("c1").WithCloudspaceID(
                 "cs1");
         return outcome(a.Customers.Cloudspaces->DeleteCloudspace(p, au));
       },
       "DELETE", "/api/1/customers/c1/cloudspaces/cs1?permanently=false", "application/json", ""},
      {"rename empty",
       [](auto& a, auto& au) {
         // No new name is given. The call is still sent and succeeds, so the client does not
         // insist on the name itself.
         auto p = cu::NewRenameCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
         return outcome(a.Customers.Cloudspaces->RenameCloudspace(p, au));
       },
       "PUT", "/api/1/customers/c1/cloudspaces/cs1/name", "application/json", ""},
      {"quota memory only",
       [](auto& a, auto& au) {
         // Quotas that were not set stay out of the query instead of being sent as zero.
         auto p = cu::NewUpdateCloudspaceQuotaParams()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1")
                      .WithMemoryQuota(0.5);
         return outcome(a.Customers.Cloudspaces->UpdateCloudspaceQuota(p, au));
       },
       "PUT", "/api/1/customers/c1/cloudspaces/cs1/quota?memory_quota=0.5", "application/json", ""},
      {"quota zero integers",
       [](auto& a, auto& au) {
         // An explicit zero differs from an unset quota and must be sent. The query order follows
         // the names, not the order of the setters: public_ip_quota comes before vcpu_quota.
         auto p = cu::NewUpdateCloudspaceQuotaParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVcpuQuota(0)
                      .WithPublicIPQuota(-1);
         return outcome(a.Customers.Cloudspaces->UpdateCloudspaceQuota(p, au));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/quota?public_ip_quota=-1&vcpu_quota=0",
       "application/json", ""},
      {"create without body",
       [](auto& a, auto& au) {
         // A missing payload gives an empty body, not null or {}.
         return outcome(a.Customers.Cloudspaces->CreateCloudspace(
             cu::NewCreateCloudspaceParams().WithCustomerID("c1"), au));
       },
       "POST", "/api/1/customers/c1/cloudspaces", "application/json", ""},
      {"create with body",
       [](auto& a, auto& au) {
         // Pins the JSON text byte for byte: <, > and & stay unescaped, a newline ends the body,
         // and custom and private are written although they were never set here.
         auto body = std::make_shared<m::CreateCloudspace>();
         body->Location = "loc";
         body->Name = "a<b>&c";
         body->Firewall.ExternalNetworkID = 13;
         return outcome(a.Customers.Cloudspaces->CreateCloudspace(
             cu::NewCreateCloudspaceParams().WithCustomerID("c1").WithPayload(body), au));
       },
       "POST", "/api/1/customers/c1/cloudspaces", "application/json",
       "{\"firewall\":{\"custom\":{},\"external_network_id\":13,\"private\":false},\"location\":"
       "\"loc\",\"name\":\"a<b>&c\"}\n"},
      {"gateway",
       [](auto& a, auto& au) {
         // The gateway travels in the query, not in a body, and its dots are not escaped.
         auto p = cu::NewSetCloudspaceDefaultGatewayParams()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1")
                      .WithGateway("10.0.0.1");
         return outcome(a.Customers.Cloudspaces->SetCloudspaceDefaultGateway(p, au));
       },
       "PUT", "/api/1/customers/c1/cloudspaces/cs1/default-gateway?gateway=10.0.0.1",
       "application/json", ""},
      {"no record",
       [](auto& a, auto& au) {
         // A null parameter record acts like an empty one: the path values are empty and the
         // resulting double slashes are kept.
         return outcome(a.Customers.Cloudspaces->GetCloudspaceDefaultGateway(nullptr, au));
       },
       "GET", "/api/1/customers//cloudspaces//default-gateway", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the gateway expects a 204 and treats a 200 as an error, as Failures shows. The
    // method is tested too, because the GET row "no record" also has default-gateway in its target
    // but needs a 200. Wrapping in std::string makes this compare text rather than pointers.
    answer(c.method == std::string("PUT") &&
                   std::string(c.target).find("default-gateway") != std::string::npos
               ? openapi_test::Answer{204, "", {}, "", {}}
               : openapi_test::json(200, "{}"));
    // The call must come before last(), which would otherwise give the request of an earlier row.
    EXPECT_EQ(c.call(api_, auth()), "ok");
    auto got = server_->last();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.header("Content-Type"), c.contentType);
    EXPECT_EQ(got.header("Authorization"), "Bearer tok");
    EXPECT_EQ(got.header("Accept"), "application/json");
    // No row sets XFields, so the header must be missing altogether, not present and empty.
    EXPECT_EQ(got.header("X-Fields"), std::nullopt);
    EXPECT_EQ(got.body, c.body);
  }
}

// An XFields value that is present but empty still sends the header, with an empty value; only an
// unset one leaves it out.
TEST_F(ClientTest, XFieldsIsSentWhenPresent) {
  auto p =
      cu::NewGetCloudspaceInfoParams().WithCustomerID("c").WithCloudspaceID("s").WithXFields("");
  ASSERT_TRUE(api_.Customers.Cloudspaces->GetCloudspaceInfo(p, auth()).has_value());
  EXPECT_EQ(server_->last().header("X-Fields"), "");
  // Carriage return and line feed would end the header and start a second one, "b: c". The call
  // must fail instead.
  p.SetXFields("a\r\nb: c");
  EXPECT_FALSE(api_.Customers.Cloudspaces->GetCloudspaceInfo(p, auth()).has_value());
}

// Successful replies: a JSON body decoded into the model, an empty body, and a status without
// content.
TEST_F(ClientTest, Answers) {
  answer(openapi_test::json(
      200,
      R"({"cloudspace_id":"cs9","status":"DEPLOYED","resource_limits":{"memory_quota":1.5}})"));
  auto info = api_.Customers.Cloudspaces->GetCloudspaceInfo(
      cu::NewGetCloudspaceInfoParams().WithCustomerID("c").WithCloudspaceID("cs9"), auth());
  ASSERT_TRUE(info.has_value()) << info.error().text();
  EXPECT_EQ(info.value()->Payload->Status, "DEPLOYED");
  EXPECT_EQ(info.value()->GetPayload()->ResourceLimits->MemoryQuota, 1.5);
  // The text shows the path pattern with its placeholders, not the ids of this call. Only the
  // start is compared, up to the first field of the payload.
  EXPECT_TRUE(info.value()->Error().starts_with(
      "[GET /customers/{customer_id}/cloudspaces/{cloudspace_id}][200] getCloudspaceInfoOK  "
      "&{CloudspaceID:cs9 "));

  // A 200 with an empty body still succeeds and yields a payload object whose fields are empty, so
  // callers need not handle a null payload in this case.
  answer(openapi_test::json(200, ""));
  auto empty = api_.Customers.Cloudspaces->GetCloudspaceDefaultGateway(
      cu::NewGetCloudspaceDefaultGatewayParams(), auth());
  ASSERT_TRUE(empty.has_value());
  ASSERT_TRUE(empty.value()->Payload);
  EXPECT_EQ(empty.value()->Payload->DefaultGateway_, "");

  // The body is not valid JSON, yet the call succeeds: nothing tries to decode content on a 204.
  // The text then ends after the operation's name, with a trailing space.
  answer(openapi_test::Answer{204, "", {}, "ignored", {}});
  auto gw = api_.Customers.Cloudspaces->SetCloudspaceDefaultGateway(
      cu::NewSetCloudspaceDefaultGatewayParams(), auth());
  ASSERT_TRUE(gw.has_value());
  EXPECT_EQ(gw.value()->Error(),
            "[PUT /customers/{customer_id}/cloudspaces/{cloudspace_id}/default-gateway][204] "
            "setCloudspaceDefaultGatewayNoContent ");
}

// A status the operation documents becomes that operation's own error type. Other statuses become
// an APIError carrying the code, and decoding problems are neither of the two.
TEST_F(ClientTest, Failures) {
  struct Case {
    const char* name;
    openapi_test::Answer answer;
    // Result<void> drops the typed payload and keeps the error, so that three operations with
    // different results share one table.
    std::function<sdk::core::Result<void>(api::CloudAPI&, const sdk::openapi::AuthInfo&)> call;
    std::string text;  // the error text, or its start when prefix
    bool prefix;
    int apiCode;  // the API error's status, 0 when none
  };
  // Passes the error object on rather than its text, because the loop still looks for an APIError
  // in it.
  auto create = [](api::CloudAPI& a, const sdk::openapi::AuthInfo& au) -> sdk::core::Result<void> {
    auto r = a.Customers.Cloudspaces->CreateCloudspace(
        cu::NewCreateCloudspaceParams().WithCustomerID("c"), au);
    if (!r) return sdk::core::fail(r.error());
    return {};
  };
  auto get = [](api::CloudAPI& a, const sdk::openapi::AuthInfo& au) -> sdk::core::Result<void> {
    auto r = a.Customers.Cloudspaces->GetCloudspaceInfo(
        cu::NewGetCloudspaceInfoParams().WithCustomerID("c").WithCloudspaceID("s"), au);
    if (!r) return sdk::core::fail(r.error());
    return {};
  };
  auto gateway = [](api::CloudAPI& a, const sdk::openapi::AuthInfo& au) -> sdk::core::Result<void> {
    auto r = a.Customers.Cloudspaces->SetCloudspaceDefaultGateway(
        cu::NewSetCloudspaceDefaultGatewayParams(), au);
    if (!r) return sdk::core::fail(r.error());
    return {};
  };
  // The same create call gives its own type for 400 and an APIError for 409, so apiCode is 0 in
  // the first row and 409 in the second. The last two rows fail despite status 200, while the
  // reply is being decoded, and so also have code 0.
  Case cases[] = {
      {"documented 400", openapi_test::json(400, R"({"message":"why"})"), create,
       "[POST /customers/{customer_id}/cloudspaces][400] createCloudspaceBadRequest ", false, 0},
      {"undocumented 409",
       openapi_test::Answer{409, "", {{"Content-Type", "text/plain"}}, "busy", {}}, create,
       "unexpected response: 409 Conflict: busy (status 409): {}", false, 409},
      {"404 gone", openapi_test::Answer{404, "", {}, "gone", {}}, get,
       "unexpected response: 404 Not Found: gone (status 404): {}", false, 404},
      {"200 on a 204 operation", openapi_test::json(200, "{}"), gateway,
       "unexpected response: 200 OK: {}", true, 200},
      {"fraction for an integer", openapi_test::json(200, R"({"creation_time":1.5})"), get,
       "json: cannot unmarshal number 1.5 into field CloudspaceInfoModel.creation_time of type "
       "int64",
       false, 0},
      {"no consumer",
       openapi_test::Answer{200, "", {{"Content-Type", "application/pdf"}}, "%PDF", {}}, get,
       "no consumer: \"application/pdf\"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.answer);
    auto r = c.call(api_, auth());
    // Must stop the test on an unexpected success, since the lines below read r.error().
    ASSERT_FALSE(r.has_value());
    if (c.prefix) {
      EXPECT_TRUE(r.error().text().starts_with(c.text)) << r.error().text();
    } else {
      EXPECT_EQ(r.error().text(), c.text);
    }
    // The pointer is null when the error holds no APIError; this maps to 0, the table's mark for
    // none.
    const auto* apiErr = sdk::core::errorAs<sdk::openapi::APIError>(r.error());
    EXPECT_EQ(apiErr ? apiErr->Code : 0, c.apiCode);
  }
  // A documented status keeps its own error type even when the reply has no body to decode.
  answer(openapi_test::json(400, ""));
  auto r = api_.Customers.Cloudspaces->CreateCloudspace(cu::NewCreateCloudspaceParams(), auth());
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(sdk::core::errorAs<cu::CreateCloudspaceBadRequest>(r.error()), nullptr);
}

// SetDefaults resets what describes the request, including parameters without a declared default,
// but leaves the timeout, HTTP client and context alone.
TEST(ParamsDefaults, ReplaceTheRecordButKeepCallSettings) {
  auto http = std::make_shared<sdk::openapi::HttpClient>();
  // Every value differs from what the defaults would give, so a field that is wrongly kept or
  // wrongly reset shows up.
  auto p = cu::NewDeleteCloudspaceParams()
               .WithCustomerID("c")
               .WithCloudspaceID("s")
               .WithXFields("f")
               .WithPermanently(true)
               .WithTimeout(std::chrono::seconds(7))
               .WithHTTPClient(http)
               .WithContext(sdk::core::Context::background());
  p.SetDefaults();
  EXPECT_EQ(p.CustomerID, "");
  EXPECT_EQ(p.CloudspaceID, "");
  EXPECT_EQ(p.XFields, std::nullopt);
  EXPECT_EQ(p.Permanently, false);
  // Reason ends up present and empty, whereas XFields above ends up unset. The explicit optional
  // makes that difference visible.
  EXPECT_EQ(p.Reason, std::optional<std::string>(""));
  // Seven seconds, not the 30 a new record starts with, so a reset timeout would be noticed.
  EXPECT_EQ(p.timeout, std::chrono::seconds(7));
  EXPECT_EQ(p.HTTPClient, http);
  EXPECT_TRUE(p.Context.has_value());

  // No declared defaults: nothing changes.
  auto g = cu::NewGetCloudspaceInfoParams().WithCustomerID("c").WithXFields("f");
  g.SetDefaults();
  EXPECT_EQ(g.CustomerID, "c");
  EXPECT_EQ(g.XFields, "f");
  EXPECT_EQ(cu::NewGetCloudspaceInfoParams().timeout, std::chrono::seconds(30));
}

}  // namespace
