#pragma once
// The fixture's generated client pointed at a local HTTPS server that records each request and
// plays one scripted answer; the debug dump goes into a buffer the tests can read.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "sdk/core/result.h"
#include "sdk/openapi/transport.h"
#include "swagger/generated/client/admin/get_drelm_settings_parameters.h"
#include "swagger/generated/client/admin/get_drelm_settings_responses.h"
#include "swagger/generated/client/admin/get_logo_parameters.h"
#include "swagger/generated/client/admin/get_logo_responses.h"
#include "swagger/generated/client/admin/get_policy_parameters.h"
#include "swagger/generated/client/admin/get_policy_responses.h"
#include "swagger/generated/client/admin/list_oidc_providers_parameters.h"
#include "swagger/generated/client/admin/list_oidc_providers_responses.h"
#include "swagger/generated/client/admin/set_invoice_parameters.h"
#include "swagger/generated/client/admin/set_invoice_responses.h"
#include "swagger/generated/client/admin/set_logo_parameters.h"
#include "swagger/generated/client/admin/set_logo_responses.h"
#include "swagger/generated/client/admin/set_policy_parameters.h"
#include "swagger/generated/client/admin/set_policy_responses.h"
#include "swagger/generated/client/admin/set_support_text_parameters.h"
#include "swagger/generated/client/admin/set_support_text_responses.h"
#include "swagger/generated/client/api_client.h"
#include "swagger/generated/client/customers/add_customer_dns_record_parameters.h"
#include "swagger/generated/client/customers/add_customer_dns_record_responses.h"
#include "swagger/generated/client/customers/add_things_parameters.h"
#include "swagger/generated/client/customers/add_things_responses.h"
#include "swagger/generated/client/customers/delete_thing_parameters.h"
#include "swagger/generated/client/customers/delete_thing_responses.h"
#include "swagger/generated/client/customers/get_console_parameters.h"
#include "swagger/generated/client/customers/get_console_responses.h"
#include "swagger/generated/client/customers/get_kube_config_parameters.h"
#include "swagger/generated/client/customers/get_kube_config_responses.h"
#include "swagger/generated/client/customers/get_thing_parameters.h"
#include "swagger/generated/client/customers/get_thing_responses.h"
#include "swagger/generated/client/customers/get_vault_text_parameters.h"
#include "swagger/generated/client/customers/get_vault_text_responses.h"
#include "swagger/generated/client/customers/get_vm_backup_parameters.h"
#include "swagger/generated/client/customers/get_vm_backup_responses.h"
#include "swagger/generated/client/customers/list_names_parameters.h"
#include "swagger/generated/client/customers/list_names_responses.h"
#include "swagger/generated/client/customers/list_things_parameters.h"
#include "swagger/generated/client/customers/list_things_responses.h"
#include "swagger/generated/client/customers/pin_cpus_parameters.h"
#include "swagger/generated/client/customers/pin_cpus_responses.h"
#include "swagger/generated/client/customers/put_thing_parameters.h"
#include "swagger/generated/client/customers/put_thing_responses.h"
#include "swagger/generated/client/customers/put_vault_parameters.h"
#include "swagger/generated/client/customers/put_vault_responses.h"
#include "swagger/generated/client/customers/set_names_parameters.h"
#include "swagger/generated/client/customers/set_names_responses.h"
#include "swagger/generated/client/customers/set_vault_text_parameters.h"
#include "swagger/generated/client/customers/set_vault_text_responses.h"
#include "swagger/generated/client/me/get_current_user_jwt_parameters.h"
#include "swagger/generated/client/me/get_current_user_jwt_responses.h"
#include "swagger/generated/client/utilities/download_examples_parameters.h"
#include "swagger/generated/client/utilities/download_examples_responses.h"
#include "swagger/generated/client/utilities/get_cli_parameters.h"
#include "swagger/generated/client/utilities/get_cli_responses.h"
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
    ca_ = std::make_unique<openapi_test::ScopedEnv>("SSL_CERT_FILE", server_->caFile());
    proxy_ = std::make_unique<openapi_test::ScopedEnv>("HTTPS_PROXY", std::nullopt);
    proxyLower_ = std::make_unique<openapi_test::ScopedEnv>("https_proxy", std::nullopt);
    api_ = std::make_unique<client::CloudAPI>(client::NewHTTPClientWithConfig(
        nullptr, client::TransportConfig{server_->host(), "/api/1", {"https"}}));
    auto* rt = dynamic_cast<sdk::openapi::Runtime*>(api_->Transport.get());
    rt->setDebug(true);
    rt->setDumpSink([](std::string_view text) {
      std::lock_guard l(dumpMu_);
      dump_.append(text);
      dump_ += '\n';
    });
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
    std::lock_guard l(dumpMu_);
    dump_.clear();
  }

 public:
  static void answer(openapi_test::Answer a) {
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
  if (!r) return sdk::core::fail(r.error());
  return {};
}

}  // namespace fixture_test
