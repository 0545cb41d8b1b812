// The API description holds exactly the operations and models listed here: a transcription
// that drops, renames or re-routes one fails. Extend the tables area by area.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "sdk/openapi/model.h"

using sdk::openapi::JsonValue;

namespace {

struct Op {
  std::string method, path, group;
  std::set<int> statuses;
  bool operator==(const Op&) const = default;
};

// operation ID -> method, path, group, documented statuses.
const std::map<std::string, Op> kOperations = {
    // Cloudspaces.
    {"createCloudspace", {"POST", "/customers/{customer_id}/cloudspaces", "customers", {200, 400}}},
    {"getCloudspaceInfo",
     {"GET", "/customers/{customer_id}/cloudspaces/{cloudspace_id}", "customers", {200}}},
    {"listCloudspaces", {"GET", "/customers/{customer_id}/cloudspaces", "customers", {200}}},
    {"deleteCloudspace",
     {"DELETE", "/customers/{customer_id}/cloudspaces/{cloudspace_id}", "customers", {200}}},
    {"renameCloudspace",
     {"PUT", "/customers/{customer_id}/cloudspaces/{cloudspace_id}/name", "customers", {200}}},
    {"updateCloudspaceQuota",
     {"PUT", "/customers/{customer_id}/cloudspaces/{cloudspace_id}/quota", "customers", {200}}},
    {"getCloudspaceDefaultGateway",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/default-gateway",
      "customers",
      {200}}},
    {"setCloudspaceDefaultGateway",
     {"PUT",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/default-gateway",
      "customers",
      {204}}},
    // Antiaffinity.
    {"addCloudspaceAntiAffinityGroup",
     {"POST",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/anti-affinity-groups",
      "customers",
      {200}}},
    {"listCloudspaceAntiAffinityGroups",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/anti-affinity-groups",
      "customers",
      {200}}},
    {"addVirtualMachineAntiAffinityGroups",
     {"POST",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/anti-affinity-groups/{group_id}/vms",
      "customers",
      {200}}},
    {"getVirtualMachineAntiAffinityGroups",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/anti-affinity-groups/{group_id}/vms",
      "customers",
      {200}}},
    {"deleteAntiAffinityGroupVirtualMachine",
     {"DELETE",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/anti-affinity-groups/{group_id}/vms/"
      "{vm_id}",
      "customers",
      {200}}},
    {"deleteCloudspaceAntiAffinityGroup",
     {"DELETE",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/anti-affinity-groups/{group_id}",
      "customers",
      {200}}},
    {"getCloudspaceAntiAffinityGroup",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/anti-affinity-groups/{group_id}",
      "customers",
      {200}}},
    {"updateCloudspaceAntiAffinityGroup",
     {"PUT",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/anti-affinity-groups/{group_id}",
      "customers",
      {200}}},
    // Buckets.
    {"listBuckets",
     {"GET", "/customers/{customer_id}/objectspaces/{objectspace_id}/buckets", "customers", {200}}},
    {"createBucket",
     {"POST",
      "/customers/{customer_id}/objectspaces/{objectspace_id}/buckets/{bucket_id}",
      "customers",
      {200}}},
    {"deleteBucket",
     {"DELETE",
      "/customers/{customer_id}/objectspaces/{objectspace_id}/buckets/{bucket_id}",
      "customers",
      {200}}},
    {"getBucket",
     {"GET",
      "/customers/{customer_id}/objectspaces/{objectspace_id}/buckets/{bucket_id}",
      "customers",
      {200}}},
    {"setBucketLimit",
     {"PUT",
      "/customers/{customer_id}/objectspaces/{objectspace_id}/{bucket_id}/bucket-limit",
      "customers",
      {200}}},
    // Cloudspace connections.
    {"addRemoteCloudspace",
     {"POST",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/connected-cloudspaces",
      "customers",
      {201, 400, 403, 404, 409}}},
    {"listRemoteCloudspaceConnections",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/connected-cloudspaces",
      "customers",
      {200}}},
    {"deleteRemoteCloudspaceConnection",
     {"DELETE",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/connected-cloudspaces/"
      "{connected_cloudspace_id}",
      "customers",
      {204, 403, 404}}},
    {"getRemoteCloudspaceConnectionStatus",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/connected-cloudspaces/"
      "{connected_cloudspace_id}",
      "customers",
      {200}}},
    // Disks.
    {"createDisk",
     {"POST", "/customers/{customer_id}/locations/{location}/disks", "customers", {200}}},
    {"getDiskInfo",
     {"GET", "/customers/{customer_id}/locations/{location}/disks/{disk_id}", "customers", {200}}},
    {"deleteDisk",
     {"DELETE",
      "/customers/{customer_id}/locations/{location}/disks/{disk_id}",
      "customers",
      {200}}},
    {"resizeDisk",
     {"PUT",
      "/customers/{customer_id}/locations/{location}/disks/{disk_id}/size",
      "customers",
      {200}}},
    {"setDiskLimitIO",
     {"PUT",
      "/customers/{customer_id}/locations/{location}/disks/{disk_id}/limitio",
      "customers",
      {200}}},
    // Dns.
    {"addCustomerDnsRecord",
     {"POST", "/alpha/customers/{customer_id}/dns-records", "alpha", {200}}},
    {"deleteCustomerDnsRecord",
     {"DELETE", "/alpha/customers/{customer_id}/dns-records", "alpha", {200}}},
    {"getCustomerDnsRecords",
     {"GET", "/alpha/customers/{customer_id}/dns-records", "alpha", {200}}},
    // External networks.
    {"listExternalNetworks",
     {"GET",
      "/customers/{customer_id}/locations/{location}/external-networks",
      "customers",
      {200}}},
    {"getExternalNetwork",
     {"GET",
      "/customers/{customer_id}/locations/{location}/external-networks/{external_network_id}",
      "customers",
      {200}}},
    // External nics.
    {"attachExternalNetworksVirtualMachine",
     {"POST",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/external-nics",
      "customers",
      {200}}},
    {"listExternalNetworksVirtualMachine",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/external-nics",
      "customers",
      {200}}},
    {"detachExternalNetworksVirtualMachine",
     {"DELETE",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/external-nics/"
      "{external_ip_address}",
      "customers",
      {200}}},
    {"getExternalNetworksVirtualMachine",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/external-nics/"
      "{external_ip_address}",
      "customers",
      {200}}},
    // Images locations.
    {"listCustomerImages",
     {"GET", "/customers/{customer_id}/locations/{location}/vm-images", "customers", {200}}},
    {"listCustomerLocations", {"GET", "/customers/{customer_id}/locations", "customers", {200}}},
    // Machines.
    {"createVirtualMachine",
     {"POST", "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms", "customers", {200}}},
    {"listCloudspaceVirtualMachines",
     {"GET", "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms", "customers", {200}}},
    {"getVirtualMachineInfo",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}",
      "customers",
      {200}}},
    {"deleteVirtualMachine",
     {"DELETE",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}",
      "customers",
      {200}}},
    {"renameVirtualMachine",
     {"PUT",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/name",
      "customers",
      {200}}},
    {"updateVirtualMachineDescription",
     {"PUT",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/description",
      "customers",
      {200}}},
    {"resizeVirtualMachine",
     {"PUT",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/size",
      "customers",
      {200}}},
    {"startVirtualMachine",
     {"POST",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/start",
      "customers",
      {200}}},
    {"stopVirtualMachine",
     {"POST",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/stop",
      "customers",
      {200}}},
    // Objectspace connections.
    {"connectObjectspace",
     {"POST",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/objectspaces",
      "customers",
      {200}}},
    {"disconnectObjectspace",
     {"DELETE",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/objectspaces",
      "customers",
      {200}}},
    {"listCloudspaceObjectspaces",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/objectspaces",
      "customers",
      {200}}},
    // Objectspaces.
    {"createObjectspace", {"POST", "/customers/{customer_id}/objectspaces", "customers", {200}}},
    {"listObjectspaces", {"GET", "/customers/{customer_id}/objectspaces", "customers", {200}}},
    {"deleteObjectspace",
     {"DELETE", "/customers/{customer_id}/objectspaces/{objectspace_id}", "customers", {200}}},
    {"getObjectspace",
     {"GET", "/customers/{customer_id}/objectspaces/{objectspace_id}", "customers", {200}}},
    // Portforwards.
    {"createPortforward",
     {"POST",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/portforwards",
      "customers",
      {200}}},
    {"listPortforwards",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/portforwards",
      "customers",
      {200}}},
    {"deletePortforward",
     {"DELETE",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/portforwards/{portforward_id}",
      "customers",
      {200}}},
    {"getPortforward",
     {"GET",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/portforwards/{portforward_id}",
      "customers",
      {200}}},
    {"updatePortforward",
     {"PUT",
      "/customers/{customer_id}/cloudspaces/{cloudspace_id}/portforwards/{portforward_id}",
      "customers",
      {200}}},
};

const std::set<std::string> kModels = {
    // Shared.
    "SuccessModel",
    "Pagination",
    "LocationStatus",
    // Cloudspaces.
    "CreateCloudspace",
    "CreateCloudspaceFirewall",
    "CustomCloudspaceFirewall",
    "CloudspaceIDModel",
    "CloudspaceInfoModel",
    "CloudspaceInfoModelResourceLimits",
    "Cloudspaces",
    "CloudspacesModel",
    "CloudspacesModelExternalNetworks",
    "DefaultGateway",
    // Antiaffinity.
    "AntiAffinityGroups",
    "ListCloudspaceAntiAffinityGroupsModel",
    "GetCloudspaceAntiAffinityGroupModel",
    "GetCloudspaceAntiAffinityGroupVmsModel",
    "GetCloudspaceAntiAffinityGroupVmsModelVms",
    // Buckets.
    "Buckets",
    "ListBucketsModel",
    "GetBucketModel",
    // Cloudspace connections.
    "ConnectedCloudspaces",
    "ConnectedCloudspace",
    "RemoteConnectionStatus",
    // Disks.
    "DiskIDModel",
    "DiskModel",
    "DiskModelCache",
    "DiskModelIotune",
    // Dns.
    "DNSRecords",
    "TessmarStructsDrelmDataclassesResourcesDNSRecordCustomerResourceDNSRecordStruct",
    // External networks.
    "ExternalNetworks",
    "ExternalNetworkModel",
    "ExternalNetworksModel",
    // External nics.
    "TessmarStructsDrelmDataclassesVMExternalNicStruct",
    "ExternalNicStructs",
    // Images locations.
    "Images",
    "ImagesModel",
    "TessmarStructsDataclassesPricingPricingWithActiveFlagStruct",
    "TessmarStructsDataclassesPricingTovinWithActiveFlagStruct",
    "TessmarStructsDataclassesPricingResourcePricesStruct",
    // Machines.
    "VMIDModel",
    "VMInfoModel",
    "VMInfoModelBackupPolicies",
    "VMInfoModelCPUTopology",
    "VMInfoModelDevices",
    "VMInfoModelDisks",
    "VMInfoModelNetworkInterfaces",
    "VMInfoModelOsAccounts",
    "VirtualMachines",
    "VmsModel",
    "VmsModelDevices",
    "VmsModelNetworkInterfaces",
    "VMCreateExtentions",
    // Objectspace connections.
    "ObjectspacesForCloudspace",
    "ObjectSpace",
    // Objectspaces.
    "CreateObjectspaceModel",
    "ObjectSpaces",
    "GetObjectspaceListModel",
    "GetObjectspaceModel",
    "GetObjectspaceListModelCloudspaces",
    "GetObjectspaceModelCloudspaces",
    "GetObjectspaceModelLimits",
    "TessmarStructsDrelmDataclassesPublicObjectspacePublicObjectspace",
    "TessmarStructsDrelmDataclassesPublicObjectspaceCloudspace",
    // Portforwards.
    "TessmarStructsDrelmDataclassesPortForwardPortForward",
    "PortForwards",
    "Portforwards",
    "PortforwardsModel",
    "PortforwardID",
    // Shared audit.
    "AuditLog",
    "AuditLogs",
    "Request",
    "Response",
    "AuditLogsPagination",
    // Shared roles.
    "CustomerRole",
    "CustomerRoleRolePermissions",
    "CustomerRoleList",
    "ChangedModel",
    // Shared notes.
    "TessmarStructsDrelmDataclassesNotesNoteInputsStruct",
    "TessmarStructsDrelmDataclassesNotesResourceNoteStruct",
    "ResourceNotes",
    // Shared backups.
    "TessmarStructsDrelmDataclassesDrelmBackupStruct",
    "TessmarStructsDrelmDataclassesDrelmBackupWithVMStruct",
    "TessmarStructsDrelmDataclassesDrelmBackupMetadataStruct",
    "TessmarStructsDrelmDataclassesDrelmBackupMetadataOwnerStruct",
    "ListBackups",
    // Shared consumption.
    "TessmarStructsDrelmDataclassesConsumptionCloudspaceConsumptionSeriesStruct",
    "TessmarStructsDrelmDataclassesConsumptionVMConsumptionSeriesStruct",
    "TessmarStructsDrelmDataclassesConsumptionVMConsumptionSeriesSampleStruct",
    "TessmarStructsDrelmDataclassesConsumptionVMConsumptionDataStruct",
    // Shared other.
    "TessmarStructsTessmarDataclassesLogsLogLine",
    "TessmarStructsDrelmDataclassesAlertNotificationContactInfoAlertNotificationContactStruct",
    "TessmarStructsDrelmDataclassesGpuReserveVGPUStruct",
    "TessmarStructsDrelmDataclassesGpuVGPUIDStruct",
    "TessmarStructsDrelmDataclassesDrelmIDModelStruct",
    "TessmarStructsDrelmDataclassesVMNetworkIPAddressesStruct",
    "NotificationConfig",
    "VMSoftwareLicense",
    "VMSoftwareLicenses",
};

JsonValue readJSON(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  JsonValue v;
  auto r = sdk::openapi::decodeJSON(sdk::openapi::typeOf<JsonValue>(), &v, ss.str());
  EXPECT_TRUE(r.has_value()) << p << ": " << (r ? "" : r.error().text());
  return v;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(Inventory, DescriptionHoldsExactlyTheListedOperationsAndModels) {
  std::map<std::string, Op> ops;
  std::set<std::string> models;
  std::filesystem::path dir = std::filesystem::path(DRELM_SWAGGER_DIR) / "api";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  for (const auto& f : files) {
    JsonValue area = readJSON(f);
    if (const auto* paths = area.find("paths")) {
      for (const auto& [path, methods] : paths->members()) {
        for (const auto& [method, op] : methods.members()) {
          Op o{upper(method), path, "", {}};
          if (const auto* tags = op.find("tags"); tags && !tags->items().empty())
            o.group = tags->items()[0].text();
          if (const auto* rs = op.find("responses")) {
            for (const auto& [code, _] : rs->members()) o.statuses.insert(std::stoi(code));
          }
          const auto* id = op.find("operationId");
          ASSERT_NE(id, nullptr) << method << " " << path;
          EXPECT_TRUE(ops.emplace(id->text(), o).second) << "duplicate operation " << id->text();
        }
      }
    }
    if (const auto* defs = area.find("definitions")) {
      for (const auto& [name, _] : defs->members()) {
        EXPECT_TRUE(models.insert(name).second) << "duplicate model " << name;
      }
    }
  }
  for (const auto& [id, want] : kOperations) {
    auto it = ops.find(id);
    if (it == ops.end()) {
      ADD_FAILURE() << "missing operation " << id;
      continue;
    }
    EXPECT_EQ(it->second.method, want.method) << id;
    EXPECT_EQ(it->second.path, want.path) << id;
    EXPECT_EQ(it->second.group, want.group) << id;
    EXPECT_EQ(it->second.statuses, want.statuses) << id;
  }
  for (const auto& [id, _] : ops)
    EXPECT_TRUE(kOperations.count(id)) << "operation not in the inventory: " << id;
  for (const auto& name : kModels) EXPECT_TRUE(models.count(name)) << "missing model " << name;
  for (const auto& name : models)
    EXPECT_TRUE(kModels.count(name)) << "model not in the inventory: " << name;
}

}  // namespace
