#pragma once
// The generated client pointed at a local HTTPS server (trusted through SSL_CERT_FILE) that
// records every request and gives one scripted answer, shared by every area's tests. Only the
// client's root here: each test includes the area services and operations it calls, so that an
// operation added to one area recompiles that area's tests and no others.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sdk/core/result.h"
#include "swagger/generated/client/cloud_api.h"
#include "test_server.h"

// The models' namespace, for the alias below, whichever model headers a test includes.
namespace drelm::api::models {}

namespace area_test {

namespace client = drelm::api::client;
namespace models = drelm::api::models;

class AreaClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<openapi_test::TestServer>();
    ca_ = std::make_unique<openapi_test::ScopedEnv>("SSL_CERT_FILE", server_->caFile());
    // Straight to the local server, whatever proxy the environment names.
    proxy_ = std::make_unique<openapi_test::ScopedEnv>("HTTPS_PROXY", std::nullopt);
    proxyLower_ = std::make_unique<openapi_test::ScopedEnv>("https_proxy", std::nullopt);
    api_ = std::make_unique<client::CloudAPI>(client::NewHTTPClientWithConfig(
        nullptr, client::TransportConfig{server_->host(), "/api/1", {"https"}}));
  }
  static void TearDownTestSuite() {
    api_.reset();
    proxyLower_.reset();
    proxy_.reset();
    ca_.reset();
    server_.reset();
  }
  void SetUp() override {
    server_->clearRequests();
    answer(openapi_test::json(200, "{}"));
  }

 public:
  static void answer(openapi_test::Answer a) {
    server_->setHandler([a](const openapi_test::Recorded&) { return a; });
  }
  static client::CloudAPI& api() { return *api_; }
  static openapi_test::TestServer& server() { return *server_; }

 private:
  static inline std::unique_ptr<openapi_test::TestServer> server_;
  static inline std::unique_ptr<openapi_test::ScopedEnv> ca_, proxy_, proxyLower_;
  static inline std::unique_ptr<client::CloudAPI> api_;
};

// The result of an operation call without its success value.
template <class T>
sdk::core::Result<void> outcome(sdk::core::Result<T> r) {
  if (!r) return sdk::core::fail(r.error());
  return {};
}

}  // namespace area_test
