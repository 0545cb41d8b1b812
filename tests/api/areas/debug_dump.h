#pragma once
// A second client on the same local server with its debug dump switched on and collected, for
// the tests that show what the dump leaves out of a request or an answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "area_client.h"
#include "sdk/openapi/runtime.h"
#include "sdk/openapi/transport.h"

namespace area_test {

class DumpingClient {
 public:
  DumpingClient()
      : api_(client::NewHTTPClientWithConfig(
            nullptr,
            client::TransportConfig{AreaClientTest::server().host(), "/api/1", {"https"}})) {
    auto rt = std::dynamic_pointer_cast<sdk::openapi::Runtime>(api_.Transport);
    EXPECT_NE(rt, nullptr);
    if (!rt) return;
    rt->setDumpSink([this](std::string_view s) { dump_ += std::string(s) + "\n"; });
    rt->setDebug(true);
  }
  DumpingClient(const DumpingClient&) = delete;
  DumpingClient& operator=(const DumpingClient&) = delete;
  client::CloudAPI& api() { return api_; }
  // Everything dumped so far.
  const std::string& dump() const { return dump_; }

 private:
  client::CloudAPI api_;
  std::string dump_;
};

// A JSON web token of a fixture, in its three parts so that a test can look for each of them.
struct TokenFixture {
  std::string_view header, claims, signature;
  std::string token() const {
    return std::string(header) + "." + std::string(claims) + "." + std::string(signature);
  }
  std::string quoted() const { return "\"" + token() + "\""; }
  // No part of the token stands anywhere in text.
  void expectAbsentFrom(std::string_view text) const {
    for (auto part : {header, claims, signature}) {
      EXPECT_EQ(text.find(part), std::string_view::npos) << text;
    }
  }
};

}  // namespace area_test
