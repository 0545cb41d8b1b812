// Stand-ins for the resource types and data sources until their own files land: the right keys,
// empty schemas, and the import formats the resource types declare.
#include "drelm/import_state.h"
#include "drelm/provider.h"

namespace drelm {

using sdk::schema::Resource;
using sdk::schema::TypeInt;
using sdk::schema::TypeString;

namespace {

[[maybe_unused]] Resource withImporter(std::vector<importComponent> components) {
  return Resource{.Importer = newCompositeImporter(std::move(components))};
}

[[maybe_unused]] importComponent attr(std::string key) { return {componentAttribute, std::move(key), TypeString}; }
[[maybe_unused]] importComponent id(std::string key, sdk::schema::ValueType typ = TypeString) {
  return {componentID, std::move(key), typ};
}

}  // namespace

Resource resourceDrelmPortForwarding() {
  return withImporter({attr("customer_id"), attr("cloudspace_id"), id("portforward_id")});
}
Resource resourceDrelmConnectedCloudspaces() {
  return withImporter({attr("customer_id"), attr("cloudspace_id"), id("connected_cloudspace_id"),
                       attr("local_cloudspace_ip"), attr("remote_cloudspace_ip")});
}
Resource resourceDrelmCloudSpace() { return withImporter({attr("customer_id"), id("cloudspace_id")}); }
Resource resourceDrelmAntiAffinity() {
  return withImporter({attr("customer_id"), attr("cloudspace_id"), id("group_id")});
}
Resource resourceDrelmMachineAntiAffinity() {
  return withImporter({attr("customer_id"), attr("cloudspace_id"), attr("group_id"), id("vm_id", TypeInt)});
}
Resource resourceDrelmObjectspace() { return withImporter({attr("customer_id"), id("objectspace_id")}); }
Resource resourceDrelmObjectspaceBucket() {
  return withImporter({attr("customer_id"), attr("objectspace_id"), id("name")});
}
Resource resourceDrelmDNSRecord() { return Resource{.Importer = dnsRecordImporter()}; }

ResourceMap SupportedDataSources() {
  ResourceMap m;
  for (const char* key : {"machine", "machines", "cloudspace", "cloudspaces", "location", "locations", "disk",
                          "port_forwarding", "image", "images", "external_network", "external_networks",
                          "objectspace", "objectspaces", "objectspace_bucket", "objectspace_buckets",
                          "dns_record"}) {
    m[key] = Resource{};
  }
  return m;
}

}  // namespace drelm
