#pragma once
// The provider definition: configuration schema, configure hook and every resource type and
// data source, each registered under the provider name and "_".
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/core/result.h"
#include "sdk/schema/provider.h"
#include "sdk/schema/resource.h"

namespace drelm {

// The provider name (a build setting): prefix of every registered key and, upper-cased, part
// of the names of the two configuration variables.
extern const char* const providerName;

// The variable that supplies a configuration setting's default: "TF_PROVIDER_", the provider
// name upper-cased (its hyphens kept), then suffix ("_API_JWT", "_API_TIMEOUT").
std::string envName(std::string_view suffix);

// The variable that sets the memory budget of the process, in MiB (1024 unset or empty): what
// the reads that run together hold at once of answers and what is made of them.
inline constexpr const char* kMemoryLimitEnv = "DRELM_MEMORY_LIMIT_MIB";

using ResourceMap = std::map<std::string, sdk::schema::Resource>;

// Each call builds a new definition with new maps and new resource definitions. Fails only when
// two types would register under one key; the program reports that and does not serve.
sdk::core::Result<std::shared_ptr<sdk::schema::Provider>> NewProvider();
// NewProvider's definition, or null where it fails.
std::shared_ptr<sdk::schema::Provider> Provider();

// Source key -> definition, built anew by each call.
ResourceMap SupportedResources();
ResourceMap SupportedDataSources();

// Stores every entry of source under providerName + "_" + its key; fails with
// fmt::format(existsMessage, quote(source key)) on a key already present.
sdk::core::Result<void> registerPrefixed(ResourceMap& target, const ResourceMap& source,
                                         std::string_view existsMessage);

// The resource types.
sdk::schema::Resource resourceDrelmMachine();
sdk::schema::Resource resourceDrelmPortForwarding();
sdk::schema::Resource resourceDrelmDisk();
sdk::schema::Resource resourceDrelmConnectedCloudspaces();
sdk::schema::Resource resourceDrelmCloudSpace();
sdk::schema::Resource resourceDrelmAntiAffinity();
sdk::schema::Resource resourceDrelmMachineAntiAffinity();
sdk::schema::Resource resourceDrelmObjectspace();
sdk::schema::Resource resourceDrelmObjectspaceBucket();
sdk::schema::Resource resourceDrelmDNSRecord();

}  // namespace drelm
