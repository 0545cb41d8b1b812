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

// The ID is a string, so the read can store found->id as it is, without the conversion an integer
// ID needs.
constexpr datasource::ByIDOrName kGiven{.idKey = "objectspace_id",
                                        .idType = TypeString,
                                        .nameKey = "objectspace_name",
                                        .what = "objectspace"};

// The platform's integer limit as decimal text.
ValueMap limitRecord(const models::GetObjectspaceModelLimits& l) {
  // The schema declares limit as a string, so the number has to be formatted first: a limit of 100
  // is stored as "100". Passing l.Limit directly would no longer fit that declaration.
  return {{"bucket_name", l.BucketName}, {"limit", fmt::format("{}", l.Limit)}};
}

// Finds the objectspace and fetches its full answer, builds the record while counting its nested
// lists in a budget, and stores it once the budget has been checked.
Result<void> dataSourceDrelmObjectSpaceRead(const Calls& calls, ResourceData& d) {
  // The name is looked up among every objectspace of the customer, in all locations.
  auto found = datasource::customerObject<cust::ListObjectspacesParams>(
      calls, d, kGiven, &models::GetObjectspaceListModel::ObjectspaceName,
      &models::GetObjectspaceListModel::ObjectspaceID, &cust::GetObjectspaceParams::ObjectspaceID);
  if (!found) return fail(found.error());
  // Refers into the answer held by found, which must therefore outlive the building of the record.
  const models::GetObjectspaceModel& os = *found->answer;

  // One budget serves the whole read: the connected cloudspaces, counted inside objectspaceRecord,
  // and the bucket limits below add to the same tally.
  ReadBudget budget(found->answer);
  // The shared record already holds objectspace_id from the answer. The entry here lays the ID
  // that the lookup settled on over it, the same value that becomes the data source's own ID.
  ValueMap record = overlaid(datasource::objectspaceRecord(budget, os),
                             {
                                 {"objectspace_id", found->id},
                                 {"access_key", os.AccessKey},
                                 {"secret", os.Secret},
                                 {"update_time", os.UpdateTime},
                                 {"creation_time", os.CreationTime},
                                 {"limits", budget.records(os.Limits, limitRecord)},
                             });
  // budget.records hands back a list, not a result, so a problem with the budget shows up here.
  // The check has to come after the last list is counted and before the store; moved above the
  // record, it would run with nothing counted.
  if (auto r = budget.check(); !r) return r;
  return datasource::store(d, found->id, record);
}

}  // namespace

// objectspaceSchema declares objectspace_id and objectspace_name as computed, and kGiven.schema()
// is laid over it because here the user may supply one of them. The secret is marked Sensitive, a
// flag to keep when this entry is edited.
Resource dataSourceDrelmObjectSpace() {
  return Resource{
      .Schema = overlaid(datasource::objectspaceSchema(), kGiven.schema(),
                         {
                             {"customer_id", {.Type = TypeString, .Required = true}},
                             {"access_key", computed(TypeString)},
                             {"secret", {.Type = TypeString, .Computed = true, .Sensitive = true}},
                             {"update_time", computed(TypeString)},
                             {"creation_time", computed(TypeString)},
                             {"limits", computedList({
                                            {"bucket_name", computed(TypeString)},
                                            {"limit", computed(TypeString)},
                                        })},
                         }),
      .Read = withCalls(dataSourceDrelmObjectSpaceRead),
  };
}

}  // namespace drelm
