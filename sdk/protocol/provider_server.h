#pragma once
// The seam between the plugin host and the schema framework: one plain request and response
// struct per RPC of plugin protocol 5 that a provider implements. Values stay encoded as
// DynamicValue bytes; the protobuf types never leave sdk/plugin, and this header includes
// nothing of either side.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sdk::protocol {

// One of msgpack or json is set (Terraform sends msgpack; json appears in raw state only).
struct DynamicValue {
  std::string msgpack;
  std::string json;
  bool empty() const { return msgpack.empty() && json.empty(); }
};

struct AttributePathStep {
  enum class Kind { AttributeName, ElementKeyString, ElementKeyInt };
  Kind kind = Kind::AttributeName;
  std::string name;   // AttributeName or ElementKeyString
  int64_t index = 0;  // ElementKeyInt
};
using AttributePath = std::vector<AttributePathStep>;

struct Diagnostic {
  enum class Severity { Invalid = 0, Error = 1, Warning = 2 };
  Severity severity = Severity::Error;
  std::string summary;
  std::string detail;
  std::optional<AttributePath> attribute;
};
using Diagnostics = std::vector<Diagnostic>;

enum class StringKind { Plain = 0, Markdown = 1 };

struct SchemaAttribute {
  std::string name;
  std::string type;  // JSON type notation: "string", ["list","number"], ...
  std::string description;
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool sensitive = false;
  StringKind descriptionKind = StringKind::Plain;
  bool deprecated = false;
  bool writeOnly = false;
  std::string deprecationMessage;  // shown with the deprecation warning; may be empty
};

struct SchemaBlock;
struct SchemaNestedBlock {
  enum class Nesting { Invalid = 0, Single = 1, List = 2, Set = 3, Map = 4, Group = 5 };
  std::string typeName;
  std::shared_ptr<SchemaBlock> block;
  Nesting nesting = Nesting::List;
  int64_t minItems = 0;
  int64_t maxItems = 0;
};

struct SchemaBlock {
  int64_t version = 0;
  std::vector<SchemaAttribute> attributes;    // sorted by name
  std::vector<SchemaNestedBlock> blockTypes;  // sorted by type name
  std::string description;
  StringKind descriptionKind = StringKind::Plain;
  bool deprecated = false;
  std::string deprecationMessage;
};

struct Schema {
  int64_t version = 0;
  SchemaBlock block;
};

struct ServerCapabilities {
  bool planDestroy = false;
  bool getProviderSchemaOptional = false;
  bool moveResourceState = false;
  // generate_resource_config stays unset: the seam has no GenerateResourceConfig, so Terraform
  // derives the configuration of an import from the state itself.
};

struct GetMetadataResponse {
  ServerCapabilities capabilities;
  Diagnostics diagnostics;
  std::vector<std::string> dataSources;
  std::vector<std::string> resources;
};

struct GetProviderSchemaResponse {
  Schema provider;
  std::map<std::string, Schema> resourceSchemas;
  std::map<std::string, Schema> dataSourceSchemas;
  Diagnostics diagnostics;
  std::optional<Schema> providerMeta;
  ServerCapabilities capabilities;
};

struct PrepareProviderConfigRequest {
  DynamicValue config;
};
struct PrepareProviderConfigResponse {
  DynamicValue preparedConfig;
  Diagnostics diagnostics;
};

struct ClientCapabilities {
  bool deferralAllowed = false;
  bool writeOnlyAttributesAllowed = false;
};

struct ValidateResourceTypeConfigRequest {
  std::string typeName;
  DynamicValue config;
  ClientCapabilities clientCapabilities;
};
struct ValidateResourceTypeConfigResponse {
  Diagnostics diagnostics;
};

struct ValidateDataSourceConfigRequest {
  std::string typeName;
  DynamicValue config;
};
struct ValidateDataSourceConfigResponse {
  Diagnostics diagnostics;
};

struct RawState {
  std::string json;
  std::map<std::string, std::string> flatmap;
};

struct UpgradeResourceStateRequest {
  std::string typeName;
  int64_t version = 0;
  RawState rawState;
};
struct UpgradeResourceStateResponse {
  DynamicValue upgradedState;
  Diagnostics diagnostics;
};

struct ConfigureRequest {
  std::string terraformVersion;
  DynamicValue config;
  ClientCapabilities clientCapabilities;
};
struct ConfigureResponse {
  Diagnostics diagnostics;
};

struct ReadResourceRequest {
  std::string typeName;
  DynamicValue currentState;
  std::string privateData;
  DynamicValue providerMeta;
  ClientCapabilities clientCapabilities;
};
struct ReadResourceResponse {
  DynamicValue newState;
  Diagnostics diagnostics;
  std::string privateData;
};

struct PlanResourceChangeRequest {
  std::string typeName;
  DynamicValue priorState;
  DynamicValue proposedNewState;
  DynamicValue config;
  std::string priorPrivate;
  DynamicValue providerMeta;
  ClientCapabilities clientCapabilities;
};
struct PlanResourceChangeResponse {
  DynamicValue plannedState;
  std::vector<AttributePath> requiresReplace;
  std::string plannedPrivate;
  Diagnostics diagnostics;
  bool legacyTypeSystem = false;
};

struct ApplyResourceChangeRequest {
  std::string typeName;
  DynamicValue priorState;
  DynamicValue plannedState;
  DynamicValue config;
  std::string plannedPrivate;
  DynamicValue providerMeta;
};
struct ApplyResourceChangeResponse {
  DynamicValue newState;
  std::string privateData;
  Diagnostics diagnostics;
  bool legacyTypeSystem = false;
};

struct ImportResourceStateRequest {
  std::string typeName;
  std::string id;
  ClientCapabilities clientCapabilities;
};
struct ImportedResource {
  std::string typeName;
  DynamicValue state;
  std::string privateData;
};
struct ImportResourceStateResponse {
  std::vector<ImportedResource> importedResources;
  Diagnostics diagnostics;
};

struct ReadDataSourceRequest {
  std::string typeName;
  DynamicValue config;
  DynamicValue providerMeta;
  ClientCapabilities clientCapabilities;
};
struct ReadDataSourceResponse {
  DynamicValue state;
  Diagnostics diagnostics;
};

// What a provider implements. Every method may be called on several threads at once.
class ProviderServer {
 public:
  virtual ~ProviderServer() = default;
  virtual GetMetadataResponse getMetadata() = 0;
  virtual GetProviderSchemaResponse getProviderSchema() = 0;
  virtual PrepareProviderConfigResponse prepareProviderConfig(
      const PrepareProviderConfigRequest&) = 0;
  virtual ValidateResourceTypeConfigResponse validateResourceTypeConfig(
      const ValidateResourceTypeConfigRequest&) = 0;
  virtual ValidateDataSourceConfigResponse validateDataSourceConfig(
      const ValidateDataSourceConfigRequest&) = 0;
  virtual UpgradeResourceStateResponse upgradeResourceState(const UpgradeResourceStateRequest&) = 0;
  virtual ConfigureResponse configure(const ConfigureRequest&) = 0;
  virtual ReadResourceResponse readResource(const ReadResourceRequest&) = 0;
  virtual PlanResourceChangeResponse planResourceChange(const PlanResourceChangeRequest&) = 0;
  virtual ApplyResourceChangeResponse applyResourceChange(const ApplyResourceChangeRequest&) = 0;
  virtual ImportResourceStateResponse importResourceState(const ImportResourceStateRequest&) = 0;
  virtual ReadDataSourceResponse readDataSource(const ReadDataSourceRequest&) = 0;
  // Terraform asks the provider to stop work in flight (Ctrl-C); returns an error text or "".
  virtual std::string stop() = 0;
};

}  // namespace sdk::protocol
