// The exact request of each construct of the fixture: method, raw path and query, the headers
// that depend on the operation, and the body bytes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture_client.h"

namespace fixture_test {
namespace {

using sdk::core::Result;

// A file part's contents with a name, read in small pieces.
class MemoryFile final : public sdk::openapi::NamedReader {
 public:
  // Both strings are taken by value and moved in, so the reader owns its data and a caller may
  // pass temporaries.
  MemoryFile(std::string name, std::string data) : name_(std::move(name)), data_(std::move(data)) {}
  std::string name() const override { return name_; }
  // Hands out at most 7 bytes a call, so an upload has to loop: the 13 bytes of "%PDF-1.4 body"
  // come as 7, then 6, then 0, which marks the end.
  Result<size_t> read(char* buf, size_t n) override {
    // off_ never passes data_.size(), so the unsigned subtraction can't wrap; at the end it gives
    // 0.
    size_t k = std::min({n, data_.size() - off_, size_t{7}});
    std::copy_n(data_.data() + off_, k, buf);
    off_ += k;
    return k;
  }

 private:
  std::string name_, data_;
  size_t off_ = 0;
};

// One row of the table. Rows are filled by position, so the order of the fields matters, and a row
// may stop early and take the defaults of the rest.
struct RequestCase {
  const char* name;
  // Builds its parameters when the test runs it, not when the table is made, and reduces each
  // operation's own result type to plain success or failure.
  std::function<Result<void>(client::CloudAPI&)> call;
  const char* method;
  // Compared before any decoding, so the escaping and the order of the query are part of what is
  // checked.
  const char* target;  // raw path and query
  // Headers that must be there with this value, or (none) must not be there at all.
  std::vector<std::pair<const char*, std::optional<std::string>>> headers;
  // A row that leaves this out still checks it: the body must then be empty.
  std::string body;  // a multipart boundary reads as "B"
  // What the server replies. Operations that expect another status or media type set their own,
  // since the test requires the call to succeed.
  openapi_test::Answer answer = openapi_test::json(200, "{}");
};

// Equals the empty optional a missing header gives; a header sent with an empty value would not
// match it.
constexpr std::nullopt_t kAbsent = std::nullopt;

// Sets the name alone. No name is written as null and an empty one as "", while the other fields
// stay out of the JSON until they are set.
std::shared_ptr<models::Thing> thing(std::optional<std::string> name) {
  auto t = std::make_shared<models::Thing>();
  t->Name = std::move(name);
  return t;
}

const RequestCase kCases[] = {
    // Parameters: X-Fields first, escaped path values, an integer path value.
    {"path values and X-Fields",
     [](client::CloudAPI& api) {
       // The slash in the ID must become %2F, or it would split the path into one more segment. A
       // space is %20 here but + in a query.
       auto p =
           cu::NewGetThingParams().WithCustomerID("c/1 x").WithThingID(-5).WithXFields("id,name");
       return outcome(api.Customers->GetThing(p, nullptr));
     },
     "GET",
     "/api/1/customers/c%2F1%20x/things/-5",
     {{"Accept", "application/json"}, {"X-Fields", "id,name"}, {"Content-Type", kAbsent}}},
    // A fresh record: required text empty (not sent), required integer 0 (sent), a hyphenated name.
    {"fresh record",
     [](client::CloudAPI& api) {
       // The page size is never set and still goes out as page-size=0; the optional parameters
       // left unset don't appear.
       auto p = cu::NewAddCustomerDNSRecordParams().WithCustomerID("c1").WithDomain("a b");
       return outcome(api.Customers->AddCustomerDNSRecord(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/dns-records?domain=a+b&page-size=0",
     {{"Content-Type", "application/json"}, {"X-Fields", kAbsent}}},
    // Defaults, required ones included; an empty list and an empty text are not sent.
    {"defaults",
     [](client::CloudAPI& api) {
       auto p = cu::NewAddCustomerDNSRecordParams().WithXFields("x").WithCustomerID("gone");
       // Starts the record over rather than filling gaps: the X-Fields set above is gone from the
       // request. Values the call needs must therefore be set after this line, as the ID and
       // domain are.
       p.SetDefaults();
       p.SetCustomerID("c1");
       p.SetDomain("d");
       return outcome(api.Customers->AddCustomerDNSRecord(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/"
     "dns-records?domain=d&exchange_rate=0&limit=25&page-size=10&permanently=false&type=A",
     {{"X-Fields", kAbsent}}},
    {"lists, floats and a field named by x-go-name",
     [](client::CloudAPI& api) {
       auto p =
           cu::NewAddCustomerDNSRecordParams().WithCustomerID("c1").WithDomain("d").WithPageSize(
               -1);
       // A list is joined with commas and then escaped as one value, so 1 and -2 become
       // flags=1%2C-2.
       p.SetFlags(std::vector<int64_t>{1, -2});
       // An item's own comma comes out just like the separator: these two items give a%2Cb%2Cc.
       p.SetInclude(std::vector<std::string>{"a", "b,c"});
       p.SetIPAddress("10.0.0.1");
       // Queries write floats without an exponent, here as a 1 followed by 21 zeros.
       p.SetExchangeRate(1e21);
       // An optional false that was set is sent, unlike the empty reason below. The target lists
       // parameters by name, not in the order of these calls.
       p.SetPermanently(false);
       p.SetReason("");
       p.SetType("MX");
       return outcome(api.Customers->AddCustomerDNSRecord(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/dns-records?domain=d&exchange_rate=1000000000000000000000&flags=1%2C-2"
     "&include=a%2Cb%2Cc&ip_addr=10.0.0.1&page-size=-1&permanently=false&type=MX"},
    // Bodies.
    {"text/plain body is the text itself",
     [](client::CloudAPI& api) {
       // The newline, quotes and angle brackets must arrive untouched, with no JSON quoting and no
       // newline added at the end.
       auto p = ad::NewSetPolicyParams().WithPayload(std::string("line <1>\n& \"two\""));
       return outcome(api.Admin->SetPolicy(p, nullptr));
     },
     "PUT",
     "/api/1/admin/policy",
     {{"Content-Type", "text/plain"}, {"Accept", "application/json"}},
     "line <1>\n& \"two\""},
    {"no text body",
     [](client::CloudAPI& api) { return outcome(api.Admin->SetPolicy(nullptr, nullptr)); },
     "PUT",
     "/api/1/admin/policy",
     {{"Content-Type", "text/plain"}},
     ""},
    {"JSON string body",
     [](client::CloudAPI& api) {
       auto p = ad::NewSetSupportTextParams().WithPayload(std::string("a<b> \"c\""));
       return outcome(api.Admin->SetSupportText(p, nullptr));
     },
     "PUT",
     "/api/1/admin/support-text",
     {{"Content-Type", "application/json"}},
     "\"a<b> \\\"c\\\"\"\n",
     openapi_test::json(204, "")},
    {"list of texts body",
     [](client::CloudAPI& api) {
       auto p = cu::NewSetNamesParams().WithCustomerID("c1").WithPayload(
           std::vector<std::string>{"x", "y&z"});
       return outcome(api.Customers->SetNames(p, nullptr));
     },
     "PUT",
     "/api/1/customers/c1/names",
     {},
     "[\"x\",\"y&z\"]\n",
     openapi_test::json(204, "")},
    {"empty list body",
     [](client::CloudAPI& api) {
       // A list that is set but empty must be sent as [], not as null or as no body.
       auto p =
           cu::NewSetNamesParams().WithCustomerID("c1").WithPayload(std::vector<std::string>{});
       return outcome(api.Customers->SetNames(p, nullptr));
     },
     "PUT",
     "/api/1/customers/c1/names",
     {},
     "[]\n",
     openapi_test::json(204, "")},
    {"list of models body",
     [](client::CloudAPI& api) {
       auto counted = thing("n1");
       // A count of 0 that was set is still written; the last thing below has no count and so no
       // such key.
       counted->Count = 0;
       auto p = cu::NewAddThingsParams().WithCustomerID("c1");
       // The null pointer keeps its place in the array as null, so the list still has three
       // entries.
       p.SetPayload(
           std::vector<std::shared_ptr<models::Thing>>{counted, nullptr, thing(std::nullopt)});
       return outcome(api.Customers->AddThings(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/things",
     {},
     "[{\"count\":0,\"name\":\"n1\"},null,{\"name\":null}]\n",
     openapi_test::json(201, "")},
    {"model body",
     [](client::CloudAPI& api) {
       // The empty name is sent as "", and the keys come out in alphabetical order.
       auto t = thing("");
       t->Password = "p<w>";
       t->Ratio = 0.5;
       auto p = cu::NewPutThingParams().WithCustomerID("c1").WithThingID(3).WithPayload(t);
       return outcome(api.Customers->PutThing(p, nullptr));
     },
     "PUT",
     "/api/1/customers/c1/things/3",
     {{"Content-Type", "application/json"}},
     "{\"name\":\"\",\"password\":\"p<w>\",\"ratio\":0.5}\n"},
    // Forms: URL-encoded when that type comes first, multipart with a file part.
    {"form field",
     [](client::CloudAPI& api) {
       // The & and = inside the value are escaped, or the server would read a second field named
       // c.
       auto p = ad::NewSetLogoParams().WithLogo("a b&c=d");
       return outcome(api.Admin->SetLogo(p, nullptr));
     },
     "POST",
     "/api/1/admin/logo",
     {{"Content-Type", "application/x-www-form-urlencoded"}},
     "logo=a+b%26c%3Dd"},
    {"empty form field",
     [](client::CloudAPI& api) { return outcome(api.Admin->SetLogo(nullptr, nullptr)); },
     "POST",
     "/api/1/admin/logo",
     {{"Content-Type", "application/x-www-form-urlencoded"}},
     ""},
    {"multipart file part",
     [](client::CloudAPI& api) {
       // The empty number makes no part in the body, while the sequence number, never set, goes
       // into the query as 0.
       auto p = ad::NewSetInvoiceParams().WithInvoiceID("i1").WithNumber("");
       // Only the last part of the path is sent as the file name, with its quotes escaped by
       // backslashes.
       p.SetPdf(std::make_shared<MemoryFile>("/tmp/dir/inv \"1\".pdf", "%PDF-1.4 body"));
       return outcome(api.Admin->SetInvoice(p, nullptr));
     },
     "PUT",
     "/api/1/admin/invoices/i1?sequence_number=0",
     {{"Content-Type", "multipart/form-data; boundary=B"}},
     "--B\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"inv \\\"1\\\".pdf\"\r\n"
     "Content-Type: application/pdf\r\n\r\n%PDF-1.4 body\r\n--B--\r\n"},
    // Media types: one produced type, two of them, a download's.
    {"image download",
     [](client::CloudAPI& api) {
       // The download writes into this stream, so it has to outlive the call. Its contents aren't
       // compared, as the answer's body is empty.
       std::ostringstream out;
       return outcome(api.Admin->GetLogo(nullptr, nullptr, out));
     },
     "GET",
     "/api/1/admin/logo",
     {{"Accept", "image/png"}},
     "",
     typed(200, "image/png", "")},
    {"two produced types",
     [](client::CloudAPI& api) {
       auto p = cu::NewGetKubeConfigParams().WithCustomerID("c1");
       return outcome(api.Customers->GetKubeConfig(p, nullptr));
     },
     "GET",
     "/api/1/customers/c1/kube-config",
     {{"Accept", "application/json, text/plain"}}},
    {"archive download with a query",
     [](client::CloudAPI& api) {
       std::ostringstream out;
       auto p = client::utilities::NewGetCliParams().WithPlatform("linux/amd64");
       return outcome(api.Utilities->GetCli(p, nullptr, out));
     },
     "GET",
     "/api/1/utilities/cli?platform=linux%2Famd64",
     {{"Accept", "application/zip"}},
     "",
     typed(200, "application/zip", "")},
    // Names: a snake-case ID and an upper-camel one go out as their paths say.
    {"snake-case ID",
     [](client::CloudAPI& api) { return outcome(api.Admin->GetDrelmSettings(nullptr, nullptr)); },
     "GET",
     "/api/1/admin/settings",
     {{"Content-Type", kAbsent}}},
    {"upper-camel ID",
     [](client::CloudAPI& api) {
       // No payload is set, yet the JSON content type is still expected.
       auto p = cu::NewPinCPUSParams().WithCustomerID("c1").WithVMID(9);
       return outcome(api.Customers->PinCPUS(p, nullptr));
     },
     "PUT",
     "/api/1/customers/c1/vms/9/pin-cpus",
     {{"Content-Type", "application/json"}}},
    // Descriptors: a caller holding a parameter record sends its operation by the record alone,
    // the same request as the group's method, a download's with the caller's stream.
    {"sent by its descriptor",
     [](client::CloudAPI& api) {
       auto p = cu::NewGetThingParams().WithCustomerID("c/1 x").WithThingID(-5);
       // The record's type picks the operation at compile time, so no group or method is named
       // here.
       return outcome(client::Operation<cu::GetThingParams>::send(api, p, nullptr));
     },
     "GET",
     "/api/1/customers/c%2F1%20x/things/-5",
     {}},
    {"a download sent by its descriptor",
     [](client::CloudAPI& api) {
       std::ostringstream out;
       auto p = client::utilities::NewGetCliParams().WithPlatform("linux/amd64");
       return outcome(
           client::Operation<client::utilities::GetCliParams>::send(api, p, nullptr, out));
     },
     "GET",
     "/api/1/utilities/cli?platform=linux%2Famd64",
     {{"Accept", "application/zip"}},
     "",
     typed(200, "application/zip", "")},
};

// A descriptor names its operation by the operation's ID, whatever the group and the casing of
// the method's name.
static_assert(std::string_view(client::Operation<cu::GetThingParams>::ID) == "getThing");
// Wrapped in string_view to compare the characters rather than the addresses.
static_assert(std::string_view(client::Operation<ad::GetDrelmSettingsParams>::ID) ==
              "get_drelm_settings");
static_assert(std::string_view(client::Operation<cu::PinCPUSParams>::ID) == "PinCPUS");

std::string withBoundary(std::string text, const std::string& boundary) {
  // An empty search text matches everywhere, so the loop below would insert B without end.
  if (boundary.empty()) return text;
  // Resumes one past the match, just behind the B put there.
  for (size_t at = text.find(boundary); at != std::string::npos; at = text.find(boundary, at + 1)) {
    text.replace(at, boundary.size(), "B");
  }
  return text;
}

using FixtureRequests = FixtureTest;

TEST_F(FixtureRequests, EachConstructSendsExactlyThis) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Makes last() below return this row's request and not an earlier one's.
    server().clearRequests();
    answer(c.answer);
    auto r = c.call(api());
    // Stops the whole test, later rows included, since the checks below need a completed call.
    ASSERT_TRUE(r) << r.error().text();
    auto got = server().last();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.target, c.target);
    std::string contentType = got.header("Content-Type").value_or("");
    std::string boundary;
    // The boundary is whatever follows the 9 characters of "boundary=", to the end of the header.
    // For other content types it stays empty and nothing is replaced.
    if (auto at = contentType.find("boundary="); at != std::string::npos)
      boundary = contentType.substr(at + 9);
    for (const auto& [name, want] : c.headers) {
      auto value = got.header(name);
      // A missing header stays empty, so it can match kAbsent.
      if (value) value = withBoundary(*value, boundary);
      EXPECT_EQ(value, want) << name;
    }
    EXPECT_EQ(withBoundary(got.body, boundary), c.body);
  }
}

}  // namespace
}  // namespace fixture_test
