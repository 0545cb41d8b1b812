/*
 * Runs one local HTTPS server and one generated client for a whole test suite, held in static
 * members. SetUp gives each test an empty request log, a default 200 answer of {} and an empty
 * dump. A test scripts a reply with answer(), calls through api(), then looks at server() or
 * dump(). The client's debug text reaches the buffer through a sink, and the sink and its readers
 * share one mutex.
 */
#pragma once
// The fixture's generated client pointed at a local HTTPS server that records each request and
// plays one scripted answer; the debug dump goes into a buffer the tests can read.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "sdk/core/result.h"
#include "sdk/openapi/transport.h"
#include "swagger/generated/client/admin/downloads.h"
#include "swagger/generated/client/admin/forms.h"
#include "swagger/generated/client/admin/names.h"
#include "swagger/generated/client/admin/payloads.h"
#include "swagger/generated/client/api_client.h"
#include "swagger/generated/client/customers/marks.h"
#include "swagger/generated/client/customers/names.h"
#include "swagger/generated/client/customers/payloads.h"
#include "swagger/generated/client/customers/statuses.h"
#include "swagger/generated/client/me/payloads.h"
#include "swagger/generated/client/utilities/downloads.h"
#include "test_server.h"

namespace fixture_test {

namespace client = drelm::api::client;
namespace models = drelm::api::models;
namespace ad = client::admin;
namespace cu = client::customers;

class FixtureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<openapi_test::TestServer>();
    // Set before the client is built, so its TLS setup can find the test server's CA. HTTP code
    // may read either spelling of the proxy variable, hence both below.
    ca_ = std::make_unique<openapi_test::ScopedEnv>("SSL_CERT_FILE", server_->caFile());
    proxy_ = std::make_unique<openapi_test::ScopedEnv>("HTTPS_PROXY", std::nullopt);
    proxyLower_ = std::make_unique<openapi_test::ScopedEnv>("https_proxy", std::nullopt);
    api_ = std::make_unique<client::CloudAPI>(client::NewHTTPClientWithConfig(
        nullptr, client::TransportConfig{server_->host(), "/api/1", {"https"}}));
    auto* rt = dynamic_cast<sdk::openapi::Runtime*>(api_->Transport.get());
    rt->setDebug(true);
    // Captures nothing, since the buffer and its mutex are static. The added newline keeps
    // successive texts apart.
    rt->setDumpSink([](std::string_view text) {
      std::lock_guard l(dumpMu_);
      dump_.append(text);
      dump_ += '\n';
    });
  }
  static void TearDownTestSuite() {
    // The client goes first, while its server and environment still stand; the rest follows in
    // reverse order of setup.
    api_.reset();
    proxyLower_.reset();
    proxy_.reset();
    ca_.reset();
    server_.reset();
  }
  void SetUp() override {
    server_->clearRequests();
    answer(openapi_test::json(200, "{}"));
    std::lock_guard l(dumpMu_);
    dump_.clear();
  }

 public:
  static void answer(openapi_test::Answer a) {
    // The handler keeps its own copy, so the same answer serves repeated requests until answer()
    // is called again.
    server_->setHandler([a](const openapi_test::Recorded&) { return a; });
  }
  static client::CloudAPI& api() { return *api_; }
  static openapi_test::TestServer& server() { return *server_; }
  static std::string dump() {
    std::lock_guard l(dumpMu_);
    return dump_;
  }

 private:
  static inline std::unique_ptr<openapi_test::TestServer> server_;
  static inline std::unique_ptr<openapi_test::ScopedEnv> ca_, proxy_, proxyLower_;
  static inline std::unique_ptr<client::CloudAPI> api_;
  static inline std::mutex dumpMu_;
  static inline std::string dump_;
};

// An answer with a media type and a body as given.
inline openapi_test::Answer typed(int status, std::string contentType, std::string body) {
  return openapi_test::Answer{
      status, "", {{"Content-Type", std::move(contentType)}}, std::move(body)};
}

template <class T>
sdk::core::Result<void> outcome(sdk::core::Result<T> r) {
  // Dropping the value lets calls with different result types be compared as one type; only the
  // error is carried over.
  if (!r) return sdk::core::fail(r.error());
  return {};
}

}  // namespace fixture_test
