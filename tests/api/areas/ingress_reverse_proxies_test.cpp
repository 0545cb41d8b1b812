// Reverse proxies of a cloudspace's ingress: the API's one numeric range ("https_port" 1..65535,
// unchecked at 0, the minimum before the maximum) and the case-sensitive scheme, a front end's
// failures nested whole in the proxy's, back-end options always written as an object, and a
// certificate renewal that names the proxy by its path alone.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_reverse_proxy_parameters.h"
#include "swagger/generated/client/customers/create_reverse_proxy_responses.h"
#include "swagger/generated/client/customers/delete_reverse_proxy_parameters.h"
#include "swagger/generated/client/customers/delete_reverse_proxy_responses.h"
#include "swagger/generated/client/customers/get_reverse_proxy_info_parameters.h"
#include "swagger/generated/client/customers/get_reverse_proxy_info_responses.h"
#include "swagger/generated/client/customers/ingress_reverse_proxies_service.h"
#include "swagger/generated/client/customers/list_cloudspaces_reverse_proxies_parameters.h"
#include "swagger/generated/client/customers/list_cloudspaces_reverse_proxies_responses.h"
#include "swagger/generated/client/customers/renew_certificate_parameters.h"
#include "swagger/generated/client/customers/renew_certificate_responses.h"
#include "swagger/generated/client/customers/update_reverse_proxy_info_parameters.h"
#include "swagger/generated/client/customers/update_reverse_proxy_info_responses.h"
#include "swagger/generated/models/create_reverse_proxy_back_end.h"
#include "swagger/generated/models/create_reverse_proxy_full.h"
#include "swagger/generated/models/lets_encrypt.h"
#include "swagger/generated/models/reverse_proxy_back_end_health_check.h"
#include "swagger/generated/models/reverse_proxy_back_end_options.h"
#include "swagger/generated/models/reverse_proxy_back_end_stick_cookie.h"
#include "swagger/generated/models/reverse_proxy_front_end.h"
#include "swagger/generated/models/reverse_proxy_list.h"
#include "swagger/generated/models/reverse_proxy_simple.h"
#include "swagger/generated/models/show_reverse_proxy_back_end.h"
#include "swagger/generated/models/show_reverse_proxy_full.h"

namespace area_test::ingress_reverse_proxies_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaReverseProxies = RequestTable;
using Create = models::CreateReverseProxyFull;
using Show = models::ShowReverseProxyFull;
using FrontEnd = models::ReverseProxyFrontEnd;

// Has to match the customer and cloudspace IDs used in proxy() and in the list and create cases.
// kRP below is the template that answer texts print instead.
constexpr const char* kRPs = "/api/1/customers/c/cloudspaces/s/ingress/reverse-proxies";
constexpr const char* kRP =
    "/customers/{customer_id}/cloudspaces/{cloudspace_id}/ingress/reverse-proxies";

// Both the input for the payloads and the body they must produce, so its keys stand in the order
// the encoder writes them. The nested options are filled in to prove that they survive the trip,
// and locked is false to prove that a set false is kept.
constexpr const char* kShopJSON =
    R"({"back_end":{"options":{"health_check":{"interval":10,"path":"/healthz","scheme":"h2c"},)"
    R"("sticky_session_cookie":{"http_only":true,"name":"sid","same_site":"Lax"}},"serverpool_id":"p1",)"
    R"("target_port":8080},"front_end":{"domain":"shop.example.net","http_port":80,"https_port":443,)"
    R"("letsencrypt":{"email":"ops@example.net","enabled":true},"scheme":"both"},"locked":false,"name":"shop"})";

// Sets all three path IDs, so it fits only operations on a single proxy. List and create have no
// proxy ID and set their two IDs themselves. It returns the parameter type it was given, which
// lets WithXFields or WithPayload follow.
template <class P>
P proxy(P p) {
  p.SetCustomerID("c");
  p.SetCloudspaceID("s");
  p.SetReverseproxyID("rp1");
  return p;
}

// A row that stops after the path expects no body and no X-Fields value.
TEST_F(AreaReverseProxies, Requests) {
  // Shared by create and update, which send the same request type. The newline is the one that
  // ends an encoded body.
  const std::string body = std::string(kShopJSON) + "\n";
  const RequestCase cases[] = {
      {"list",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewListCloudspacesReverseProxiesParams().WithCustomerID("c").WithCloudspaceID("s");
         return outcome(
             a.Customers.IngressReverseProxies->ListCloudspacesReverseProxies(p, nullptr));
       },
       "GET", kRPs},
      {"create without a payload",
       [](client::CloudAPI& a) {
         // No payload means no body. An empty object would be sent only if a record had been
         // attached.
         auto p = cu::NewCreateReverseProxyParams().WithCustomerID("c").WithCloudspaceID("s");
         return outcome(a.Customers.IngressReverseProxies->CreateReverseProxy(p, nullptr));
       },
       "POST", kRPs},
      {"create the whole proxy, locked false sent",
       [](client::CloudAPI& a) {
         // The payload is decoded from the text it is compared with, so a member lost in either
         // direction shows up as a difference.
         auto p = cu::NewCreateReverseProxyParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithPayload(std::make_shared<Create>(decoded<Create>(kShopJSON)));
         return outcome(a.Customers.IngressReverseProxies->CreateReverseProxy(p, nullptr));
       },
       "POST", kRPs, body},
      {"create: an out-of-range port goes out unchecked",
       [](client::CloudAPI& a) {
         // Neither decoding nor sending applies the port range, so 70000 reaches the wire.
         // Validation refuses the same value in the model cases below. Only the front end is
         // written, because nothing else was set.
         auto p = cu::NewCreateReverseProxyParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithPayload(std::make_shared<Create>(
                          decoded<Create>(R"({"front_end":{"https_port":70000}})")));
         return outcome(a.Customers.IngressReverseProxies->CreateReverseProxy(p, nullptr));
       },
       "POST", kRPs, "{\"front_end\":{\"https_port\":70000}}\n"},
      {"read one, X-Fields",
       [](client::CloudAPI& a) {
         // The field mask leaves the path alone and is checked in the last column.
         return outcome(a.Customers.IngressReverseProxies->GetReverseProxyInfo(
             proxy(cu::NewGetReverseProxyInfoParams()).WithXFields("name"), nullptr));
       },
       "GET", std::string(kRPs) + "/rp1", "", "name"},
      {"update",
       [](client::CloudAPI& a) {
         // Update sends the complete proxy, not just the changed members, and reuses the create
         // type for it.
         auto p = proxy(cu::NewUpdateReverseProxyInfoParams())
                      .WithPayload(std::make_shared<Create>(decoded<Create>(kShopJSON)));
         return outcome(a.Customers.IngressReverseProxies->UpdateReverseProxyInfo(p, nullptr));
       },
       "PUT", std::string(kRPs) + "/rp1", body},
      {"update without a payload",
       [](client::CloudAPI& a) {
         // The IDs are set here, so the path is complete and only the body is missing.
         return outcome(a.Customers.IngressReverseProxies->UpdateReverseProxyInfo(
             proxy(cu::NewUpdateReverseProxyInfoParams()), nullptr));
       },
       "PUT", std::string(kRPs) + "/rp1"},
      {"delete",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.IngressReverseProxies->DeleteReverseProxy(
             proxy(cu::NewDeleteReverseProxyParams()), nullptr));
       },
       "DELETE", std::string(kRPs) + "/rp1"},
      {"renew the certificate: no body, no query",
       [](client::CloudAPI& a) {
         // A POST without a payload: the proxy ID in the path is all the request says.
         return outcome(a.Customers.IngressReverseProxies->RenewCertificate(
             proxy(cu::NewRenewCertificateParams()), nullptr));
       },
       "POST", std::string(kRPs) + "/rp1/renew-certificate"},
  };
  check(cases);
}

// The tables pass null parameters and still expect complete texts, since these print the path
// template and need no IDs.
TEST_F(AreaReverseProxies, Answers) {
  const std::string rp = kRP;
  checkAnswers(
      std::vector<AnswerCase>{{"the new id", 200, R"({"id":"rp-7"})",
                               "ok: [POST " + rp + "][200] createReverseProxyOK  &{ID:rp-7}"}},
      [&] { return api().Customers.IngressReverseProxies->CreateReverseProxy(nullptr, nullptr); });
  // A 400 has no typed answer in this operation, so it ends as an unexpected response with the raw
  // body "bad" in its text.
  checkAnswers(
      std::vector<AnswerCase>{
          {"renewed", 200, R"({"success":true})",
           "ok: [POST " + rp +
               "/{reverseproxy_id}/renew-certificate][200] renewCertificateOK  "
               "&{Success:true}"},
          {"no typed error", 400, "bad", "unexpected response: 400 Bad Request: bad ..."}},
      [&] { return api().Customers.IngressReverseProxies->RenewCertificate(nullptr, nullptr); });
  // The decoded proxy prints its back end as a pointer. The address differs between runs, so the
  // expected text breaks off after "0x".
  const AnswerCase read[] = {
      {"a proxy", 200, kShopJSON,
       "ok: [GET " + rp + "/{reverseproxy_id}][200] getReverseProxyInfoOK  &{BackEnd:0x..."},
      {"not found", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(read, [&] {
    return api().Customers.IngressReverseProxies->GetReverseProxyInfo(nullptr, nullptr);
  });

  // The reader does not validate: a scheme out of the list arrives, and Validate says so.
  answer(openapi_test::json(
      200, R"({"front_end":{"https_port":0,"scheme":"HTTPS"},"locked":false,"name":"x"})"));
  // Takes the answer set up just before it. The call succeeds although the scheme is outside the
  // allowed list.
  auto r = api().Customers.IngressReverseProxies->GetReverseProxyInfo(nullptr, nullptr);
  // Without a result there is no payload to check, so the test ends here on an error.
  ASSERT_TRUE(r) << r.error().text();
  // Two nested lists are expected, the outer for the proxy and the inner for its front end. Port 0
  // adds no failure, so the scheme stands alone.
  EXPECT_EQ(validation(*(*r)->GetPayload()),
            failureList({failureList({"scheme in body should be one of [http https both]"})}));
  // Both https_port 0 and locked false are missing from the written text. An answer that is read
  // and written again does not keep explicit zeros and false flags.
  EXPECT_EQ(marshalled(*(*r)->GetPayload()), R"({"front_end":{"scheme":"HTTPS"},"name":"x"})");
}

// Adds the braces around the members, decodes the result as a front end and returns its validation
// text, which is "ok" when nothing fails. Cases can then list just the members they are about.
std::string frontEnd(const std::string& members) {
  return validation(decoded<FrontEnd>("{" + members + "}"));
}

// Checks both edges of the range: 1 and 65535 pass, while 65536 and -1 fail. 0 passes too, because
// it counts as not set. The range covers https_port alone, so http_port 70000 is accepted.
TEST(AreaReverseProxiesModels, PortRangeAndScheme) {
  const std::string below = "https_port in body should be greater than or equal to 1";
  const std::string above = "https_port in body should be less than or equal to 65535";
  const std::string scheme = "scheme in body should be one of [http https both]";
  // The most negative 64-bit number must decode before it can fail the minimum, so the port has to
  // be held in a type that wide. Schemes are compared exactly: another case or a trailing space,
  // as in "both ", is refused, but an empty text skips the check. With "ftp" and 65536 together
  // both failures are reported, the port before the scheme, whatever their order in the input.
  struct Case {
    const char* members;
    std::string want;
  } cases[] = {
      {R"("https_port":0)", "ok"},
      {R"("https_port":1)", "ok"},
      {R"("https_port":65535)", "ok"},
      {R"("https_port":65536)", failureList({above})},
      {R"("https_port":-1)", failureList({below})},
      {R"("https_port":-9223372036854775808)", failureList({below})},
      {R"("http_port":70000)", "ok"},
      {R"("scheme":"")", "ok"},
      {R"("scheme":"http")", "ok"},
      {R"("scheme":"https")", "ok"},
      {R"("scheme":"both")", "ok"},
      {R"("scheme":"HTTPS")", failureList({scheme})},
      {R"("scheme":"Both")", failureList({scheme})},
      {R"("scheme":"both ")", failureList({scheme})},
      {R"("scheme":"ftp","https_port":0,"letsencrypt":{})", failureList({scheme})},
      {R"("scheme":"ftp","https_port":65536)", failureList({above, scheme})},
  };
  // EXPECT does not leave the loop, so one failing row does not hide the ones after it.
  for (const auto& c : cases) {
    // Adds the row's members to a failure message, since each row fails on the same source line.
    SCOPED_TRACE(c.members);
    EXPECT_EQ(frontEnd(c.members), c.want);
  }
}

// Stands above kModels because that table joins it into its texts at start-up, and initialization
// follows the order of definition within the file.
const std::string kList = "validation failure list:\n";

// The options object appears as soon as a back end exists, even if only serverpool_id was set.
// With no back end at all, as in the first row, nothing is written. Request and answer treat
// locked differently: create writes a set false, the answer drops it along with the false flags
// nested deeper. A list result is null when missing but [] when empty. The last row never gets as
// far as validation, because "no" is text and not a boolean, so its expected text is a decoding
// error.
const ReadCase kModels[] = {
    {"create: nothing set is valid and written as an empty object", readAs<Create>, "{}", "ok",
     "{}"},
    {"create: the front end's list stands whole inside the proxy's", readAs<Create>,
     R"({"front_end":{"https_port":70000}})",
     kList + kList + "https_port in body should be less than or equal to 65535"},
    {"create: a back end with only its pool still writes its options", readAs<Create>,
     R"({"back_end":{"serverpool_id":"p1"}})", "ok",
     R"({"back_end":{"options":{},"serverpool_id":"p1"}})"},
    {"create: any scheme, health-check scheme and same-site text in the back end", readAs<Create>,
     R"({"back_end":{"scheme":"gopher","options":{"health_check":{"scheme":"?"},"sticky_session_cookie":{"same_site":"nonsense"}}}})",
     "ok"},
    {"create: locked false is written, true too", readAs<Create>, R"({"locked":false,"name":"n"})",
     "ok", R"({"locked":false,"name":"n"})"},
    {"answer: false flags are never written", readAs<Show>,
     R"({"locked":false,"front_end":{"letsencrypt":{"enabled":false,"source":"acme"}},"back_end":{"options":{"sticky_session_cookie":{"secure":false,"http_only":false}}}})",
     "ok",
     R"({"back_end":{"options":{"sticky_session_cookie":{}}},"front_end":{"letsencrypt":{"source":"acme"}}})"},
    {"answer: a bad port fails the proxy", readAs<Show>, R"({"front_end":{"https_port":-1}})",
     kList + kList + "https_port in body should be greater than or equal to 1"},
    {"list: result missing", readAs<models::ReverseProxyList>, "{}", "ok", R"({"result":null})"},
    {"list: result null", readAs<models::ReverseProxyList>, R"({"result":null})", "ok",
     R"({"result":null})"},
    {"list: empty", readAs<models::ReverseProxyList>, R"({"result":[]})", "ok", R"({"result":[]})"},
    {"list: a flag as text", readAs<models::ReverseProxyList>, R"({"result":[{"locked":"no"}]})",
     "decode: "},
};

// Works on the models alone, without a client or a prepared answer.
TEST(AreaReverseProxiesModels, ProxiesAndLists) { checkReadCases(kModels); }

}  // namespace
}  // namespace area_test::ingress_reverse_proxies_area
