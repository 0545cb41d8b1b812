#pragma once
// Table-driven checks of the exact request an operation sends: method, raw path and query,
// body bytes and the headers that depend on the record.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "area_client.h"

namespace area_test {

struct RequestCase {
  const char* name;
  std::function<sdk::core::Result<void>(client::CloudAPI&)> call;
  const char* method;
  std::string target;  // raw path and query under the host
  std::string body = "";
  std::optional<std::string> xFields = std::nullopt;
  int status = 200;  // the answer: the operation's documented success (204 comes without a body)
};

// Runs each call against its answer and compares what went out. A case whose call fails stops
// only itself: the rest still run.
inline void checkRequests(std::span<const RequestCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    [&c] {
      auto& server = AreaClientTest::server();
      server.clearRequests();
      AreaClientTest::answer(openapi_test::json(c.status, c.status == 204 ? "" : "{}"));
      auto r = c.call(AreaClientTest::api());
      ASSERT_TRUE(r) << r.error().text();
      auto got = server.last();
      EXPECT_EQ(got.method, c.method);
      EXPECT_EQ(got.target, c.target);
      EXPECT_EQ(got.body, c.body);
      // A GET without body has no content type; every other method names JSON, body or not.
      EXPECT_EQ(got.header("Content-Type"), got.method == "GET"
                                                ? std::nullopt
                                                : std::optional<std::string>("application/json"));
      EXPECT_EQ(got.header("X-Fields"), c.xFields);
      EXPECT_EQ(got.header("Accept"), "application/json");
      // No client here is given credentials: nothing may invent an Authorization header.
      EXPECT_EQ(got.header("Authorization"), std::nullopt);
    }();
  }
}

class RequestTable : public AreaClientTest {
 protected:
  void check(std::span<const RequestCase> cases) { checkRequests(cases); }
};

// One answer and what the call makes of it: "ok" and the success's Error text, or the error's
// text.
struct AnswerCase {
  const char* name;
  int status;
  std::string body;
  std::string outcome;  // "ok: " + the success's Error text, or the error text (a prefix will do
                        // when it ends in "...")
};

template <class Call>
void checkAnswers(std::span<const AnswerCase> cases, Call call) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaClientTest::answer(openapi_test::json(c.status, c.body));
    auto r = call();
    std::string got = r ? "ok: " + (*r)->Error() : r.error().text();
    std::string_view want = c.outcome;
    if (want.ends_with("...")) {
      want.remove_suffix(3);
      EXPECT_EQ(got.substr(0, want.size()), want) << got;
    } else {
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace area_test
