// The image data source: the one machine image of a customer's location whose name matches a
// pattern, or the newest of several when asked.
#include <algorithm>

#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/models/images.h"
#include "swagger/generated/models/images_model.h"

namespace drelm {

namespace {

// Descending by identifier: the newest image first.
bool newerImage(const models::ImagesModel* a, const models::ImagesModel* b) {
  return a->ImageID > b->ImageID;
}

Result<void> dataSourceDrelmImageRead(const Calls& calls, ResourceData& d) {
  auto images = datasource::matchingImages(calls, d);
  if (!images) return fail(images.error());
  std::vector<const models::ImagesModel*>& kept = images->rows;
  if (kept.empty()) return fail("no images were found with given criteria");
  if (kept.size() > 1) {
    if (!d.Get("most_recent").asBool()) {
      return fail(
          "more than one image matches given criteria. Try more specific criteria or set "
          "`most_recent` attribute to "
          "true");
    }
    // Stable, so among images of one identifier the first in the answer is taken.
    std::stable_sort(kept.begin(), kept.end(), newerImage);
  }
  const models::ImagesModel& chosen = *kept.front();
  return datasource::store(d, fmt::format("{}", chosen.ImageID),
                           {{"image_id", chosen.ImageID}, {"name", chosen.Name}});
}

}  // namespace

Resource dataSourceDrelmImage() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"location", {.Type = TypeString, .Required = true}},
              {"name_regex", {.Type = TypeString, .Optional = true, .Default = ""}},
              {"most_recent", {.Type = TypeBool, .Optional = true, .Default = false}},
              {"image_id", computed(TypeInt)},
              {"name", computed(TypeString)},
          },
      .Read = withCalls(dataSourceDrelmImageRead),
  };
}

}  // namespace drelm
