// Finding one DNS record among a customer's pages: names as DNS compares them, a search paged
// as far as it lists, and a lookup that Stop ends between its requests. The platform here keeps
// to 25 records a page whatever it is asked for, and its search keeps the records whose name
// holds the text, as given.
#include "drelm/dns_record_pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/openapi/media.h"
#include "sdk/openapi/runtime.h"

namespace {

using sdk::core::Context;

struct Held {
  std::string domain, type, value;
};

class PagesTransport : public sdk::openapi::ClientTransport {
 public:
  int64_t pageCap = 25;  // the most records a page holds, whatever is asked for
  std::vector<Held> records;
  std::function<void(int request)> onRequest;  // before the request numbered from 1 is answered

  sdk::core::Result<std::unique_ptr<sdk::openapi::TypedResponse>> Submit(
      sdk::openapi::ClientOperation& op) override {
    sdk::openapi::ClientRequest req;
    if (auto w = op.Params->WriteToRequest(req, sdk::openapi::defaultFormats()); !w)
      return sdk::core::fail(w.error());
    const auto& q = req.query();
    int request = 0;
    {
      std::lock_guard l(mu_);
      queries_.push_back(q);
      request = int(queries_.size());
    }
    if (onRequest) onRequest(request);
    auto get = [&](const char* k) -> std::string {
      auto it = q.find(k);
      return it == q.end() ? "" : it->second;
    };
    std::vector<const Held*> listed;
    for (const auto& r : records) {
      if (get("search").empty() || r.domain.find(get("search")) != std::string::npos)
        listed.push_back(&r);
    }
    int64_t limit =
        get("limit").empty() ? pageCap : std::min<int64_t>(std::stoll(get("limit")), pageCap);
    size_t start = get("start_after").empty() ? 0 : std::stoull(get("start_after"));
    std::string data;
    for (size_t i = start; i < listed.size() && i < start + size_t(limit); ++i) {
      if (!data.empty()) data += ',';
      data += fmt::format(R"({{"domain_name":"{}","type":"{}","value":"{}"}})", listed[i]->domain,
                          listed[i]->type, listed[i]->value);
    }
    std::string body =
        fmt::format(R"({{"data":[{}],"pagination":{{"count":{},"limit":{},"pages":{}}}}})", data,
                    listed.size(), limit, (int64_t(listed.size()) + limit - 1) / limit);
    return op.Reader->ReadResponse(
        {200, "200", {{"Content-Type", "application/json"}}, sdk::openapi::memoryBody(body)},
        *sdk::openapi::consumerFor("application/json"));
  }

  std::vector<std::map<std::string, std::string>> queries() {
    std::lock_guard l(mu_);
    return queries_;
  }
  void forget() {
    std::lock_guard l(mu_);
    queries_.clear();
  }

 private:
  std::mutex mu_;  // guards queries_
  std::vector<std::map<std::string, std::string>> queries_;
};

class FindDNSRecord : public ::testing::Test {
 protected:
  std::shared_ptr<PagesTransport> transport = std::make_shared<PagesTransport>();
  drelm::drelmClient client;

  void SetUp() override {
    client.c = drelm::api::client::New(transport);
    client.staticJWT = "t";
    client.APITimeout = 30;
  }

  // Names and types as DNS compares them: a match in the spelling given is exact.
  sdk::core::Result<std::optional<drelm::DNSFound>> find(const Context& ctx, const Context& stop,
                                                         const std::string& name,
                                                         const std::string& type) {
    return drelm::findDNSRecord(ctx, stop, client, "c1", name, "DNS record " + type + " " + name,
                                [&](const drelm::DNSRecord& r) {
                                  if (!r.DomainName || !drelm::sameDNSName(*r.DomainName, name) ||
                                      !r.Type || !drelm::sameDNSType(*r.Type, type))
                                    return drelm::DNSMatch::None;
                                  return *r.DomainName == name && *r.Type == type
                                             ? drelm::DNSMatch::Exact
                                             : drelm::DNSMatch::Loose;
                                });
  }
};

TEST(DNSNames, CompareAsDNSDoes) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  for (const auto& c : std::vector<Case>{
           {"www.example.test", "www.example.test", true},
           {"WWW.Example.TEST", "www.example.test", true},
           {"www.example.test.", "www.example.test", true},
           {"Www.Example.Test.", "wWW.eXAMPLE.tEST.", true},
           {"www.example.test..", "www.example.test", false},  // one root dot, not two
           {"www.example.test", "www.example.tes", false},
           {"www-example.test", "www.example.test", false},
           {"\xc3\x84.example.test", "\xc3\xa4.example.test", false},  // only ASCII folds
           {"www.example.test", "", false},
       }) {
    EXPECT_EQ(drelm::sameDNSName(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(drelm::sameDNSName(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
  EXPECT_TRUE(drelm::sameDNSType("mx", "MX"));
  EXPECT_TRUE(drelm::sameDNSType("Txt", "TXT"));
  EXPECT_FALSE(drelm::sameDNSType("MX.", "MX"));
  EXPECT_FALSE(drelm::sameDNSType("A", "AAAA"));
}

// Every record of the zone holds the apex's name, so the search lists them all: the apex MX at
// match 151 is on the search's seventh page, and nothing past it is read.
TEST_F(FindDNSRecord, ApexOfALargeZonePagesTheSearchOnly) {
  for (int i = 0; i < 150; ++i)
    transport->records.push_back({fmt::format("h{}.example.com", i), "A", "192.0.2.1"});
  transport->records.push_back({"example.com", "MX", "mx.example.com"});
  for (int i = 150; i < 10150; ++i)
    transport->records.push_back({fmt::format("h{}.example.com", i), "A", "192.0.2.1"});

  auto found = find(Context::background(), Context::background(), "example.com", "MX");
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->record.Value, "mx.example.com");
  auto queries = transport->queries();
  ASSERT_EQ(queries.size(), 7u);
  EXPECT_EQ(queries[0],
            (std::map<std::string, std::string>{{"limit", "100"}, {"search", "example.com"}}));
  for (size_t i = 1; i < queries.size(); ++i) {
    EXPECT_EQ(queries[i],
              (std::map<std::string, std::string>{{"limit", "1000"},
                                                  {"search", "example.com"},
                                                  {"start_after", std::to_string(25 * i)}}));
  }
}

// The search's pages are read to the record whatever sizes they come in: the first page asks
// for 100 and the following ones for 1000, and a platform may hold each to its own cap. The
// apex MX is the 1301st of 1500 matches; the list ends only where the count the platform gives
// is reached, so no page of the whole list is read.
TEST_F(FindDNSRecord, SearchReadToItsEndAtMixedPageSizes) {
  for (int i = 0; i < 1300; ++i)
    transport->records.push_back({fmt::format("h{}.example.com", i), "A", "192.0.2.1"});
  transport->records.push_back({"example.com", "MX", "mx.example.com"});
  for (int i = 1300; i < 1499; ++i)
    transport->records.push_back({fmt::format("h{}.example.com", i), "A", "192.0.2.1"});
  for (int64_t cap : {int64_t(5000), int64_t(1000), int64_t(250), int64_t(100), int64_t(25)}) {
    SCOPED_TRACE(cap);
    transport->pageCap = cap;
    transport->forget();
    auto found = find(Context::background(), Context::background(), "example.com", "MX");
    ASSERT_TRUE(found) << found.error().text();
    ASSERT_TRUE(found->has_value());
    EXPECT_TRUE((*found)->exact);
    std::vector<std::map<std::string, std::string>> want{
        {{"limit", "100"}, {"search", "example.com"}}};
    for (int64_t seen = std::min<int64_t>(100, cap); seen <= 1300;
         seen += std::min<int64_t>(1000, cap)) {
      want.push_back(
          {{"limit", "1000"}, {"search", "example.com"}, {"start_after", std::to_string(seen)}});
    }
    EXPECT_EQ(transport->queries(), want);
  }
}

// A record in a loose spelling ahead of the exact one: the lookup reads on to the exact one, a
// page later. Alone, the loose one is taken once its search is read to its end, with no walk of
// the whole list.
TEST_F(FindDNSRecord, ExactSpellingBeatsALooseOneFurtherOn) {
  transport->records.push_back({"www.example.test", "A", "192.0.2.1"});
  for (int i = 0; i < 30; ++i)
    transport->records.push_back({fmt::format("h{}.www.example.test", i), "A", "192.0.2.1"});
  transport->records.push_back({"www.example.test.", "A", "192.0.2.2"});

  auto found = find(Context::background(), Context::background(), "www.example.test.", "A");
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_TRUE(found->has_value());
  EXPECT_TRUE((*found)->exact);
  EXPECT_EQ((*found)->record.Value, "192.0.2.2");
  EXPECT_EQ(transport->queries().size(), 2u);

  transport->records.pop_back();
  transport->forget();
  found = find(Context::background(), Context::background(), "www.example.test.", "A");
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_TRUE(found->has_value());
  EXPECT_FALSE((*found)->exact);
  EXPECT_EQ((*found)->record.DomainName, "www.example.test");
  auto queries = transport->queries();
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[1].at("search"), "www.example.test");
}

// A platform that keeps names lower-cased, without the root's dot: the name as configured finds
// nothing, the lower-cased search finds it, and no page of the whole list is read.
TEST_F(FindDNSRecord, NameThePlatformKeepsLowerCased) {
  for (int i = 0; i < 60; ++i)
    transport->records.push_back({fmt::format("h{}.example.test", i), "A", "192.0.2.1"});
  transport->records.push_back({"www.example.test", "CNAME", "h1.example.test"});

  auto found = find(Context::background(), Context::background(), "WWW.Example.test.", "cname");
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_TRUE(found->has_value());
  auto queries = transport->queries();
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0].at("search"), "WWW.Example.test");
  EXPECT_EQ(queries[1].at("search"), "www.example.test");
}

// The requests of a lost create's look carry a context Stop does not end: Stop ends the look
// before its next request, worded as a stopped wait, whether it stands in the search, between
// the search and the walk, or in the walk. A record on the first page is found all the same.
TEST_F(FindDNSRecord, StopEndsTheLookBetweenItsRequests) {
  for (int i = 0; i < 200; ++i)
    transport->records.push_back({fmt::format("h{}.example.test", i), "A", "192.0.2.1"});
  for (int stopAt : {1, 2, 3, 5}) {
    SCOPED_TRACE(stopAt);
    transport->forget();
    auto [stop, cancel] = Context::withCancel(Context::background());
    transport->onRequest = [&, cancel = cancel](int request) {
      if (request == stopAt) cancel();
    };
    // "Gone.Example.test" is on no page: two searches, then the walk of 8 pages.
    auto found = find(Context::background(), stop, "Gone.Example.test", "A");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().text(),
              "looking for DNS record A Gone.Example.test stopped: Terraform asked the provider "
              "to stop");
    EXPECT_EQ(transport->queries().size(), size_t(stopAt));
  }

  auto [stopped, cancel] = Context::withCancel(Context::background());
  cancel();
  transport->onRequest = nullptr;
  transport->records.push_back({"h7.example.test", "TXT", "v=1"});
  auto first = find(Context::background(), stopped, "h7.example.test", "TXT");
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_TRUE(first->has_value());
}

// Every record that matches: the search's, read to its end, where it lists one; the whole list's
// where it lists none, empty when that holds none either.
TEST_F(FindDNSRecord, AllThatMatchFromTheSearchElseTheWholeList) {
  for (int i = 0; i < 40; ++i)
    transport->records.push_back({fmt::format("h{}.example.com", i), "A", "192.0.2.1"});
  transport->records.push_back({"api.example.com", "A", "192.0.2.10"});
  transport->records.push_back({"api.example.com", "A", "192.0.2.11"});
  struct Case {
    const char *name, *value;  // records of the name, or of the value
    size_t found, requests;
  };
  for (const auto& c : std::vector<Case>{{"api.example.com", "", 2, 1},
                                         {"none.example.com", "192.0.2.1", 40, 3},
                                         {"none.example.com", "", 0, 3}}) {
    transport->forget();
    const std::string name = c.name, value = c.value;
    auto all =
        drelm::findDNSRecords(Context::background(), Context::background(), client, "c1", name,
                              "DNS record A " + name, [&](const drelm::DNSRecord& r) {
                                return r.DomainName == name || (!value.empty() && r.Value == value);
                              });
    ASSERT_TRUE(all) << all.error().text();
    EXPECT_EQ(all->size(), c.found) << c.name << " " << c.value;
    EXPECT_EQ(transport->queries().size(), c.requests) << c.name << " " << c.value;
  }
}

}  // namespace
