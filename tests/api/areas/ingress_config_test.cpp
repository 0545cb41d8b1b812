// The whole ingress configuration of a cloudspace and its Traefik settings: a PUT upgrade without
// a body, two Traefik operations without X-Fields whose 200 answer is never read, the proxy type
// checked as exact text, free-form "config" sent as the caller built it, and a configuration whose
// three lists each report only their first failing entry.
#include "swagger/generated/models/ingress_config.h"

#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/generate_traefik_config_parameters.h"
#include "swagger/generated/client/customers/generate_traefik_config_responses.h"
#include "swagger/generated/client/customers/get_ingress_config_parameters.h"
#include "swagger/generated/client/customers/get_ingress_config_responses.h"
#include "swagger/generated/client/customers/ingress_config_service.h"
#include "swagger/generated/client/customers/update_traefik_config_parameters.h"
#include "swagger/generated/client/customers/update_traefik_config_responses.h"
#include "swagger/generated/client/customers/updatet_ingress_config_parameters.h"
#include "swagger/generated/client/customers/updatet_ingress_config_responses.h"
#include "swagger/generated/client/customers/upgrade_ingress_config_parameters.h"
#include "swagger/generated/client/customers/upgrade_ingress_config_responses.h"
#include "swagger/generated/models/full_ignress_config.h"

namespace area_test::ingress_config_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaIngressConfig = RequestTable;
using Full = models::FullIgnressConfig;
using Traefik = models::IngressConfig;

// The path as requested, with customer "c" and cloudspace "s" filled in. It must agree with the
// IDs that at() sets, while kPath below keeps the placeholders because answer texts print the
// template.
constexpr const char* kIngress = "/api/1/customers/c/cloudspaces/s/ingress";
constexpr const char* kPath = "/customers/{customer_id}/cloudspaces/{cloudspace_id}/ingress";

// Fills in the two path IDs for a parameter type that has both setters. It takes the parameters by
// value and returns the same type, so operation-specific calls such as WithXFields or WithPayload
// can be chained onto the result.
template <class P>
P at(P p) {
  p.SetCustomerID("c");
  p.SetCloudspaceID("s");
  return p;
}

// Serves as both input and expected output: it is decoded into a record and must come back from
// the encoder byte for byte. Keep it compact, with its keys in the order the encoder writes them,
// or the comparison fails although the data is equal.
constexpr const char* kFullJSON =
    R"({"load_balancers":[{"front_end":{"port":443},"name":"lb"}],"reverse_proxies":[],)"
    R"("server_pools":[{"hosts":[{"address":"10.0.0.5"}],"name":"web"}]})";
// The config mixes a nested object with a list of a string, a fraction and a null. All of it has
// to survive the round trip, including 1.5 as a fraction and the null inside the list, although a
// null for config itself is dropped.
constexpr const char* kTraefikJSON =
    R"({"config":{"entryPoints":{"web":{"address":":80"}},"log":["INFO",1.5,null]},"proxy_type":"traefik:2.3"})";

// Rows name the method, path, body and X-Fields value in that order. Trailing columns are left off
// where nothing is expected, so a row that ends at its path describes a request without a body.
TEST_F(AreaIngressConfig, Requests) {
  const RequestCase cases[] = {
      {"read the configuration",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.IngressConfig->GetIngressConfig(
             at(cu::NewGetIngressConfigParams()).WithXFields("server_pools"), nullptr));
       },
       "GET", std::string(kIngress) + "/config", "", "server_pools"},
      {"replace it whole",
       [](client::CloudAPI& a) {
         // The record is decoded from the same text that the row expects. The only difference on
         // the wire is the newline that ends an encoded body.
         auto p = at(cu::NewUpdatetIngressConfigParams())
                      .WithPayload(std::make_shared<Full>(decoded<Full>(kFullJSON)));
         return outcome(a.Customers.IngressConfig->UpdatetIngressConfig(p, nullptr));
       },
       "PUT", std::string(kIngress) + "/config", std::string(kFullJSON) + "\n"},
      {"replace without a payload",
       [](client::CloudAPI& a) {
         // With no payload there is no body at all, not even "null". Compare the next case, where
         // an empty record does produce one.
         return outcome(a.Customers.IngressConfig->UpdatetIngressConfig(
             at(cu::NewUpdatetIngressConfigParams()), nullptr));
       },
       "PUT", std::string(kIngress) + "/config"},
      {"replace with a record that holds no list",
       [](client::CloudAPI& a) {
         // The record exists but its lists were never set, so each key is written with null. An
         // empty list would be written as [] instead.
         auto p = at(cu::NewUpdatetIngressConfigParams()).WithPayload(std::make_shared<Full>());
         return outcome(a.Customers.IngressConfig->UpdatetIngressConfig(p, nullptr));
       },
       "PUT", std::string(kIngress) + "/config",
       "{\"load_balancers\":null,\"reverse_proxies\":null,\"server_pools\":null}\n"},
      {"upgrade: a PUT without a body",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.IngressConfig->UpgradeIngressConfig(
             at(cu::NewUpgradeIngressConfigParams()), nullptr));
       },
       "PUT", std::string(kIngress) + "/config/upgrade"},
      {"generate the Traefik configuration, never X-Fields",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.IngressConfig->GenerateTraefikConfig(
             at(cu::NewGenerateTraefikConfigParams()), nullptr));
       },
       "GET", std::string(kIngress) + "/traefik"},
      {"Traefik settings: free-form config sent as built",
       [](client::CloudAPI& a) {
         // Decoding and re-encoding must not reorder or convert anything inside config, which the
         // type holds without a schema of its own.
         auto p = at(cu::NewUpdateTraefikConfigParams())
                      .WithPayload(std::make_shared<Traefik>(decoded<Traefik>(kTraefikJSON)));
         return outcome(a.Customers.IngressConfig->UpdateTraefikConfig(p, nullptr));
       },
       "PUT", std::string(kIngress) + "/traefik", std::string(kTraefikJSON) + "\n"},
      {"Traefik settings: an unknown proxy type goes out unchecked, no config no key",
       [](client::CloudAPI& a) {
         // Only ProxyType is set. Validation would refuse "nginx", as the model cases below show
         // for other texts, but sending does not validate, so a caller who wants the check must
         // run it first.
         auto body = std::make_shared<Traefik>();
         body->ProxyType = "nginx";
         return outcome(a.Customers.IngressConfig->UpdateTraefikConfig(
             at(cu::NewUpdateTraefikConfigParams()).WithPayload(body), nullptr));
       },
       "PUT", std::string(kIngress) + "/traefik", "{\"proxy_type\":\"nginx\"}\n"},
      {"Traefik settings without a payload",
       [](client::CloudAPI& a) {
         // This case skips at(), so both IDs are empty and the path keeps their empty segments as
         // double slashes. Nothing stops the call for a missing ID.
         return outcome(a.Customers.IngressConfig->UpdateTraefikConfig(
             cu::NewUpdateTraefikConfigParams(), nullptr));
       },
       "PUT", "/api/1/customers//cloudspaces//ingress/traefik"},
  };
  check(cases);
}

// These cases call with null parameters, which the client accepts. The expected texts start with
// "ok: " for a typed answer, and otherwise hold the error's own text.
TEST_F(AreaIngressConfig, Answers) {
  const std::string path = kPath;
  // The two Traefik answers carry nothing: their body is never read, JSON or not.
  const AnswerCase generated[] = {
      {"not JSON", 200, "entryPoints: {web: :80}",
       "ok: [GET " + path + "/traefik][200] generateTraefikConfigOK "},
      {"empty", 200, "", "ok: [GET " + path + "/traefik][200] generateTraefikConfigOK "},
      {"no typed error", 500, "down",
       "unexpected response: 500 Internal Server Error: down (status 500): {}"},
  };
  // The first row's body is not valid JSON and the second's is empty, yet both give the same text.
  // A 500 does have its body read, since "down" appears in the error.
  checkAnswers(generated, [&] {
    return api().Customers.IngressConfig->GenerateTraefikConfig(nullptr, nullptr);
  });
  // Only 200 counts as success for this operation. A 201 falls through to the unexpected-response
  // error even though it is in the 2xx range.
  checkAnswers(
      std::vector<AnswerCase>{
          {"not JSON", 200, "<ok/>", "ok: [PUT " + path + "/traefik][200] updateTraefikConfigOK "},
          {"created is no success", 201, "", "unexpected response: 201 Created:  ..."}},
      [&] { return api().Customers.IngressConfig->UpdateTraefikConfig(nullptr, nullptr); });
  // An answer with a payload prints two spaces and then the record, whereas the Traefik answers
  // above end after one space.
  checkAnswers(
      std::vector<AnswerCase>{{"upgraded", 200, R"({"success":true})",
                               "ok: [PUT " + path +
                                   "/config/upgrade][200] upgradeIngressConfigOK  "
                                   "&{Success:true}"}},
      [&] { return api().Customers.IngressConfig->UpgradeIngressConfig(nullptr, nullptr); });
  // A body of success:false is still an "ok" outcome: the status decides, and the caller has to
  // look at the flag in the payload.
  checkAnswers(
      std::vector<AnswerCase>{{"replaced", 200, R"({"success":false})",
                               "ok: [PUT " + path +
                                   "/config][200] updatetIngressConfigOK  "
                                   "&{Success:false}"}},
      [&] { return api().Customers.IngressConfig->UpdatetIngressConfig(nullptr, nullptr); });
  // An empty 200 body is not a decoding error here but gives a record with nothing set. A wrong
  // JSON type, such as an object where server_pools needs a list, does fail with a "json: " error.
  const AnswerCase read[] = {
      {"empty body: three absent lists", 200, "",
       "ok: [GET " + path +
           "/config][200] getIngressConfigOK  &{LoadBalancers:[] ReverseProxies:[] "
           "ServerPools:[]}"},
      {"a list that is an object", 200, R"({"server_pools":{}})", "json: ..."},
      {"not found", 404, "", "unexpected response: 404 Not Found:  (status 404): {}"},
  };
  checkAnswers(read,
               [&] { return api().Customers.IngressConfig->GetIngressConfig(nullptr, nullptr); });
}

// This header opens every failure list, and a nested list brings its own copy. The string must
// stay above kModels, which concatenates it during start-up: objects in one source file are
// initialized from top to bottom.
const std::string kList = "validation failure list:\n";
const std::string kProxyType = "proxy_type in body should be one of [traefik:2.3]";

// Each row reads the input and compares the validation text and, where a last column is given, the
// text written back. In the two-failure row the null balancer is skipped, the second lacks its
// port and the third is never reached. That gives three headers (configuration, balancer, front
// end) before "port", then two more (proxy, front end) before "scheme". An empty proxy_type skips
// the check of allowed values, while "traefik:2.4" does not.
const ReadCase kModels[] = {
    {"no list at all is valid, written as three nulls", readAs<Full>, "{}", "ok",
     R"({"load_balancers":null,"reverse_proxies":null,"server_pools":null})"},
    {"three empty lists", readAs<Full>,
     R"({"load_balancers":[],"reverse_proxies":[],"server_pools":[]})", "ok",
     R"({"load_balancers":[],"reverse_proxies":[],"server_pools":[]})"},
    // The first invalid load balancer ends its list; the reverse proxies are still checked, and
    // no name carries a list key or an index.
    {"two bad load balancers and a bad proxy: two failures", readAs<Full>,
     R"({"load_balancers":[null,{"front_end":{}},{"front_end":{"ip_address":"x"}}],)"
     R"("reverse_proxies":[{"front_end":{"scheme":"HTTP"}}],"server_pools":[null,{"hosts":[null]}]})",
     kList + kList + kList + "port in body is required\n" + kList + kList +
         "scheme in body should be one of [http https both]"},
    {"server pools never fail", readAs<Full>,
     R"({"server_pools":[{"locked":true,"hosts":[{}]},null]})", "ok"},
    {"proxy type: empty passes and is left out", readAs<Traefik>, R"({"proxy_type":""})", "ok",
     "{}"},
    {"proxy type: the one allowed text", readAs<Traefik>, R"({"proxy_type":"traefik:2.3"})", "ok",
     R"({"proxy_type":"traefik:2.3"})"},
    {"proxy type: a capital letter", readAs<Traefik>, R"({"proxy_type":"Traefik:2.3"})",
     kList + kProxyType},
    {"proxy type: another version", readAs<Traefik>, R"({"proxy_type":"traefik:2.4"})",
     kList + kProxyType},
    {"config: an array", readAs<Traefik>, R"({"config":[1,"two",{"three":3}]})", "ok",
     R"({"config":[1,"two",{"three":3}]})"},
    {"config: a bare string", readAs<Traefik>, R"({"config":"raw"})", "ok", R"({"config":"raw"})"},
    {"config: null reads as absent", readAs<Traefik>, R"({"config":null})", "ok", "{}"},
};

// Needs no API fixture, because the rows only decode, validate and encode models.
TEST(AreaIngressConfigModels, ListsProxyTypeAndConfig) { checkReadCases(kModels); }

}  // namespace
}  // namespace area_test::ingress_config_area
