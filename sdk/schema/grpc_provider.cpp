#include "sdk/schema/grpc_provider.h"

namespace sdk::schema {

namespace {
class Server : public sdk::plugin::ProviderServer {
 public:
  explicit Server(std::shared_ptr<const Provider> p) : p_(std::move(p)) {}
  sdk::plugin::GetMetadataResponse getMetadata() override { return {}; }
  sdk::plugin::GetProviderSchemaResponse getProviderSchema() override { return {}; }
  sdk::plugin::PrepareProviderConfigResponse prepareProviderConfig(const sdk::plugin::PrepareProviderConfigRequest&) override { return {}; }
  sdk::plugin::ValidateResourceTypeConfigResponse validateResourceTypeConfig(const sdk::plugin::ValidateResourceTypeConfigRequest&) override { return {}; }
  sdk::plugin::ValidateDataSourceConfigResponse validateDataSourceConfig(const sdk::plugin::ValidateDataSourceConfigRequest&) override { return {}; }
  sdk::plugin::UpgradeResourceStateResponse upgradeResourceState(const sdk::plugin::UpgradeResourceStateRequest&) override { return {}; }
  sdk::plugin::ConfigureResponse configure(const sdk::plugin::ConfigureRequest&) override { return {}; }
  sdk::plugin::ReadResourceResponse readResource(const sdk::plugin::ReadResourceRequest&) override { return {}; }
  sdk::plugin::PlanResourceChangeResponse planResourceChange(const sdk::plugin::PlanResourceChangeRequest&) override { return {}; }
  sdk::plugin::ApplyResourceChangeResponse applyResourceChange(const sdk::plugin::ApplyResourceChangeRequest&) override { return {}; }
  sdk::plugin::ImportResourceStateResponse importResourceState(const sdk::plugin::ImportResourceStateRequest&) override { return {}; }
  sdk::plugin::ReadDataSourceResponse readDataSource(const sdk::plugin::ReadDataSourceRequest&) override { return {}; }
  std::string stop() override { return ""; }

 private:
  std::shared_ptr<const Provider> p_;
};
}  // namespace

std::unique_ptr<sdk::plugin::ProviderServer> newProviderServer(std::shared_ptr<const Provider> provider) {
  return std::make_unique<Server>(std::move(provider));
}

}  // namespace sdk::schema
