/*
 * Declares a concrete provider server whose calls all have a default answer, so a derived class
 * overrides just the ones it needs. The using directive sits inside the namespace, so the protocol
 * names become visible in plugintest wherever this header is included.
 */
#pragma once
// A provider with an empty schema and no resource types: the base of the host's test provider.
#include <memory>

#include "sdk/protocol/provider_server.h"

namespace plugintest {

using namespace sdk::protocol;

// Has no data members of its own, and its overrides stay virtual. A type that a derived class adds
// is refused in every call that names it until that call is overridden too.
class EmptyProvider : public ProviderServer {
 public:
  GetMetadataResponse getMetadata() override;
  GetProviderSchemaResponse getProviderSchema() override;
  PrepareProviderConfigResponse prepareProviderConfig(const PrepareProviderConfigRequest&) override;
  ValidateResourceTypeConfigResponse validateResourceTypeConfig(
      const ValidateResourceTypeConfigRequest&) override;
  ValidateDataSourceConfigResponse validateDataSourceConfig(
      const ValidateDataSourceConfigRequest&) override;
  UpgradeResourceStateResponse upgradeResourceState(const UpgradeResourceStateRequest&) override;
  ConfigureResponse configure(const ConfigureRequest&) override;
  ReadResourceResponse readResource(const ReadResourceRequest&) override;
  PlanResourceChangeResponse planResourceChange(const PlanResourceChangeRequest&) override;
  ApplyResourceChangeResponse applyResourceChange(const ApplyResourceChangeRequest&) override;
  ImportResourceStateResponse importResourceState(const ImportResourceStateRequest&) override;
  ReadDataSourceResponse readDataSource(const ReadDataSourceRequest&) override;
  std::string stop() override;
};

}  // namespace plugintest
