// How each construct's reader turns an answer into its typed result, typed error or API error,
// the status and texts they carry, what a download writes, and that no secret of an answer
// reaches an Error() text or the debug dump.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <sstream>
#include <string>

#include "fixture_client.h"
#include "sdk/openapi/api_error.h"

namespace fixture_test {
namespace {

using openapi_test::Answer;
using openapi_test::json;
using sdk::core::Result;

enum class Outcome { Success, Typed, APIError, Failure };

struct AnswerCase {
  const char* name;
  // The operation; a success yields its Error() text.
  std::function<Result<std::string>(client::CloudAPI&)> call;
  Answer answer;
  Outcome outcome;
  std::string text;  // the success's Error() text or the error's text
  bool (*isTyped)(const sdk::core::Error&) = nullptr;
};

template <class T>
bool typedAs(const sdk::core::Error& e) {
  return sdk::core::errorAs<T>(e) != nullptr;
}

template <class T>
Result<std::string> text(Result<T> r) {
  if (!r) return sdk::core::fail(r.error());
  return (*r)->Error();
}

const std::string kNotJSON = "no json <here>";
Answer bodyOf(int status) { return typed(status, "application/json", kNotJSON); }
std::string apiError(const char* statusLine, int code, const std::string& body = "no json <here>") {
  return std::string("unexpected response: ") + statusLine + ": " + body + " (status " +
         std::to_string(code) + "): {}";
}

Result<std::string> getThing(client::CloudAPI& api) {
  return text(api.Customers->GetThing(cu::NewGetThingParams().WithCustomerID("c1").WithThingID(7),
                                      nullptr));
}
Result<std::string> putThing(client::CloudAPI& api) {
  return text(api.Customers->PutThing(cu::NewPutThingParams().WithCustomerID("c1").WithThingID(7),
                                      nullptr));
}
Result<std::string> deleteThing(client::CloudAPI& api) {
  return text(api.Customers->DeleteThing(
      cu::NewDeleteThingParams().WithCustomerID("c1").WithThingID(7), nullptr));
}
Result<std::string> addThings(client::CloudAPI& api) {
  return text(api.Customers->AddThings(cu::NewAddThingsParams().WithCustomerID("c1"), nullptr));
}
Result<std::string> getLogo(client::CloudAPI& api) {
  std::ostringstream out;
  return text(api.Admin->GetLogo(nullptr, nullptr, out));
}
Result<std::string> examples(client::CloudAPI& api) {
  return text(api.Utilities->DownloadExamples(nullptr, nullptr));
}
Result<std::string> jwt(client::CloudAPI& api) {
  return text(api.Me->GetCurrentUserJWT(nullptr, nullptr));
}
Result<std::string> policy(client::CloudAPI& api) {
  return text(api.Admin->GetPolicy(nullptr, nullptr));
}
Result<std::string> names(client::CloudAPI& api) {
  return text(api.Customers->ListNames(cu::NewListNamesParams().WithCustomerID("c1"), nullptr));
}
Result<std::string> things(client::CloudAPI& api) {
  return text(api.Customers->ListThings(cu::NewListThingsParams().WithCustomerID("c1"), nullptr));
}
Result<std::string> kubeConfig(client::CloudAPI& api) {
  return text(
      api.Customers->GetKubeConfig(cu::NewGetKubeConfigParams().WithCustomerID("c1"), nullptr));
}
Result<std::string> settings(client::CloudAPI& api) {
  return text(api.Admin->GetDrelmSettings(nullptr, nullptr));
}
Result<std::string> pinCPUs(client::CloudAPI& api) {
  return text(
      api.Customers->PinCPUS(cu::NewPinCPUSParams().WithCustomerID("c1").WithVMID(1), nullptr));
}
Result<std::string> providers(client::CloudAPI& api) {
  return text(api.Admin->ListOIDCProviders(nullptr, nullptr));
}
Result<std::string> dnsRecord(client::CloudAPI& api) {
  return text(api.Customers->AddCustomerDNSRecord(
      cu::NewAddCustomerDNSRecordParams().WithCustomerID("c1"), nullptr));
}

const std::string kThing = "[GET /customers/{customer_id}/things/{thing_id}]";
const std::string kPut = "[PUT /customers/{customer_id}/things/{thing_id}]";
const std::string kDelete = "[DELETE /customers/{customer_id}/things/{thing_id}]";

const AnswerCase kCases[] = {
    // A model payload; typed errors never read their body; undocumented statuses.
    {"model", getThing, json(200, R"({"id":"t1","password":"hunter2","ratio":1.5,"other":[1]})"),
     Outcome::Success,
     kThing + "[200] getThingOK  &{Count:<nil> ID:t1 Name:<nil> Password:******** Ratio:1.5}"},
    {"empty body", getThing, json(200, ""), Outcome::Success,
     kThing + "[200] getThingOK  &{Count:<nil> ID: Name:<nil> Password:******** Ratio:0}"},
    {"broken model", getThing, json(200, R"({"ratio":"high"})"), Outcome::Failure,
     "json: cannot unmarshal string into field Thing.ratio of type float64"},
    {"no consumer", getThing, typed(200, "application/pdf", "%PDF"), Outcome::Failure,
     "no consumer: \"application/pdf\""},
    {"403", getThing, bodyOf(403), Outcome::Typed, kThing + "[403] getThingForbidden ",
     typedAs<cu::GetThingForbidden>},
    {"404", getThing, bodyOf(404), Outcome::Typed, kThing + "[404] getThingNotFound ",
     typedAs<cu::GetThingNotFound>},
    {"500", getThing, bodyOf(500), Outcome::APIError, apiError("500 Internal Server Error", 500)},
    // Several successes, one typed response each; a payload-less one is never read.
    {"first success", putThing, json(200, R"({"id":"i"})"), Outcome::Success,
     kPut + "[200] putThingOK  &{Count:<nil> ID:i Name:<nil> Password:******** Ratio:0}"},
    {"second success", putThing, bodyOf(201), Outcome::Success, kPut + "[201] putThingCreated "},
    {"conflict", putThing, bodyOf(409), Outcome::Typed, kPut + "[409] putThingConflict ",
     typedAs<cu::PutThingConflict>},
    {"undocumented 2xx", putThing, json(204, ""), Outcome::APIError,
     apiError("204 No Content", 204, "")},
    {"204", deleteThing, json(204, ""), Outcome::Success, kDelete + "[204] deleteThingNoContent "},
    {"204 bad request", deleteThing, bodyOf(400), Outcome::Typed,
     kDelete + "[400] deleteThingBadRequest ", typedAs<cu::DeleteThingBadRequest>},
    {"204 only", deleteThing, bodyOf(200), Outcome::APIError, apiError("200 OK", 200)},
    {"201", addThings, bodyOf(201), Outcome::Success,
     "[POST /customers/{customer_id}/things][201] addThingsCreated "},
    {"201 only", addThings, bodyOf(200), Outcome::APIError, apiError("200 OK", 200)},
    // Downloads: the typed 404 of an image download; a payload-less download.
    {"download not found", getLogo, bodyOf(404), Outcome::Typed,
     "[GET /admin/logo][404] getLogoNotFound ", typedAs<ad::GetLogoNotFound>},
    {"download undocumented", getLogo, typed(500, "image/png", "x"), Outcome::APIError,
     apiError("500 Internal Server Error", 500, "x")},
    {"payload-less download", examples,
     typed(200, "application/zip", std::string("PK\x03\x04\0\0", 6)), Outcome::Success,
     "[GET /utilities/examples][200] downloadExamplesOK "},
    // Bare text: JSON string or the text itself; a secret one never printed.
    {"JSON string", jwt, json(200, R"("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1In0.c2ln")"),
     Outcome::Success, "[GET /me/jwt][200] getCurrentUserJWTOK  ********"},
    {"unquoted JSON text", jwt, json(200, "eyJ"), Outcome::Failure, "json: "},
    {"plain text", policy, typed(200, "text/plain; charset=utf-8", "Be nice.\n"), Outcome::Success,
     "[GET /admin/policy][200] getPolicyOK  Be nice.\n"},
    {"text as JSON", policy, json(200, R"("a \"b\"")"), Outcome::Success,
     "[GET /admin/policy][200] getPolicyOK  a \"b\""},
    {"text as object", policy, json(200, "{}"), Outcome::Failure,
     "json: cannot unmarshal object into value of type string"},
    // Lists of texts and of models, top-level arrays.
    {"texts", names, json(200, R"(["a","b c"])"), Outcome::Success,
     "[GET /customers/{customer_id}/names][200] listNamesOK  [a b c]"},
    {"no texts", names, json(200, "[]"), Outcome::Success,
     "[GET /customers/{customer_id}/names][200] listNamesOK  []"},
    {"texts null", names, json(200, "null"), Outcome::Success,
     "[GET /customers/{customer_id}/names][200] listNamesOK  []"},
    {"texts as object", names, json(200, "{}"), Outcome::Failure,
     "json: cannot unmarshal object into value of type []string"},
    {"models", things, json(200, "[null]"), Outcome::Success,
     "[GET /customers/{customer_id}/things][200] listThingsOK  [<nil>]"},
    {"models as object", things, json(200, "{}"), Outcome::Failure,
     "json: cannot unmarshal object into value of type []*Thing"},
    // Two produced types: a text answer cannot fill a model, an empty one leaves it empty.
    {"text for a model", kubeConfig, typed(200, "text/plain", "apiVersion: v1"), Outcome::Failure,
     "cannot decode a text/plain answer into this payload"},
    {"empty text for a model", kubeConfig, typed(200, "text/plain", ""), Outcome::Success,
     "[GET /customers/{customer_id}/kube-config][200] getKubeConfigOK  &{Count:<nil> ID: "
     "Name:<nil> "
     "Password:******** Ratio:0}"},
    // Re-cased response names, the key order extension, free-form numbers kept as written.
    {"snake-case ID", settings, json(200, R"({"mid":1,"zeta":"z","alpha":"a"})"), Outcome::Success,
     "[GET /admin/settings][200] getDrelmSettingsOK  &{Zeta:z Alpha:a Mid:1}"},
    {"upper-camel ID", pinCPUs,
     json(200, R"({"any":1.50e3,"flag":true,"mode":"fast","port":8443})"), Outcome::Success,
     "[PUT /customers/{customer_id}/vms/{vm_id}/pin-cpus][200] pinCpuSOK  &{Any:1.50e3 "
     "Embedded:{Strict:{Name:<nil>}} "
     "Flag:true Items:[] Kind:<nil> List:[] Mode:fast Port:8443 Ref:<nil> Status:}"},
    {"lists and an inline object", pinCPUs,
     json(200,
          R"({"embedded":{"name":"e"},"items":[{"name":"a"},null],"list":["x","y z"],"ref":{}})"),
     Outcome::Success,
     "[PUT /customers/{customer_id}/vms/{vm_id}/pin-cpus][200] pinCpuSOK  &{Any:<nil> "
     "Embedded:{Strict:{Name:0x*}} Flag:false Items:[0x* <nil>] Kind:<nil> List:[x y z] Mode: "
     "Port:0 Ref:0x* Status:}"},
    {"initialisms", providers, json(200, R"({"name":"root"})"), Outcome::Success,
     "[GET /admin/oidc-providers][200] listOIdCProvidersOK  &{Children:[] Name:root "
     "Parent:<nil>}"},
    {"x-go-name and hyphenated keys", dnsRecord,
     json(200, R"({"ip_addr":"1.2.3.4","page-size":7,"vm_id":3})"), Outcome::Success,
     "[POST /customers/{customer_id}/dns-records][200] addCustomerDnsRecordOK  &{IPAddress:1.2.3.4 "
     "PageSize:7 "
     "VMID:3}"},
};

using FixtureAnswers = FixtureTest;

// The text with each address (0x and hex digits) written as 0x*: where a record sits differs
// from run to run.
std::string withoutAddresses(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 2, "0x") == 0 && i + 2 < s.size() && std::isxdigit(uint8_t(s[i + 2]))) {
      out += "0x*";
      for (i += 2; i < s.size() && std::isxdigit(uint8_t(s[i])); ++i) {
      }
      continue;
    }
    out.push_back(s[i++]);
  }
  return out;
}

TEST_F(FixtureAnswers, EachConstructReadsItsAnswer) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    answer(c.answer);
    auto r = c.call(api());
    if (c.outcome == Outcome::Success) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(withoutAddresses(*r), c.text);
      continue;
    }
    ASSERT_FALSE(r) << *r;
    if (c.outcome == Outcome::Failure) {
      EXPECT_TRUE(r.error().text().starts_with(c.text)) << r.error().text();
    } else {
      EXPECT_EQ(r.error().text(), c.text);
    }
    EXPECT_EQ(c.isTyped != nullptr && c.isTyped(r.error()), c.outcome == Outcome::Typed);
    // A typed answer says its status as the API error does, for callers that ask either.
    const auto* typed = sdk::core::errorAs<sdk::openapi::TypedResponse>(r.error());
    EXPECT_EQ(typed != nullptr, c.outcome == Outcome::Typed);
    if (typed != nullptr) {
      EXPECT_EQ(typed->code(), c.answer.status);
    }
    EXPECT_EQ(sdk::openapi::isAnswerStatus(r.error(), c.answer.status),
              c.outcome != Outcome::Failure);
    EXPECT_EQ(sdk::core::errorAs<sdk::openapi::APIError>(r.error()) != nullptr,
              c.outcome == Outcome::APIError);
  }
}

TEST_F(FixtureAnswers, SeveralSuccessesAreToldApartByCode) {
  auto p = cu::NewPutThingParams().WithCustomerID("c1").WithThingID(7);
  answer(json(200, R"({"id":"i"})"));
  auto ok = api().Customers->PutThing(p, nullptr);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ((*ok)->code(), 200);
  auto* replaced = dynamic_cast<cu::PutThingOK*>(ok->get());
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->GetPayload()->ID, "i");
  answer(json(201, ""));
  auto created = api().Customers->PutThing(p, nullptr);
  ASSERT_TRUE(created) << created.error().text();
  EXPECT_EQ((*created)->code(), 201);
  EXPECT_NE(dynamic_cast<cu::PutThingCreated*>(created->get()), nullptr);
}

TEST_F(FixtureAnswers, DownloadsCopyTheBodyIntoTheCallersStream) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  answer(typed(200, "image/png", png));
  std::ostringstream logo;
  auto r = api().Admin->GetLogo(nullptr, nullptr, logo);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(logo.str(), png);
  EXPECT_EQ((*r)->GetPayload(), &logo);
  EXPECT_TRUE((*r)->Error().starts_with("[GET /admin/logo][200] getLogoOK  0x")) << (*r)->Error();

  const std::string zip("PK\x03\x04\x14\0\0\0", 8);
  answer(typed(200, "application/zip", zip));
  std::ostringstream archive;
  auto cli = api().Utilities->GetCli(client::utilities::NewGetCliParams().WithPlatform("linux"),
                                     nullptr, archive);
  ASSERT_TRUE(cli) << cli.error().text();
  EXPECT_EQ(archive.str(), zip);

  // An empty answer writes nothing and succeeds; a stream that refuses the bytes fails the call.
  answer(typed(200, "application/zip", ""));
  std::ostringstream empty;
  EXPECT_TRUE(api().Utilities->GetCli(nullptr, nullptr, empty));
  EXPECT_EQ(empty.str(), "");
  answer(typed(200, "application/zip", zip));
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  auto failed = api().Utilities->GetCli(nullptr, nullptr, broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "writing the download to the output stream failed");
  // A 404 of the image download writes nothing.
  answer(typed(404, "image/png", png));
  std::ostringstream missing;
  EXPECT_FALSE(api().Admin->GetLogo(nullptr, nullptr, missing));
  EXPECT_EQ(missing.str(), "");
}

// The status decides before the body is read: a payload-less download and a typed error never
// wait for a body that stalls; a download streams a large body whole, and a cut-off one fails with
// the part that arrived already in the stream.
TEST_F(FixtureAnswers, DownloadsStreamAndTheStatusDecides) {
  using End = Answer::End;
  auto stalled = [](int status, const char* type) {
    Answer a = typed(status, type, std::string(4096, 'z'));
    a.end = End::kStall;
    a.sent = 10;
    return a;
  };
  // The calls' bound, like the check below it, is far above what they take on a loaded machine:
  // only a wait for a stalled body reaches either.
  auto bounded = [](auto params) {
    params.SetTimeout(std::chrono::seconds(40));
    return params;
  };
  auto start = std::chrono::steady_clock::now();
  answer(stalled(200, "application/zip"));
  EXPECT_TRUE(api().Utilities->DownloadExamples(
      bounded(client::utilities::NewDownloadExamplesParams()), nullptr));
  answer(stalled(404, "image/png"));
  std::ostringstream none;
  auto missing = api().Admin->GetLogo(bounded(ad::NewGetLogoParams()), nullptr, none);
  ASSERT_FALSE(missing);
  EXPECT_NE(sdk::core::errorAs<ad::GetLogoNotFound>(missing.error()), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

  std::string big(3 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  answer(typed(200, "application/zip", big));
  std::ostringstream whole;
  ASSERT_TRUE(api().Utilities->GetCli(nullptr, nullptr, whole));
  EXPECT_TRUE(whole.str() == big) << whole.str().size();

  Answer cut = typed(200, "application/zip", big);
  cut.end = End::kCut;
  cut.sent = 100000;
  answer(cut);
  std::ostringstream part;
  auto failed = api().Utilities->GetCli(nullptr, nullptr, part);
  ASSERT_FALSE(failed);
  EXPECT_EQ(part.str(), big.substr(0, part.str().size()));
  EXPECT_LE(part.str().size(), cut.sent);
}

TEST_F(FixtureAnswers, PayloadsOfBareAndListForms) {
  answer(json(200, R"([{"id":"a"},null,{}])"));
  auto list = api().Customers->ListThings(cu::NewListThingsParams().WithCustomerID("c1"), nullptr);
  ASSERT_TRUE(list) << list.error().text();
  ASSERT_TRUE((*list)->GetPayload());
  const auto& items = *(*list)->GetPayload();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->ID, "a");
  EXPECT_EQ(items[1], nullptr);
  EXPECT_NE(items[2], nullptr);

  answer(json(200, R"("eyJ.a.b")"));
  auto token = api().Me->GetCurrentUserJWT(nullptr, nullptr);
  ASSERT_TRUE(token) << token.error().text();
  EXPECT_EQ((*token)->GetPayload(), "eyJ.a.b");
  answer(json(200, ""));
  token = api().Me->GetCurrentUserJWT(nullptr, nullptr);
  ASSERT_TRUE(token) << token.error().text();
  EXPECT_EQ((*token)->GetPayload(), "");

  answer(json(200, R"({"any":123456789012345678901234567890.000})"));
  auto rules = api().Customers->PinCPUS(cu::NewPinCPUSParams().WithCustomerID("c1"), nullptr);
  ASSERT_TRUE(rules) << rules.error().text();
  EXPECT_EQ((*rules)->GetPayload()->Any.text(), "123456789012345678901234567890.000");
  auto written = (*rules)->GetPayload()->MarshalBinary();
  ASSERT_TRUE(written);
  EXPECT_NE(written->find(R"("any":123456789012345678901234567890.000)"), std::string::npos)
      << *written;
}

// Real secret values of an answer: masked in the Error() text, nested in an embedded model, in a
// free-form object and in a list, and never in the debug dump.
TEST_F(FixtureAnswers, SecretsNeverReachTextsOrTheDump) {
  answer(json(200, R"({"Api-Key":"k-123","name":"n","psk":"psk-456","tokens":["t-789"],
    "login":{"user":"u","token":"tok-1","private_key":"pk-2"},
    "extra":{"password":"pw-3","n":1.50,"deep":{"secret":"s-4"}}})"));
  auto r = api().Customers->GetVMBackup(cu::NewGetVMBackupParams().WithCustomerID("c1"), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->Login.Token, "tok-1");
  EXPECT_EQ(
      (*r)->Error(),
      "[GET /customers/{customer_id}/secrets][200] getVmBackupOK  &{APIKey:******** Child:<nil> "
      "Extra:map[deep:map[secret:********] n:1.50 password:********] "
      "Login:{Credentials:{PrivateKey:******** "
      "Token:******** User:u}} Name:n Psk:******** Tokens:********}");
  answer(json(200, R"("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1In0.c2ln")"));
  ASSERT_TRUE(api().Me->GetCurrentUserJWT(nullptr, nullptr));
  std::string dump = FixtureTest::dump();
  EXPECT_NE(dump.find("GET /api/1/customers/c1/secrets"), std::string::npos) << dump;
  for (const char* secret : {"k-123", "psk-456", "t-789", "tok-1", "pk-2", "pw-3", "s-4", "eyJ"}) {
    EXPECT_EQ(dump.find(secret), std::string::npos) << secret << "\n" << dump;
  }
}

// A member whose name tells a secret but that the description marks no secret (an access key
// answered beside its secret) prints in the Error() text as it is; its marked and named
// neighbours stay masked, and the debug dump masks it by its name all the same.
TEST_F(FixtureAnswers, MarkedNoSecretPrintsInTexts) {
  answer(json(200, R"({"access_key":"AKIA-shown-12","key":"ans-key-13","label":"l"})"));
  auto put = cu::NewPutVaultParams().WithCustomerID("c1").WithKey("q").WithRegion("eu-1");
  auto r = api().Customers->PutVault(put, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->Error(),
            "[PUT /customers/{customer_id}/vaults][200] putVaultOK  &{AccessKey:AKIA-shown-12 "
            "Entries:[] Key:******** Label:l Material:******** Owner:{VaultEntry:{Content:******** "
            "Path:}}}");
  const std::string dump = FixtureTest::dump();
  EXPECT_NE(dump.find("PUT /api/1/customers/c1/vaults"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("AKIA-shown-12"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("ans-key-13"), std::string::npos) << dump;
}

// What the description marks secret, where the names do not tell: real values of a request and
// of its answers in every marked place (a query parameter, a body member, a free-form member, a
// member of an embedded model and of a listed one, a whole text body, a whole answer) reach the
// platform as they are and neither the Error() texts nor the debug dump.
TEST_F(FixtureAnswers, MarkedSecretsNeverReachTextsOrTheDump) {
  const std::string vault = R"({"key":"ans-key-1","label":"shown","material":{"pem":"ans-pem-2"},
    "owner":{"content":"ans-content-3","path":"/o"},"entries":[{"content":"ans-content-4","path":"/e"}]})";
  auto body = std::make_shared<models::Vault>();
  body->Key = "req-key-5";
  body->Label = "label-a";
  body->Owner.Content = "req-content-6";
  body->Entries = std::vector{std::make_shared<models::VaultEntry>()};
  (*body->Entries)[0]->Content = "req-content-7";
  auto put = cu::NewPutVaultParams()
                 .WithCustomerID("c1")
                 .WithKey("req-query-8")
                 .WithRegion("eu-1")
                 .WithPayload(body);
  struct Case {
    const char* name;
    std::function<Result<std::string>(client::CloudAPI&)> call;
    Answer answer;
    std::string text;  // the Error() text of the success or of the typed error
  } cases[] = {
      {"marked members of a model answer",
       [&](client::CloudAPI& api) { return text(api.Customers->PutVault(put, nullptr)); },
       json(
           200,
           R"({"key":"ans-key-1","label":"shown","material":"ans-pem-2","owner":{"content":"ans-content-3"}})"),
       "[PUT /customers/{customer_id}/vaults][200] putVaultOK  &{AccessKey: Entries:[] "
       "Key:******** "
       "Label:shown "
       "Material:******** Owner:{VaultEntry:{Content:******** Path:}}}"},
      {"marked members of a typed error",
       [&](client::CloudAPI& api) { return text(api.Customers->PutVault(put, nullptr)); },
       json(409, R"({"key":"ans-key-1","material":["ans-pem-2"]})"),
       "[PUT /customers/{customer_id}/vaults][409] putVaultConflict  &{AccessKey: Entries:[] "
       "Key:******** "
       "Label: "
       "Material:******** Owner:{VaultEntry:{Content:******** Path:}}}"},
      {"a marked bare text answer",
       [](client::CloudAPI& api) {
         return text(
             api.Customers->GetConsole(cu::NewGetConsoleParams().WithCustomerID("c1"), nullptr));
       },
       json(200, R"("https://console.example/vnc?t=ans-url-9")"),
       "[GET /customers/{customer_id}/console][200] getConsoleOK  ********"},
      {"a marked whole answer",
       [](client::CloudAPI& api) {
         return text(api.Customers->GetVaultText(cu::NewGetVaultTextParams().WithCustomerID("c1"),
                                                 nullptr));
       },
       json(200, vault), "[GET /customers/{customer_id}/vault-text][200] getVaultTextOK  ********"},
      {"a marked whole answer in text form",
       [](client::CloudAPI& api) {
         return text(api.Customers->GetVaultText(cu::NewGetVaultTextParams().WithCustomerID("c1"),
                                                 nullptr));
       },
       typed(200, "text/plain", "apiVersion: v1\nlabel: shown\nclient-key-data: ans-text-10\n"),
       ""},
      {"a marked text body",
       [](client::CloudAPI& api) {
         auto p = cu::NewSetVaultTextParams().WithCustomerID("c1").WithPayload("req-text-11");
         auto r = api.Customers->SetVaultText(p, nullptr);
         if (!r) return Result<std::string>(sdk::core::fail(r.error()));
         return Result<std::string>(std::string());
       },
       openapi_test::Answer{204}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    answer(c.answer);
    auto r = c.call(api());
    std::string got = r ? *r : r.error().text();
    if (!c.text.empty()) {
      EXPECT_EQ(got, c.text);
    }
    const std::string dump = FixtureTest::dump();
    for (const char* secret :
         {"ans-key-1", "ans-pem-2", "ans-content-3", "ans-content-4", "req-key-5", "req-content-6",
          "req-content-7", "req-query-8", "ans-url-9", "ans-text-10", "req-text-11"}) {
      EXPECT_EQ(got.find(secret), std::string::npos) << secret << "\n" << got;
      EXPECT_EQ(dump.find(secret), std::string::npos) << secret << "\n" << dump;
    }
  }
  // The values went out as they are; only what the marks name is masked in the dump.
  const auto sent = server().requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().body, "req-text-11");
  const std::string dump = FixtureTest::dump();
  EXPECT_NE(dump.find("?key=********&region=eu-1"), std::string::npos) << dump;
  EXPECT_NE(dump.find(R"("label":"label-a")"), std::string::npos) << dump;
  EXPECT_NE(dump.find(R"("label":"shown")"), std::string::npos) << dump;
  server().clearRequests();
  answer(json(200, "{}"));
  ASSERT_TRUE(api().Customers->PutVault(put, nullptr));
  EXPECT_EQ(server().last().target, "/api/1/customers/c1/vaults?key=req-query-8&region=eu-1");
  EXPECT_NE(server().last().body.find(R"("content":"req-content-7")"), std::string::npos);
}

}  // namespace
}  // namespace fixture_test
