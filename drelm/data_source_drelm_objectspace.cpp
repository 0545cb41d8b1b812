// The objectspace data source: one objectspace of the customer, found by its ID or its exact
// name, with its S3 credentials, connected cloudspaces and bucket limits.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/get_objectspace_parameters.h"
#include "swagger/generated/client/customers/get_objectspace_responses.h"
#include "swagger/generated/client/customers/list_objectspaces_parameters.h"
#include "swagger/generated/client/customers/list_objectspaces_responses.h"
#include "swagger/generated/client/customers/objectspaces_service.h"
#include "swagger/generated/models/get_objectspace_list_model.h"
#include "swagger/generated/models/get_objectspace_model.h"
#include "swagger/generated/models/get_objectspace_model_cloudspaces.h"
#include "swagger/generated/models/get_objectspace_model_limits.h"
#include "swagger/generated/models/object_spaces.h"

namespace drelm {

namespace {

// Every objectspace of the customer, in all locations, as (name, objectspace ID).
Result<datasource::Candidates<std::string>> objectspaceCandidates(const Context& ctx,
                                                                  const drelmClient& c,
                                                                  const std::string& customerID) {
  auto p = datasource::params<cust::ListObjectspacesParams>(ctx, c);
  p.CustomerID = customerID;
  auto answer = checked(ctx, "listObjectspaces",
                        c.c.Customers.Objectspaces->ListObjectspaces(p, c.getAuthInfo()));
  if (!answer) return fail(answer.error());
  datasource::Candidates<std::string> out;
  datasource::forEachRow(ownedPayloadOrEmpty((*answer)->Payload)->Result,
                         [&](const models::GetObjectspaceListModel& os) {
                           out.emplace_back(os.ObjectspaceName, os.ObjectspaceID);
                         });
  return out;
}

// The platform's integer limit as decimal text.
ValueMap limitRecord(const models::GetObjectspaceModelLimits& l) {
  return {{"bucket_name", l.BucketName}, {"limit", fmt::format("{}", l.Limit)}};
}

Result<void> dataSourceDrelmObjectSpaceRead(const Context& ctx, ResourceData& d,
                                            const std::any& meta) {
  auto c = requireClient(meta);
  if (!c) return fail(c.error());
  const drelmClient& client = **c;
  std::string customerID = d.Get("customer_id").asString();

  auto lookup =
      datasource::customerLookup("objectspace_name", "objectspace_id", "objectspace", customerID);
  auto objectspaceID = datasource::findByIDOrName<std::string>(
      d, lookup, [&] { return objectspaceCandidates(ctx, client, customerID); });
  if (!objectspaceID) return fail(objectspaceID.error());

  auto p = datasource::params<cust::GetObjectspaceParams>(ctx, client);
  p.CustomerID = customerID;
  p.ObjectspaceID = *objectspaceID;
  auto answer = checked(ctx, "getObjectspace",
                        client.c.Customers.Objectspaces->GetObjectspace(p, client.getAuthInfo()));
  if (!answer) return fail(answer.error());
  auto os = ownedPayloadOrEmpty((*answer)->Payload);

  ReadBudget budget("getObjectspace", **answer);
  ValueList limits = budget.records(os->Limits, limitRecord);
  ValueList cloudspaces = budget.records(
      os->Cloudspaces,
      datasource::objectspaceCloudspaceRecord<models::GetObjectspaceModelCloudspaces>);
  if (auto r = budget.check(); !r) return r;
  if (auto r = d.Set("limits", limits); !r) return r;
  if (auto r = d.Set("cloudspaces", cloudspaces); !r) return r;
  if (auto stored = setAll(d, {{"objectspace_id", *objectspaceID},
                               {"status", os->Status},
                               {"access_key", os->AccessKey},
                               {"secret", os->Secret},
                               {"objectspace_name", os->ObjectspaceName},
                               {"update_time", os->UpdateTime},
                               {"creation_time", os->CreationTime},
                               {"location", os->Location}});
      !stored) {
    return stored;
  }
  d.SetId(*objectspaceID);
  return {};
}

}  // namespace

Resource dataSourceDrelmObjectSpace() {
  using datasource::computed;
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
      .Read = dataSourceDrelmObjectSpaceRead,
  };
}

}  // namespace drelm
