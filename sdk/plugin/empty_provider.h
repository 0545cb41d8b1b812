#pragma once
// A provider with an empty schema and no resource types: what the host serves until a real
// provider is plugged in, and a base for test providers.
#include <memory>

#include "sdk/plugin/provider_server.h"

namespace sdk::plugin {

class EmptyProvider : public ProviderServer {
 public:
  GetMetadataResponse getMetadata() override;
  GetProviderSchemaResponse getProviderSchema() override;
  PrepareProviderConfigResponse prepareProviderConfig(const PrepareProviderConfigRequest&) override;
  ValidateResourceTypeConfigResponse validateResourceTypeConfig(const ValidateResourceTypeConfigRequest&) override;
  ValidateDataSourceConfigResponse validateDataSourceConfig(const ValidateDataSourceConfigRequest&) override;
  UpgradeResourceStateResponse upgradeResourceState(const UpgradeResourceStateRequest&) override;
  ConfigureResponse configure(const ConfigureRequest&) override;
  ReadResourceResponse readResource(const ReadResourceRequest&) override;
  PlanResourceChangeResponse planResourceChange(const PlanResourceChangeRequest&) override;
  ApplyResourceChangeResponse applyResourceChange(const ApplyResourceChangeRequest&) override;
  ImportResourceStateResponse importResourceState(const ImportResourceStateRequest&) override;
  ReadDataSourceResponse readDataSource(const ReadDataSourceRequest&) override;
  std::string stop() override;
};

ProviderFactory emptyProviderFactory();

}  // namespace sdk::plugin
