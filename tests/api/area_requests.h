#pragma once
// The exact request of one call, the way the request tables of the machine, storage and DNS
// operations check it: method, raw path and query, body, and the headers that depend on it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "area_client.h"

namespace area_test::requests {

using sdk::core::Result;

struct RequestCase {
  const char* name;
  std::function<Result<void>(client::CloudAPI&)> call;
  const char* method;
  const char* target;  // raw path and query under the host
  const char* body = "";
  int status = 200;  // the answer, the operation's documented success
};

class AreaRequests : public AreaClientTest {
 protected:
  void check(const RequestCase& c) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    answer(openapi_test::json(c.status, c.status == 204 ? "" : "{}"));
    auto r = c.call(api());
    ASSERT_TRUE(r) << r.error().text();
    auto got = server().last();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.body, c.body);
    // Only a GET goes without a content type; no caller here sets X-Fields.
    EXPECT_EQ(got.header("Content-Type"),
              got.method == "GET" ? std::nullopt : std::optional<std::string>("application/json"));
    EXPECT_EQ(got.header("X-Fields"), std::nullopt);
    EXPECT_EQ(got.header("Accept"), "application/json");
  }
};

}  // namespace area_test::requests
