// The plugin protocol as the public 5.x definitions number it, field by field, checked against
// the descriptor compiled from proto/tfplugin5.proto. Terraform matches fields by number only,
// so a field numbered differently is silently dropped or misread on the other side; an interim
// draft of the action messages was numbered differently from the release, and nothing but a
// table written apart from the .proto shows that. Message names are the public ones; the C++
// stubs alone call the messages of GetMetadata ProviderMetadata (proto/cpp_names.cmake).
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "proto/tfplugin5.pb.h"
#include "sdk/plugin/services.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// A row names one field, and the test looks it up by message, a dot and name, as in
// "Schema.Block.version". The message is written relative to the tfplugin5 package, with nested
// types joined by dots, so it has to match what publicName returns.
struct Field {
  const char* message;
  const char* name;
  int number;
  // Compared as text with the result of kindOf, so spelling and spacing count: one space after
  // "repeated" and one after the comma in a map. A type from another package keeps its full name,
  // as google.protobuf.Timestamp does, because publicName strips just the tfplugin5 prefix.
  const char* kind;  // scalar type, message or enum name, "repeated X", "map<string, X>"
};

// Row order has no effect, since each row is found by its key; the grouping is for the reader.
// Numbers need not be contiguous: GetProviderSchema.Response goes from 9 to 11. A message without
// fields has no row, because collect records fields and such a message yields none. When a field
// is added to the .proto, its row has to be added here too, or the reverse check in
// EveryFieldAsPublished fails. Take its number from the published definitions rather than from the
// .proto, otherwise the table merely repeats what it is meant to check.
constexpr Field kFields[] = {
    {"DynamicValue", "msgpack", 1, "bytes"},
    {"DynamicValue", "json", 2, "bytes"},
    {"Diagnostic", "severity", 1, "Diagnostic.Severity"},
    {"Diagnostic", "summary", 2, "string"},
    {"Diagnostic", "detail", 3, "string"},
    {"Diagnostic", "attribute", 4, "AttributePath"},
    {"FunctionError", "text", 1, "string"},
    {"FunctionError", "function_argument", 2, "int64"},
    {"AttributePath", "steps", 1, "repeated AttributePath.Step"},
    {"AttributePath.Step", "attribute_name", 1, "string"},
    {"AttributePath.Step", "element_key_string", 2, "string"},
    {"AttributePath.Step", "element_key_int", 3, "int64"},
    {"Stop.Response", "Error", 1, "string"},
    {"RawState", "json", 1, "bytes"},
    {"RawState", "flatmap", 2, "map<string, string>"},
    {"ResourceIdentitySchema", "version", 1, "int64"},
    {"ResourceIdentitySchema", "identity_attributes", 2,
     "repeated ResourceIdentitySchema.IdentityAttribute"},
    {"ResourceIdentitySchema.IdentityAttribute", "name", 1, "string"},
    {"ResourceIdentitySchema.IdentityAttribute", "type", 2, "bytes"},
    {"ResourceIdentitySchema.IdentityAttribute", "required_for_import", 3, "bool"},
    {"ResourceIdentitySchema.IdentityAttribute", "optional_for_import", 4, "bool"},
    {"ResourceIdentitySchema.IdentityAttribute", "description", 5, "string"},
    {"ResourceIdentityData", "identity_data", 1, "DynamicValue"},
    {"ActionSchema", "schema", 1, "Schema"},
    {"Schema", "version", 1, "int64"},
    {"Schema", "block", 2, "Schema.Block"},
    {"Schema.Block", "version", 1, "int64"},
    {"Schema.Block", "attributes", 2, "repeated Schema.Attribute"},
    {"Schema.Block", "block_types", 3, "repeated Schema.NestedBlock"},
    {"Schema.Block", "description", 4, "string"},
    {"Schema.Block", "description_kind", 5, "StringKind"},
    {"Schema.Block", "deprecated", 6, "bool"},
    {"Schema.Block", "deprecation_message", 7, "string"},
    {"Schema.Attribute", "name", 1, "string"},
    {"Schema.Attribute", "type", 2, "bytes"},
    {"Schema.Attribute", "description", 3, "string"},
    {"Schema.Attribute", "required", 4, "bool"},
    {"Schema.Attribute", "optional", 5, "bool"},
    {"Schema.Attribute", "computed", 6, "bool"},
    {"Schema.Attribute", "sensitive", 7, "bool"},
    {"Schema.Attribute", "description_kind", 8, "StringKind"},
    {"Schema.Attribute", "deprecated", 9, "bool"},
    {"Schema.Attribute", "write_only", 10, "bool"},
    {"Schema.Attribute", "deprecation_message", 11, "string"},
    {"Schema.NestedBlock", "type_name", 1, "string"},
    {"Schema.NestedBlock", "block", 2, "Schema.Block"},
    {"Schema.NestedBlock", "nesting", 3, "Schema.NestedBlock.NestingMode"},
    {"Schema.NestedBlock", "min_items", 4, "int64"},
    {"Schema.NestedBlock", "max_items", 5, "int64"},
    {"Function", "parameters", 1, "repeated Function.Parameter"},
    {"Function", "variadic_parameter", 2, "Function.Parameter"},
    {"Function", "return", 3, "Function.Return"},
    {"Function", "summary", 4, "string"},
    {"Function", "description", 5, "string"},
    {"Function", "description_kind", 6, "StringKind"},
    {"Function", "deprecation_message", 7, "string"},
    {"Function.Parameter", "name", 1, "string"},
    {"Function.Parameter", "type", 2, "bytes"},
    {"Function.Parameter", "allow_null_value", 3, "bool"},
    {"Function.Parameter", "allow_unknown_values", 4, "bool"},
    {"Function.Parameter", "description", 5, "string"},
    {"Function.Parameter", "description_kind", 6, "StringKind"},
    {"Function.Return", "type", 1, "bytes"},
    {"ServerCapabilities", "plan_destroy", 1, "bool"},
    {"ServerCapabilities", "get_provider_schema_optional", 2, "bool"},
    {"ServerCapabilities", "move_resource_state", 3, "bool"},
    {"ServerCapabilities", "generate_resource_config", 4, "bool"},
    {"ClientCapabilities", "deferral_allowed", 1, "bool"},
    {"ClientCapabilities", "write_only_attributes_allowed", 2, "bool"},
    {"Deferred", "reason", 1, "Deferred.Reason"},
    {"GetMetadata.Response", "server_capabilities", 1, "ServerCapabilities"},
    {"GetMetadata.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"GetMetadata.Response", "data_sources", 3, "repeated GetMetadata.DataSourceMetadata"},
    {"GetMetadata.Response", "resources", 4, "repeated GetMetadata.ResourceMetadata"},
    {"GetMetadata.Response", "functions", 5, "repeated GetMetadata.FunctionMetadata"},
    {"GetMetadata.Response", "ephemeral_resources", 6, "repeated GetMetadata.EphemeralMetadata"},
    {"GetMetadata.Response", "list_resources", 7, "repeated GetMetadata.ListResourceMetadata"},
    {"GetMetadata.Response", "actions", 8, "repeated GetMetadata.ActionMetadata"},
    {"GetMetadata.EphemeralMetadata", "type_name", 1, "string"},
    {"GetMetadata.FunctionMetadata", "name", 1, "string"},
    {"GetMetadata.DataSourceMetadata", "type_name", 1, "string"},
    {"GetMetadata.ResourceMetadata", "type_name", 1, "string"},
    {"GetMetadata.ListResourceMetadata", "type_name", 1, "string"},
    {"GetMetadata.ActionMetadata", "type_name", 1, "string"},
    {"GetProviderSchema.Response", "provider", 1, "Schema"},
    {"GetProviderSchema.Response", "resource_schemas", 2, "map<string, Schema>"},
    {"GetProviderSchema.Response", "data_source_schemas", 3, "map<string, Schema>"},
    {"GetProviderSchema.Response", "diagnostics", 4, "repeated Diagnostic"},
    {"GetProviderSchema.Response", "provider_meta", 5, "Schema"},
    {"GetProviderSchema.Response", "server_capabilities", 6, "ServerCapabilities"},
    {"GetProviderSchema.Response", "functions", 7, "map<string, Function>"},
    {"GetProviderSchema.Response", "ephemeral_resource_schemas", 8, "map<string, Schema>"},
    {"GetProviderSchema.Response", "list_resource_schemas", 9, "map<string, Schema>"},
    {"GetProviderSchema.Response", "action_schemas", 11, "map<string, ActionSchema>"},
    {"PrepareProviderConfig.Request", "config", 1, "DynamicValue"},
    {"PrepareProviderConfig.Response", "prepared_config", 1, "DynamicValue"},
    {"PrepareProviderConfig.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"UpgradeResourceState.Request", "type_name", 1, "string"},
    {"UpgradeResourceState.Request", "version", 2, "int64"},
    {"UpgradeResourceState.Request", "raw_state", 3, "RawState"},
    {"UpgradeResourceState.Response", "upgraded_state", 1, "DynamicValue"},
    {"UpgradeResourceState.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"GetResourceIdentitySchemas.Response", "identity_schemas", 1,
     "map<string, ResourceIdentitySchema>"},
    {"GetResourceIdentitySchemas.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"UpgradeResourceIdentity.Request", "type_name", 1, "string"},
    {"UpgradeResourceIdentity.Request", "version", 2, "int64"},
    {"UpgradeResourceIdentity.Request", "raw_identity", 3, "RawState"},
    {"UpgradeResourceIdentity.Response", "upgraded_identity", 1, "ResourceIdentityData"},
    {"UpgradeResourceIdentity.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"ValidateResourceTypeConfig.Request", "type_name", 1, "string"},
    {"ValidateResourceTypeConfig.Request", "config", 2, "DynamicValue"},
    {"ValidateResourceTypeConfig.Request", "client_capabilities", 3, "ClientCapabilities"},
    {"ValidateResourceTypeConfig.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"ValidateDataSourceConfig.Request", "type_name", 1, "string"},
    {"ValidateDataSourceConfig.Request", "config", 2, "DynamicValue"},
    {"ValidateDataSourceConfig.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"ValidateEphemeralResourceConfig.Request", "type_name", 1, "string"},
    {"ValidateEphemeralResourceConfig.Request", "config", 2, "DynamicValue"},
    {"ValidateEphemeralResourceConfig.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"Configure.Request", "terraform_version", 1, "string"},
    {"Configure.Request", "config", 2, "DynamicValue"},
    {"Configure.Request", "client_capabilities", 3, "ClientCapabilities"},
    {"Configure.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"ReadResource.Request", "type_name", 1, "string"},
    {"ReadResource.Request", "current_state", 2, "DynamicValue"},
    {"ReadResource.Request", "private", 3, "bytes"},
    {"ReadResource.Request", "provider_meta", 4, "DynamicValue"},
    {"ReadResource.Request", "client_capabilities", 5, "ClientCapabilities"},
    {"ReadResource.Request", "current_identity", 6, "ResourceIdentityData"},
    {"ReadResource.Response", "new_state", 1, "DynamicValue"},
    {"ReadResource.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"ReadResource.Response", "private", 3, "bytes"},
    {"ReadResource.Response", "deferred", 4, "Deferred"},
    {"ReadResource.Response", "new_identity", 5, "ResourceIdentityData"},
    {"PlanResourceChange.Request", "type_name", 1, "string"},
    {"PlanResourceChange.Request", "prior_state", 2, "DynamicValue"},
    {"PlanResourceChange.Request", "proposed_new_state", 3, "DynamicValue"},
    {"PlanResourceChange.Request", "config", 4, "DynamicValue"},
    {"PlanResourceChange.Request", "prior_private", 5, "bytes"},
    {"PlanResourceChange.Request", "provider_meta", 6, "DynamicValue"},
    {"PlanResourceChange.Request", "client_capabilities", 7, "ClientCapabilities"},
    {"PlanResourceChange.Request", "prior_identity", 8, "ResourceIdentityData"},
    {"PlanResourceChange.Response", "planned_state", 1, "DynamicValue"},
    {"PlanResourceChange.Response", "requires_replace", 2, "repeated AttributePath"},
    {"PlanResourceChange.Response", "planned_private", 3, "bytes"},
    {"PlanResourceChange.Response", "diagnostics", 4, "repeated Diagnostic"},
    {"PlanResourceChange.Response", "legacy_type_system", 5, "bool"},
    {"PlanResourceChange.Response", "deferred", 6, "Deferred"},
    {"PlanResourceChange.Response", "planned_identity", 7, "ResourceIdentityData"},
    {"ApplyResourceChange.Request", "type_name", 1, "string"},
    {"ApplyResourceChange.Request", "prior_state", 2, "DynamicValue"},
    {"ApplyResourceChange.Request", "planned_state", 3, "DynamicValue"},
    {"ApplyResourceChange.Request", "config", 4, "DynamicValue"},
    {"ApplyResourceChange.Request", "planned_private", 5, "bytes"},
    {"ApplyResourceChange.Request", "provider_meta", 6, "DynamicValue"},
    {"ApplyResourceChange.Request", "planned_identity", 7, "ResourceIdentityData"},
    {"ApplyResourceChange.Response", "new_state", 1, "DynamicValue"},
    {"ApplyResourceChange.Response", "private", 2, "bytes"},
    {"ApplyResourceChange.Response", "diagnostics", 3, "repeated Diagnostic"},
    {"ApplyResourceChange.Response", "legacy_type_system", 4, "bool"},
    {"ApplyResourceChange.Response", "new_identity", 5, "ResourceIdentityData"},
    {"ImportResourceState.Request", "type_name", 1, "string"},
    {"ImportResourceState.Request", "id", 2, "string"},
    {"ImportResourceState.Request", "client_capabilities", 3, "ClientCapabilities"},
    {"ImportResourceState.Request", "identity", 4, "ResourceIdentityData"},
    {"ImportResourceState.ImportedResource", "type_name", 1, "string"},
    {"ImportResourceState.ImportedResource", "state", 2, "DynamicValue"},
    {"ImportResourceState.ImportedResource", "private", 3, "bytes"},
    {"ImportResourceState.ImportedResource", "identity", 4, "ResourceIdentityData"},
    {"ImportResourceState.Response", "imported_resources", 1,
     "repeated ImportResourceState.ImportedResource"},
    {"ImportResourceState.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"ImportResourceState.Response", "deferred", 3, "Deferred"},
    {"MoveResourceState.Request", "source_provider_address", 1, "string"},
    {"MoveResourceState.Request", "source_type_name", 2, "string"},
    {"MoveResourceState.Request", "source_schema_version", 3, "int64"},
    {"MoveResourceState.Request", "source_state", 4, "RawState"},
    {"MoveResourceState.Request", "target_type_name", 5, "string"},
    {"MoveResourceState.Request", "source_private", 6, "bytes"},
    {"MoveResourceState.Request", "source_identity", 7, "RawState"},
    {"MoveResourceState.Request", "source_identity_schema_version", 8, "int64"},
    {"MoveResourceState.Response", "target_state", 1, "DynamicValue"},
    {"MoveResourceState.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"MoveResourceState.Response", "target_private", 3, "bytes"},
    {"MoveResourceState.Response", "target_identity", 4, "ResourceIdentityData"},
    {"ReadDataSource.Request", "type_name", 1, "string"},
    {"ReadDataSource.Request", "config", 2, "DynamicValue"},
    {"ReadDataSource.Request", "provider_meta", 3, "DynamicValue"},
    {"ReadDataSource.Request", "client_capabilities", 4, "ClientCapabilities"},
    {"ReadDataSource.Response", "state", 1, "DynamicValue"},
    {"ReadDataSource.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"ReadDataSource.Response", "deferred", 3, "Deferred"},
    {"GenerateResourceConfig.Request", "type_name", 1, "string"},
    {"GenerateResourceConfig.Request", "state", 2, "DynamicValue"},
    {"GenerateResourceConfig.Response", "config", 1, "DynamicValue"},
    {"GenerateResourceConfig.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"GetProvisionerSchema.Response", "provisioner", 1, "Schema"},
    {"GetProvisionerSchema.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"ValidateProvisionerConfig.Request", "config", 1, "DynamicValue"},
    {"ValidateProvisionerConfig.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"ProvisionResource.Request", "config", 1, "DynamicValue"},
    {"ProvisionResource.Request", "connection", 2, "DynamicValue"},
    {"ProvisionResource.Response", "output", 1, "string"},
    {"ProvisionResource.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"OpenEphemeralResource.Request", "type_name", 1, "string"},
    {"OpenEphemeralResource.Request", "config", 2, "DynamicValue"},
    {"OpenEphemeralResource.Request", "client_capabilities", 3, "ClientCapabilities"},
    {"OpenEphemeralResource.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"OpenEphemeralResource.Response", "renew_at", 2, "google.protobuf.Timestamp"},
    {"OpenEphemeralResource.Response", "result", 3, "DynamicValue"},
    {"OpenEphemeralResource.Response", "private", 4, "bytes"},
    {"OpenEphemeralResource.Response", "deferred", 5, "Deferred"},
    {"RenewEphemeralResource.Request", "type_name", 1, "string"},
    {"RenewEphemeralResource.Request", "private", 2, "bytes"},
    {"RenewEphemeralResource.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"RenewEphemeralResource.Response", "renew_at", 2, "google.protobuf.Timestamp"},
    {"RenewEphemeralResource.Response", "private", 3, "bytes"},
    {"CloseEphemeralResource.Request", "type_name", 1, "string"},
    {"CloseEphemeralResource.Request", "private", 2, "bytes"},
    {"CloseEphemeralResource.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"GetFunctions.Response", "functions", 1, "map<string, Function>"},
    {"GetFunctions.Response", "diagnostics", 2, "repeated Diagnostic"},
    {"CallFunction.Request", "name", 1, "string"},
    {"CallFunction.Request", "arguments", 2, "repeated DynamicValue"},
    {"CallFunction.Response", "result", 1, "DynamicValue"},
    {"CallFunction.Response", "error", 2, "FunctionError"},
    {"ListResource.Request", "type_name", 1, "string"},
    {"ListResource.Request", "config", 2, "DynamicValue"},
    {"ListResource.Request", "include_resource_object", 3, "bool"},
    {"ListResource.Request", "limit", 4, "int64"},
    {"ListResource.Event", "identity", 1, "ResourceIdentityData"},
    {"ListResource.Event", "display_name", 2, "string"},
    {"ListResource.Event", "resource_object", 3, "DynamicValue"},
    {"ListResource.Event", "diagnostic", 4, "repeated Diagnostic"},
    {"ValidateListResourceConfig.Request", "type_name", 1, "string"},
    {"ValidateListResourceConfig.Request", "config", 2, "DynamicValue"},
    {"ValidateListResourceConfig.Request", "include_resource_object", 3, "DynamicValue"},
    {"ValidateListResourceConfig.Request", "limit", 4, "DynamicValue"},
    {"ValidateListResourceConfig.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"PlanAction.Request", "action_type", 1, "string"},
    {"PlanAction.Request", "config", 2, "DynamicValue"},
    {"PlanAction.Request", "client_capabilities", 3, "ClientCapabilities"},
    {"PlanAction.Response", "diagnostics", 1, "repeated Diagnostic"},
    {"PlanAction.Response", "deferred", 2, "Deferred"},
    {"InvokeAction.Request", "action_type", 1, "string"},
    {"InvokeAction.Request", "config", 2, "DynamicValue"},
    {"InvokeAction.Request", "client_capabilities", 3, "ClientCapabilities"},
    {"InvokeAction.Event", "progress", 1, "InvokeAction.Event.Progress"},
    {"InvokeAction.Event", "completed", 2, "InvokeAction.Event.Completed"},
    {"InvokeAction.Event.Progress", "message", 1, "string"},
    {"InvokeAction.Event.Completed", "diagnostics", 1, "repeated Diagnostic"},
    {"ValidateActionConfig.Request", "type_name", 1, "string"},
    {"ValidateActionConfig.Request", "config", 2, "DynamicValue"},
    {"ValidateActionConfig.Response", "diagnostics", 1, "repeated Diagnostic"},
};

// The enum name is part of the identity of a value: INVALID occurs in both Diagnostic.Severity and
// Schema.NestedBlock.NestingMode, and those are two separate entries.
struct EnumValue {
  // Path of the enum below the tfplugin5 package, including the message that encloses it. The test
  // puts the package name in front and looks it up in the descriptor pool without going through
  // publicName, so this has to be the name as compiled.
  const char* enumName;
  const char* name;
  int number;
};

// Needs a row for every value of every enum in the protocol file, the zero values included,
// because the test ends by comparing totals. Adding an enum value to the .proto without a row here
// makes that comparison fail, even though all listed values still match.
constexpr EnumValue kEnumValues[] = {
    {"StringKind", "PLAIN", 0},
    {"StringKind", "MARKDOWN", 1},
    {"Diagnostic.Severity", "INVALID", 0},
    {"Diagnostic.Severity", "ERROR", 1},
    {"Diagnostic.Severity", "WARNING", 2},
    {"Schema.NestedBlock.NestingMode", "INVALID", 0},
    {"Schema.NestedBlock.NestingMode", "SINGLE", 1},
    {"Schema.NestedBlock.NestingMode", "LIST", 2},
    {"Schema.NestedBlock.NestingMode", "SET", 3},
    {"Schema.NestedBlock.NestingMode", "MAP", 4},
    {"Schema.NestedBlock.NestingMode", "GROUP", 5},
    {"Deferred.Reason", "UNKNOWN", 0},
    {"Deferred.Reason", "RESOURCE_CONFIG_UNKNOWN", 1},
    {"Deferred.Reason", "PROVIDER_CONFIG_UNKNOWN", 2},
    {"Deferred.Reason", "ABSENT_PREREQ", 3},
};

// Holds the RPC name as the service declares it, which can differ from the name of its messages:
// the method GetSchema stands beside the messages called GetProviderSchema in kFields.
struct Method {
  const char* name;
  // True when one request is answered by a stream of messages, as for ListResource and
  // InvokeAction. There is no counterpart for client streaming, since the test expects that to be
  // off for every row.
  bool serverStreaming;
};

// Covers the Provider service alone; the provisioner messages in kFields have no methods here. The
// order of these rows is not checked: ProviderServiceAsPublished finds methods by name, and
// ProviderMethodIndexesAsDefined takes its order from the descriptor instead of this table.
constexpr Method kProviderMethods[] = {
    {"GetMetadata", false},
    {"GetSchema", false},
    {"PrepareProviderConfig", false},
    {"ValidateResourceTypeConfig", false},
    {"ValidateDataSourceConfig", false},
    {"UpgradeResourceState", false},
    {"GetResourceIdentitySchemas", false},
    {"UpgradeResourceIdentity", false},
    {"Configure", false},
    {"ReadResource", false},
    {"PlanResourceChange", false},
    {"ApplyResourceChange", false},
    {"ImportResourceState", false},
    {"MoveResourceState", false},
    {"ReadDataSource", false},
    {"GenerateResourceConfig", false},
    {"ValidateEphemeralResourceConfig", false},
    {"OpenEphemeralResource", false},
    {"RenewEphemeralResource", false},
    {"CloseEphemeralResource", false},
    {"ListResource", true},
    {"ValidateListResourceConfig", false},
    {"GetFunctions", false},
    {"CallFunction", false},
    {"PlanAction", false},
    {"InvokeAction", true},
    {"ValidateActionConfig", false},
    {"Stop", false},
};

// Public names: the C++ stubs' message name differs only where a C++ member would clash.
std::string publicName(std::string name) {
  // The trailing dot belongs to the prefix, so that what remains starts directly with the message
  // name.
  const std::string prefix = "tfplugin5.";
  // Has to come before the rename below, which looks at the start of the string. A name from
  // another package does not match and passes through unchanged.
  if (name.starts_with(prefix)) name.erase(0, prefix.size());
  // 16 is the length of "ProviderMetadata", so only that part is replaced and any nested name
  // after it survives: "tfplugin5.ProviderMetadata.Response" becomes "ProviderMetadata.Response"
  // and then "GetMetadata.Response". If the stub name changes, the text and the count have to
  // change together.
  if (name.starts_with("ProviderMetadata")) name.replace(0, 16, "GetMetadata");
  return name;
}

// Renders the type of a field in the notation of the kind column. The result covers the type and
// whether the field is a map or repeated; it says nothing of the field's number, which collect
// stores beside it, or of membership in a oneof.
std::string kindOf(const FieldDescriptor& f) {
  // Names the type of a single element, leaving out repetition. It is a lambda of its own because
  // a map needs it twice, once for the key and once for the value.
  auto base = [](const FieldDescriptor& x) -> std::string {
    // message_type() is null for a field that is not a message, and enum_type() is null for one
    // that is not an enum, so the two tests sort the field into message, enum or scalar before
    // anything is dereferenced.
    if (x.message_type() != nullptr) return publicName(x.message_type()->full_name());
    if (x.enum_type() != nullptr) return publicName(x.enum_type()->full_name());
    // Gives the type as declared in the .proto, such as "int64". It keeps "bytes" and "string"
    // apart, which the C++ type name would not, as both are held in a std::string.
    return x.type_name();
  };
  // Must be tested before is_repeated(): protobuf represents a map as a repeated field of
  // generated entry messages, so a map is repeated as well. Without this branch, resource_schemas
  // would come out as "repeated GetProviderSchema.Response.ResourceSchemasEntry" instead of
  // "map<string, Schema>". The key and value types are read from the two fields of that entry
  // message.
  if (f.is_map()) {
    return "map<" + base(*f.message_type()->map_key()) + ", " +
           base(*f.message_type()->map_value()) + ">";
  }
  // Singular fields get the bare type, so Schema.block gives "Schema.Block" while
  // Schema.Block.attributes gives "repeated Schema.Attribute".
  return (f.is_repeated() ? "repeated " : "") + base(f);
}

// Adds the fields of a message and of all messages nested in it to out, keyed like the table rows
// and holding number and kind. Entries already in out are kept, so the caller can gather a whole
// file by passing the same map for each top-level message.
void collect(const Descriptor& m, std::map<std::string, std::pair<int, std::string>>& out) {
  // The entry messages that protobuf generates for map fields are listed among the nested types.
  // They are not written in the .proto, and without this return their key and value fields would
  // be reported as missing from the table.
  if (m.options().map_entry()) return;
  for (int i = 0; i < m.field_count(); ++i) {
    const FieldDescriptor& f = *m.field(i);
    // The key goes through publicName so that it meets the table's spelling: the field type_name
    // of the stub's ProviderMetadata.ActionMetadata is stored as
    // "GetMetadata.ActionMetadata.type_name".
    out[publicName(m.full_name()) + "." + f.name()] = {f.number(), kindOf(f)};
  }
  // The recursion reaches any depth, which deeper types such as InvokeAction.Event.Progress need.
  // It ends at messages that have no nested types.
  for (int i = 0; i < m.nested_type_count(); ++i) collect(*m.nested_type(i), out);
}

// DynamicValue serves merely as a way in; any message generated from the same .proto leads to the
// same file descriptor. The descriptor belongs to protobuf's generated pool and lives as long as
// the program, so returning a reference is fine. Imported files have descriptors of their own,
// which is why the fields of google.protobuf.Timestamp are not collected.
const FileDescriptor& protocolFile() { return *tfplugin5::DynamicValue::descriptor()->file(); }

// Compares in both directions. Going from the table to the descriptor finds fields that are
// absent, renumbered or of another type; going back finds fields that the table does not know. A
// renamed field therefore shows up twice, once as missing under its old name and once as unlisted
// under its new one.
TEST(ProtocolFields, EveryFieldAsPublished) {
  std::map<std::string, std::pair<int, std::string>> compiled;
  const FileDescriptor& file = protocolFile();
  for (int i = 0; i < file.message_type_count(); ++i) collect(*file.message_type(i), compiled);

  // Remembers the keys of the table for the reverse check. The key is inserted before the lookup,
  // so a row whose field is missing still counts as listed.
  std::set<std::string> listed;
  for (const Field& f : kFields) {
    std::string key = std::string(f.message) + "." + f.name;
    listed.insert(key);
    auto it = compiled.find(key);
    if (it == compiled.end()) {
      // Reports without ending the test, so one run shows every mismatch. The continue is needed
      // because the iterator is at the end of the map and must not be dereferenced by the
      // comparisons below.
      ADD_FAILURE() << key << " is missing from the protocol definitions";
      continue;
    }
    EXPECT_EQ(it->second.first, f.number) << key;
    EXPECT_EQ(it->second.second, f.kind) << key;
  }
  // This direction catches additions: a field compiled from the .proto that has no row in kFields.
  // The message prints its number to help find it in the definitions.
  for (const auto& [key, field] : compiled) {
    EXPECT_TRUE(listed.contains(key))
        << key << " = " << field.first << " is not in the published protocol";
  }
}

// Looks up each listed value and then compares totals. Since every listed value is known to exist
// by then, equal totals mean that the .proto has no value beyond those listed.
TEST(ProtocolFields, EnumValuesAsPublished) {
  std::set<std::string> listed;
  for (const EnumValue& v : kEnumValues) {
    // A set, so that a row entered twice counts once and does not upset the total compared at the
    // end.
    listed.insert(std::string(v.enumName) + "." + v.name);
    const auto* e = google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(
        std::string("tfplugin5.") + v.enumName);
    // Fatal, unlike the field check, because the next statement dereferences the pointer. The
    // first enum or value that is missing ends the test, and the total is then not compared.
    ASSERT_NE(e, nullptr) << v.enumName;
    // Searches within this enum alone, so asking for INVALID finds the value of the enum named in
    // the row and not its namesake in the other one.
    const auto* value = e->FindValueByName(v.name);
    ASSERT_NE(value, nullptr) << v.enumName << "." << v.name;
    EXPECT_EQ(value->number(), v.number) << v.enumName << "." << v.name;
  }
  size_t compiled = 0;
  const FileDescriptor& file = protocolFile();
  // Sums the enum values declared inside a message and its nested messages. A lambda cannot refer
  // to itself by name in its own body, so it receives itself as the self argument. The return type
  // is spelled out because the recursive call needs it before it could be deduced.
  auto count = [&](auto& self, const Descriptor& m) -> void {
    for (int i = 0; i < m.enum_type_count(); ++i) compiled += size_t(m.enum_type(i)->value_count());
    for (int i = 0; i < m.nested_type_count(); ++i) self(self, *m.nested_type(i));
  };
  // Enums declared outside any message, such as StringKind, are not reached by the walk through
  // the messages and have to be counted separately.
  for (int i = 0; i < file.enum_type_count(); ++i)
    compiled += size_t(file.enum_type(i)->value_count());
  for (int i = 0; i < file.message_type_count(); ++i) count(count, *file.message_type(i));
  // With the present table this is 2 values for StringKind, 3 for Severity, 6 for NestingMode and
  // 4 for Reason, 15 in all. One more value in the .proto makes it 16 against 15.
  EXPECT_EQ(compiled, listed.size());
}

// Method names are part of the wire (the request path); streaming decides the call's shape.
TEST(ProtocolFields, ProviderServiceAsPublished) {
  // The lookup takes the name without its package, as it searches inside this one file. The
  // assertion after it stops the test if there is no such service, before the pointer is used.
  const auto* service = protocolFile().FindServiceByName("Provider");
  ASSERT_NE(service, nullptr);
  std::set<std::string> listed;
  for (const Method& m : kProviderMethods) {
    listed.insert(m.name);
    const auto* method = service->FindMethodByName(m.name);
    ASSERT_NE(method, nullptr) << m.name;
    // No published method takes a stream of requests, so this is a fixed expectation and not a
    // column of the table.
    EXPECT_FALSE(method->client_streaming()) << m.name;
    EXPECT_EQ(method->server_streaming(), m.serverStreaming) << m.name;
  }
  // Closes the other direction: each listed method was found above, so an equal count leaves no
  // room for a method in the .proto that the table lacks. The set makes a repeated row count once.
  EXPECT_EQ(size_t(service->method_count()), listed.size());
}

// The host asks for each call by the method's index in the service: a method out of place
// would read one RPC's request as another's.
TEST(ProtocolFields, ProviderMethodIndexesAsDefined) {
  const auto* service = protocolFile().FindServiceByName("Provider");
  ASSERT_NE(service, nullptr);
  // Taken from the descriptor in declaration order, so the position in this vector is the method's
  // index in the service.
  std::vector<std::string> defined;
  for (int i = 0; i < service->method_count(); ++i) defined.push_back(service->method(i)->name());
  std::vector<std::string> served;
  for (auto name : sdk::plugin::providerMethodOrder()) served.emplace_back(name);
  // Comparing vectors checks length and position as well as names. Two names swapped in
  // providerMethodOrder() would pass a comparison of sets but fail here, and so would a method
  // left out, which shifts the index of each one after it. A method added to the .proto therefore
  // has to go into that list at the same place.
  EXPECT_EQ(served, defined);
}

}  // namespace
