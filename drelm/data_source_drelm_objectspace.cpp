// The objectspace data source: one objectspace of the customer, found by its ID or its exact
// name, with its S3 credentials, connected cloudspaces and bucket limits.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/objectspaces.h"
#include "swagger/generated/models/get_objectspace_list_model.h"
#include "swagger/generated/models/get_objectspace_model.h"
#include "swagger/generated/models/get_objectspace_model_cloudspaces.h"
#include "swagger/generated/models/get_objectspace_model_limits.h"
#include "swagger/generated/models/object_spaces.h"

namespace drelm {

namespace {

// The platform's integer limit as decimal text.
ValueMap limitRecord(const models::GetObjectspaceModelLimits& l) {
  return {{"bucket_name", l.BucketName}, {"limit", fmt::format("{}", l.Limit)}};
}

Result<void> dataSourceDrelmObjectSpaceRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();

  auto lookup =
      datasource::customerLookup("objectspace_name", "objectspace_id", "objectspace", customerID);
  auto objectspaceID = datasource::findByIDOrName<std::string>(d, lookup, [&] {
    // Every objectspace of the customer, in all locations.
    cust::ListObjectspacesParams list;
    list.CustomerID = customerID;
    return datasource::listedCandidates(calls, list,
                                        &models::GetObjectspaceListModel::ObjectspaceName,
                                        &models::GetObjectspaceListModel::ObjectspaceID);
  });
  if (!objectspaceID) return fail(objectspaceID.error());

  cust::GetObjectspaceParams p;
  p.CustomerID = customerID;
  p.ObjectspaceID = *objectspaceID;
  auto objectspace = calls.call(p);
  if (!objectspace) return fail(objectspace.error());
  const models::GetObjectspaceModel& os = **objectspace;

  ReadBudget budget(*objectspace);
  if (auto r = datasource::setRecords(d, "limits", budget, os.Limits, limitRecord); !r) return r;
  if (auto r = datasource::setRecords(
          d, "cloudspaces", budget, os.Cloudspaces,
          datasource::objectspaceCloudspaceRecord<models::GetObjectspaceModelCloudspaces>);
      !r) {
    return r;
  }
  return datasource::store(d, *objectspaceID,
                           {{"objectspace_id", *objectspaceID},
                            {"status", os.Status},
                            {"access_key", os.AccessKey},
                            {"secret", os.Secret},
                            {"objectspace_name", os.ObjectspaceName},
                            {"update_time", os.UpdateTime},
                            {"creation_time", os.CreationTime},
                            {"location", os.Location}});
}

}  // namespace

Resource dataSourceDrelmObjectSpace() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"objectspace_id",
               {.Type = TypeString, .Optional = true, .ConflictsWith = {"objectspace_name"}}},
              {"objectspace_name",
               {.Type = TypeString, .Optional = true, .ConflictsWith = {"objectspace_id"}}},
              {"status", computed(TypeString)},
              {"access_key", computed(TypeString)},
              {"secret", {.Type = TypeString, .Computed = true, .Sensitive = true}},
              {"update_time", computed(TypeString)},
              {"creation_time", computed(TypeString)},
              {"location", computed(TypeString)},
              {"cloudspaces", datasource::objectspaceCloudspacesSchema()},
              {"limits", datasource::computedList({
                             {"bucket_name", computed(TypeString)},
                             {"limit", computed(TypeString)},
                         })},
          },
      .Read = withCalls(dataSourceDrelmObjectSpaceRead),
  };
}

}  // namespace drelm
