// Stand-ins for the resource types and data sources until their own files land: the right keys,
// empty schemas, and the import formats the resource types declare.
#include "drelm/data_source_common.h"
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

// One line per data source; an empty Resource{} is a stand-in until that data source's file lands.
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

}  // namespace drelm
