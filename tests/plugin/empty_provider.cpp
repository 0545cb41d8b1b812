/*
 * Answers provider calls without keeping any state, so they may come in any order. Calls that name
 * a resource or data source type fail with an error diagnostic from one shared helper, while calls
 * that name no type succeed with empty results. Preparing the provider config is the exception,
 * since it hands its input back.
 */
#include "empty_provider.h"

namespace plugintest {

namespace {
// Builds a list of one diagnostic, so callers can put it straight into a response. With kind "data
// source" and name "x" the summary reads "Unknown data source type x".
Diagnostics unknownType(const std::string& kind, const std::string& name) {
  return {Diagnostic{Diagnostic::Severity::Error, "Unknown " + kind + " type " + name,
                     "This provider has no " + kind + " types.", std::nullopt}};
}
}  // namespace

GetMetadataResponse EmptyProvider::getMetadata() { return {}; }
GetProviderSchemaResponse EmptyProvider::getProviderSchema() { return {}; }
PrepareProviderConfigResponse EmptyProvider::prepareProviderConfig(
    const PrepareProviderConfigRequest& r) {
  // The config goes back unchanged, so the caller carries on with exactly what it sent.
  return {r.config, {}};
}
ValidateResourceTypeConfigResponse EmptyProvider::validateResourceTypeConfig(
    const ValidateResourceTypeConfigRequest& r) {
  return {unknownType("resource", r.typeName)};
}
ValidateDataSourceConfigResponse EmptyProvider::validateDataSourceConfig(
    const ValidateDataSourceConfigRequest& r) {
  return {unknownType("data source", r.typeName)};
}
UpgradeResourceStateResponse EmptyProvider::upgradeResourceState(
    const UpgradeResourceStateRequest& r) {
  return {{}, unknownType("resource", r.typeName)};
}
ConfigureResponse EmptyProvider::configure(const ConfigureRequest&) { return {}; }
ReadResourceResponse EmptyProvider::readResource(const ReadResourceRequest& r) {
  return {{}, unknownType("resource", r.typeName), {}};
}
PlanResourceChangeResponse EmptyProvider::planResourceChange(const PlanResourceChangeRequest& r) {
  // Set by field name rather than by position, so the other members keep their defaults.
  PlanResourceChangeResponse resp;
  resp.diagnostics = unknownType("resource", r.typeName);
  return resp;
}
ApplyResourceChangeResponse EmptyProvider::applyResourceChange(
    const ApplyResourceChangeRequest& r) {
  ApplyResourceChangeResponse resp;
  resp.diagnostics = unknownType("resource", r.typeName);
  return resp;
}
ImportResourceStateResponse EmptyProvider::importResourceState(
    const ImportResourceStateRequest& r) {
  return {{}, unknownType("resource", r.typeName)};
}
ReadDataSourceResponse EmptyProvider::readDataSource(const ReadDataSourceRequest& r) {
  return {{}, unknownType("data source", r.typeName)};
}
std::string EmptyProvider::stop() { return {}; }

}  // namespace plugintest
