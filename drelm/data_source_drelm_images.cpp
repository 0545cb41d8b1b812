// The images data source: the machine images of a customer's location whose names match a
// pattern, in the platform's order.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/models/images.h"
#include "swagger/generated/models/images_model.h"

namespace drelm {

namespace {

// Each key here has its counterpart in the `entities` schema below, and the two lists have to
// change together.
ValueMap imageRecord(const models::ImagesModel& im) {
  return {{"image_id", im.ImageID}, {"status", im.Status},
          {"name", im.Name},        {"description", im.Description},
          {"os_type", im.OsType},   {"boot_disk_size", im.BootDiskSize},
          {"size", im.Size},        {"memory", im.Memory},
          {"tags", im.Tags},        {"public", im.Public}};
}

// Uses the same matching as the single-image data source, but without its demand for exactly one
// result: when no image matches, the loop adds nothing and an empty `entities` list is stored
// instead of an error.
Result<void> dataSourceDrelmImagesRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  auto images = datasource::matchingImages(calls, d);
  if (!images) return fail(images.error());

  ValueList entities;
  ReadBudget budget(images->answer);
  // The rows are pointers, not copies, and come in the order the matching left them; no sorting is
  // done here.
  for (const models::ImagesModel* im : images->rows) {
    // The record is built inside the callback handed to the budget. A refusal only ends the loop
    // and reports nothing by itself.
    if (!budget.add(entities, [&] { return imageRecord(*im); })) break;
  }
  // Turns a loop cut short by the budget into an error. It must come before the store, or a
  // partial list would pass for the complete one.
  if (auto r = budget.check(); !r) return r;
  return datasource::store(d, customerID, {{"entities", std::move(entities)}});
}

}  // namespace

// `location` and `name_regex` are not read in the function above; they reach the matching through
// the resource data passed to it.
Resource dataSourceDrelmImages() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"location", {.Type = TypeString, .Required = true}},
              {"name_regex", {.Type = TypeString, .Optional = true}},
              {"entities", datasource::computedList({
                               {"image_id", computed(TypeInt)},
                               {"status", computed(TypeString)},
                               {"name", computed(TypeString)},
                               {"description", computed(TypeString)},
                               {"os_type", computed(TypeString)},
                               {"boot_disk_size", computed(TypeInt)},
                               {"size", computed(TypeInt)},
                               {"memory", computed(TypeInt)},
                               {"tags", computed(TypeString)},
                               {"public", computed(TypeBool)},
                           })},
          },
      .Read = withCalls(dataSourceDrelmImagesRead),
  };
}

}  // namespace drelm
