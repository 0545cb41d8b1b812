#pragma once
// The generated client pointed at a local HTTPS server (trusted through SSL_CERT_FILE) that
// records every request and gives one scripted answer, shared by the tests of the machine,
// network, storage and DNS areas.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sdk/core/result.h"
#include "swagger/generated/client/api_client.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_parameters.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_responses.h"
#include "swagger/generated/client/alpha/delete_customer_dns_record_parameters.h"
#include "swagger/generated/client/alpha/delete_customer_dns_record_responses.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_parameters.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_responses.h"
#include "swagger/generated/client/customers/add_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/add_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_parameters.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_responses.h"
#include "swagger/generated/client/customers/add_virtual_machine_anti_affinity_groups_parameters.h"
#include "swagger/generated/client/customers/add_virtual_machine_anti_affinity_groups_responses.h"
#include "swagger/generated/client/customers/attach_external_networks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/attach_external_networks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/connect_objectspace_parameters.h"
#include "swagger/generated/client/customers/connect_objectspace_responses.h"
#include "swagger/generated/client/customers/create_bucket_parameters.h"
#include "swagger/generated/client/customers/create_bucket_responses.h"
#include "swagger/generated/client/customers/create_disk_parameters.h"
#include "swagger/generated/client/customers/create_disk_responses.h"
#include "swagger/generated/client/customers/create_objectspace_parameters.h"
#include "swagger/generated/client/customers/create_objectspace_responses.h"
#include "swagger/generated/client/customers/create_portforward_parameters.h"
#include "swagger/generated/client/customers/create_portforward_responses.h"
#include "swagger/generated/client/customers/create_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/create_virtual_machine_responses.h"
#include "swagger/generated/client/customers/delete_anti_affinity_group_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/delete_anti_affinity_group_virtual_machine_responses.h"
#include "swagger/generated/client/customers/delete_bucket_parameters.h"
#include "swagger/generated/client/customers/delete_bucket_responses.h"
#include "swagger/generated/client/customers/delete_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/delete_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/delete_disk_parameters.h"
#include "swagger/generated/client/customers/delete_disk_responses.h"
#include "swagger/generated/client/customers/delete_objectspace_parameters.h"
#include "swagger/generated/client/customers/delete_objectspace_responses.h"
#include "swagger/generated/client/customers/delete_portforward_parameters.h"
#include "swagger/generated/client/customers/delete_portforward_responses.h"
#include "swagger/generated/client/customers/delete_remote_cloudspace_connection_parameters.h"
#include "swagger/generated/client/customers/delete_remote_cloudspace_connection_responses.h"
#include "swagger/generated/client/customers/delete_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/delete_virtual_machine_responses.h"
#include "swagger/generated/client/customers/detach_external_networks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/detach_external_networks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/disconnect_objectspace_parameters.h"
#include "swagger/generated/client/customers/disconnect_objectspace_responses.h"
#include "swagger/generated/client/customers/get_bucket_parameters.h"
#include "swagger/generated/client/customers/get_bucket_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/get_disk_info_parameters.h"
#include "swagger/generated/client/customers/get_disk_info_responses.h"
#include "swagger/generated/client/customers/get_external_network_parameters.h"
#include "swagger/generated/client/customers/get_external_network_responses.h"
#include "swagger/generated/client/customers/get_external_networks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/get_external_networks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/get_objectspace_parameters.h"
#include "swagger/generated/client/customers/get_objectspace_responses.h"
#include "swagger/generated/client/customers/get_portforward_parameters.h"
#include "swagger/generated/client/customers/get_portforward_responses.h"
#include "swagger/generated/client/customers/get_remote_cloudspace_connection_status_parameters.h"
#include "swagger/generated/client/customers/get_remote_cloudspace_connection_status_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_anti_affinity_groups_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_anti_affinity_groups_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_info_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_info_responses.h"
#include "swagger/generated/client/customers/list_buckets_parameters.h"
#include "swagger/generated/client/customers/list_buckets_responses.h"
#include "swagger/generated/client/customers/list_cloudspace_anti_affinity_groups_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_anti_affinity_groups_responses.h"
#include "swagger/generated/client/customers/list_cloudspace_objectspaces_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_objectspaces_responses.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_virtual_machines_responses.h"
#include "swagger/generated/client/customers/list_customer_images_parameters.h"
#include "swagger/generated/client/customers/list_customer_images_responses.h"
#include "swagger/generated/client/customers/list_customer_locations_parameters.h"
#include "swagger/generated/client/customers/list_customer_locations_responses.h"
#include "swagger/generated/client/customers/list_external_networks_parameters.h"
#include "swagger/generated/client/customers/list_external_networks_responses.h"
#include "swagger/generated/client/customers/list_external_networks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/list_external_networks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/list_objectspaces_parameters.h"
#include "swagger/generated/client/customers/list_objectspaces_responses.h"
#include "swagger/generated/client/customers/list_portforwards_parameters.h"
#include "swagger/generated/client/customers/list_portforwards_responses.h"
#include "swagger/generated/client/customers/list_remote_cloudspace_connections_parameters.h"
#include "swagger/generated/client/customers/list_remote_cloudspace_connections_responses.h"
#include "swagger/generated/client/customers/rename_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/rename_virtual_machine_responses.h"
#include "swagger/generated/client/customers/resize_disk_parameters.h"
#include "swagger/generated/client/customers/resize_disk_responses.h"
#include "swagger/generated/client/customers/resize_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/resize_virtual_machine_responses.h"
#include "swagger/generated/client/customers/set_bucket_limit_parameters.h"
#include "swagger/generated/client/customers/set_bucket_limit_responses.h"
#include "swagger/generated/client/customers/set_disk_limit_io_parameters.h"
#include "swagger/generated/client/customers/set_disk_limit_io_responses.h"
#include "swagger/generated/client/customers/start_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/start_virtual_machine_responses.h"
#include "swagger/generated/client/customers/stop_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/stop_virtual_machine_responses.h"
#include "swagger/generated/client/customers/update_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/update_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/update_portforward_parameters.h"
#include "swagger/generated/client/customers/update_portforward_responses.h"
#include "swagger/generated/client/customers/update_virtual_machine_description_parameters.h"
#include "swagger/generated/client/customers/update_virtual_machine_description_responses.h"
#include "test_server.h"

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
