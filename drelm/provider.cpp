/*
 * Builds the provider definition by collecting the resource and data-source definitions under
 * short keys, registering them under prefixed names, then adding the configuration schema and the
 * configure hook. NewProvider drives this and stops at the first registration that fails, so a
 * caller gets a complete definition or an error. The same provider name feeds both the registered
 * keys and the environment variable names, so changing it renames both.
 */
#include "drelm/provider.h"

#include <fmt/format.h>

#include <cctype>

#include "drelm/client.h"
#include "drelm/data_source_common.h"
#include "drelm/guard.h"
#include "sdk/core/format.h"

namespace drelm {

using sdk::core::fail;
using sdk::core::Result;
using sdk::schema::EnvDefaultFunc;

const char* const providerName = DRELM_PROVIDER_NAME_TEXT;

// The suffix brings its own leading underscore, since none is added here: the name my-cloud with
// "_API_JWT" gives TF_PROVIDER_MY-CLOUD_API_JWT.
std::string envName(std::string_view suffix) {
  std::string name = "TF_PROVIDER_";
  for (const char* p = providerName; *p != '\0'; ++p) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
  }
  name += suffix;
  return name;
}

ResourceMap SupportedResources() {
  ResourceMap m;
  m["machine"] = resourceDrelmMachine();
  m["port_forwarding"] = resourceDrelmPortForwarding();
  m["disk"] = resourceDrelmDisk();
  m["connected_cloudspaces"] = resourceDrelmConnectedCloudspaces();
  m["cloudspace"] = resourceDrelmCloudSpace();
  m["antiaffinity"] = resourceDrelmAntiAffinity();
  m["machine_antiaffinity"] = resourceDrelmMachineAntiAffinity();
  m["objectspace"] = resourceDrelmObjectspace();
  m["objectspace_bucket"] = resourceDrelmObjectspaceBucket();
  m["dns_record"] = resourceDrelmDNSRecord();
  // Runs after the last assignment, so a type added above it is wrapped too; one added below would
  // not be.
  for (auto& [key, r] : m) r = withImportMark(std::move(r));
  return m;
}

ResourceMap SupportedDataSources() {
  ResourceMap m;
  m["machine"] = dataSourceDrelmMachine();
  m["machines"] = dataSourceDrelmMachines();
  m["cloudspace"] = dataSourceDrelmCloudSpace();
  m["cloudspaces"] = dataSourceDrelmCloudSpaces();
  m["location"] = dataSourceDrelmLocation();
  m["locations"] = dataSourceDrelmLocations();
  m["disk"] = dataSourceDrelmDisk();
  m["port_forwarding"] = dataSourceDrelmPortForwarding();
  m["image"] = dataSourceDrelmImage();
  m["images"] = dataSourceDrelmImages();
  m["external_network"] = dataSourceDrelmExternalNetwork();
  m["external_networks"] = dataSourceDrelmExternalNetworks();
  m["objectspace"] = dataSourceDrelmObjectSpace();
  m["objectspaces"] = dataSourceDrelmObjectSpaces();
  m["objectspace_bucket"] = dataSourceDrelmObjectSpaceBucket();
  m["objectspace_buckets"] = dataSourceDrelmObjectSpaceBuckets();
  m["dns_record"] = dataSourceDrelmDNSRecords();
  return m;
}

Result<void> registerPrefixed(ResourceMap& target, const ResourceMap& source,
                              std::string_view existsMessage) {
  for (const auto& [key, def] : source) {
    std::string registered = fmt::format("{}_{}", providerName, key);
    // Keys within one source are distinct, so a clash can only be with an entry target held before
    // the call. Entries stored before the clash stay in target.
    if (target.count(registered) != 0) {
      // The message is a run-time format string, so its placeholders are not checked at compile
      // time; it can use one argument, the quoted source key.
      return fail(fmt::format(fmt::runtime(existsMessage), sdk::core::quote(key)));
    }
    target.emplace(std::move(registered), def);
  }
  return {};
}

Result<std::shared_ptr<sdk::schema::Provider>> NewProvider() {
  auto p = std::make_shared<sdk::schema::Provider>();
  // Data sources and resources go into separate maps, which lets "disk" be registered as both.
  if (auto r = registerPrefixed(p->DataSourcesMap, SupportedDataSources(),
                                "a data source exists for {}");
      !r) {
    return fail(r.error());
  }
  if (auto r = registerPrefixed(p->ResourcesMap, SupportedResources(), "a resource exists for {}");
      !r) {
    return fail(r.error());
  }
  p->Schema = {
      {"client_jwt",
       {.Type = sdk::schema::TypeString,
        .Required = true,
        .DefaultFunc = EnvDefaultFunc(envName("_API_JWT")),
        .Description = "Client JWT"}},
      {"client_api_timeout",
       {.Type = sdk::schema::TypeInt,
        .Optional = true,
        .DefaultFunc = EnvDefaultFunc(envName("_API_TIMEOUT"), sdk::schema::Value(120)),
        .Description = "Client Request Timeout"}},
  };
  p->ConfigureContextFunc = [](const sdk::core::Context& ctx, sdk::schema::ResourceData& d) {
    return providerConfigure(ctx, d);
  };
  return p;
}

// Drops the error text; call NewProvider where the reason for a failure matters.
std::shared_ptr<sdk::schema::Provider> Provider() {
  auto p = NewProvider();
  return p ? *p : nullptr;
}

}  // namespace drelm
