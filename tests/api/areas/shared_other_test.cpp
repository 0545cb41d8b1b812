// Log lines, the emergency contact, vGPU and identifier answers, address lists, software
// licences, and the self-nesting notification configuration: its depth is bounded by the
// decoder, and a configuration as deep as that bound allows is validated, written and freed
// without exhausting a small stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <memory>
#include <string>

#include "model_table.h"
#include "sdk/openapi/json_codec.h"
#include "swagger/generated/models/notification_config.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_alert_notification_contact_info_alert_notification_contact_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_id_model_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_gpu_reserve_vgpu_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_gpu_vgpuid_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vm_network_ip_addresses_struct.h"
#include "swagger/generated/models/tessmar_structs_tessmar_dataclasses_logs_log_line.h"
#include "swagger/generated/models/vm_software_license.h"
#include "swagger/generated/models/vm_software_licenses.h"

namespace area_test {
namespace {

namespace models = drelm::api::models;
using LogLine = models::TessmarStructsTessmarDataclassesLogsLogLine;
using Contact = models::
    TessmarStructsDrelmDataclassesAlertNotificationContactInfoAlertNotificationContactStruct;
using ReserveVGPU = models::TessmarStructsDrelmDataclassesGpuReserveVGPUStruct;
using VGPUID = models::TessmarStructsDrelmDataclassesGpuVGPUIDStruct;
using IDModel = models::TessmarStructsDrelmDataclassesDrelmIDModelStruct;
using Addresses = models::TessmarStructsDrelmDataclassesVMNetworkIPAddressesStruct;
using models::NotificationConfig;

const std::string kList = "validation failure list:\n";

const ReadCase kOtherCases[] = {
    {"log line with empty level and time 0", readAs<LogLine>,
     R"({"level":"","message":"m","timestamp":0})", "ok",
     R"({"level":"","message":"m","timestamp":0})"},
    {"log line with null message", readAs<LogLine>,
     R"({"level":"INFO","message":null,"timestamp":1.25})", kList + "message in body is required",
     R"({"level":"INFO","message":null,"timestamp":1.25})"},
    {"log line built empty", readAs<LogLine>, "{}",
     kList +
         "level in body is required\nmessage in body is required\ntimestamp in body is required"},
    {"contact built empty", readAs<Contact>, "{}",
     kList + "email in body is required\nphone in body is required",
     R"({"email":null,"phone":null})"},
    {"contact values not checked for form", readAs<Contact>, R"({"email":"","phone":"x"})", "ok"},
    {"vGPU name", readAs<ReserveVGPU>, "{}", kList + "vgpu_name in body is required",
     R"({"vgpu_name":null})"},
    {"vGPU id", readAs<VGPUID>, R"({"vgpu_id":""})", "ok", R"({"vgpu_id":""})"},
    {"identifier answer", readAs<IDModel>, R"({"id":null})", kList + "id in body is required",
     R"({"id":null})"},
    {"empty address list", readAs<Addresses>, R"({"ip_addresses":[]})", "ok",
     R"({"ip_addresses":[]})"},
    {"no address list", readAs<Addresses>, "{}", kList + "ip_addresses in body is required",
     R"({"ip_addresses":null})"},
    {"addresses not checked", readAs<Addresses>, R"({"ip_addresses":["","not an address"]})", "ok"},
    {"address a number", readAs<Addresses>, R"({"ip_addresses":[1]})", "decode: "},
    {"configuration keeps only its list and paging", readAs<NotificationConfig>,
     R"({"title":"t","data":[{"enabled":true,"data":[]}],"pagination":{"limit":10},"x":[1]})", "ok",
     R"({"data":[{"data":[],"pagination":{}}],"pagination":{"limit":10}})"},
    {"configuration three levels deep", readAs<NotificationConfig>,
     R"({"data":[{"data":[null,{"data":[{}]}]}]})", "ok",
     R"({"data":[{"data":[null,{"data":[{"data":null,"pagination":{}}],"pagination":{}}],"pagination":{}}],)"
     R"("pagination":{}})"},
    {"licence with zero numbers", readAs<models::VMSoftwareLicense>,
     R"({"vm_id":0,"creation_timestamp":0,"software_label":"os"})", "ok",
     R"({"software_label":"os"})"},
    {"licence page", readAs<models::VMSoftwareLicenses>, R"({"data":[null,{"vm_id":3}]})", "ok",
     R"({"data":[null,{"vm_id":3}],"pagination":{}})"},
    {"licence page read from nothing", readAs<models::VMSoftwareLicenses>, "{}", "ok",
     R"({"data":null,"pagination":{}})"},
};

TEST(SharedOtherModels, ReadValidateWrite) { checkReadCases(kOtherCases); }

// Runs f on a thread with a 1 MiB stack (more under AddressSanitizer, whose frames are padded).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallStack = size_t(8) << 20;
#else
constexpr size_t kSmallStack = size_t(1) << 20;
#endif

void onSmallStack(std::function<void()> f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSmallStack);
  pthread_t t;
  auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, run, &f), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// levels configurations, each the only element of its parent's list.
std::string nestedJSON(int levels) {
  std::string s;
  for (int i = 1; i < levels; ++i) s += R"({"data":[)";
  s += "{}";
  for (int i = 1; i < levels; ++i) s += "]}";
  return s;
}

std::shared_ptr<NotificationConfig> nestedValue(int levels) {
  auto top = std::make_shared<NotificationConfig>();
  auto* at = top.get();
  for (int i = 1; i < levels; ++i) {
    auto child = std::make_shared<NotificationConfig>();
    child->Pagination.Count = i;
    at->Data.emplace().push_back(child);
    at = child.get();
  }
  return top;
}

// Each level of configuration is two levels of JSON (its object and its list).
constexpr int kDeepestDecodable = sdk::openapi::kMaxDecodeDepth / 2;

TEST(SharedOtherModels, NotificationConfigNestingIsBoundedByTheDecoder) {
  onSmallStack([] {
    NotificationConfig atLimit;
    auto ok = atLimit.UnmarshalBinary(nestedJSON(kDeepestDecodable));
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_TRUE(atLimit.Validate(sdk::openapi::defaultFormats()));

    for (int levels : {kDeepestDecodable + 1, 100000}) {
      NotificationConfig deeper;
      deeper.Pagination.Pages = 7;
      auto r = deeper.UnmarshalBinary(nestedJSON(levels));
      ASSERT_FALSE(r) << levels;
      EXPECT_NE(r.error().text().find("depth"), std::string::npos) << r.error().text();
      EXPECT_EQ(deeper.Pagination.Pages, 7) << "a failed read leaves the target as it was";
      EXPECT_FALSE(deeper.Data);
    }
  });
}

TEST(SharedOtherModels, NotificationConfigNestedAsAnswersNestItDecodes) {
  onSmallStack([] {
    // As a list answer carries them: a bare array of configurations, two levels of JSON each.
    using List = std::optional<std::vector<std::shared_ptr<NotificationConfig>>>;
    for (int levels : {150, 5000}) {
      List got;
      auto r = sdk::openapi::decodeJSON(sdk::openapi::typeOf<List>(), &got,
                                        "[" + nestedJSON(levels) + "]");
      ASSERT_TRUE(r) << levels << ": " << r.error().text();
      int depth = 0;
      for (const List* at = &got; at->has_value() && !(*at)->empty(); at = &(*(*at))[0]->Data) {
        ++depth;
      }
      EXPECT_EQ(depth, levels);
    }
    List got;
    auto r =
        sdk::openapi::decodeJSON(sdk::openapi::typeOf<List>(), &got, "[" + nestedJSON(5001) + "]");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "json: exceeded max depth of 10000");
  });
}

TEST(SharedOtherModels, NotificationConfigAsDeepAsDecodableIsWalkedSafely) {
  onSmallStack([] {
    auto deep = nestedValue(kDeepestDecodable);
    const auto& formats = sdk::openapi::defaultFormats();
    EXPECT_TRUE(deep->Validate(formats));
    EXPECT_TRUE(deep->ContextValidate(sdk::core::Context::background(), formats));
    auto written = deep->MarshalBinary();
    ASSERT_TRUE(written) << written.error().text();
    NotificationConfig back;
    auto r = back.UnmarshalBinary(*written);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*back.MarshalBinary(), *written);
    // The deepest level has no list; the one above holds it alone.
    const NotificationConfig* at = &back;
    int levels = 1;
    while (at->Data && !at->Data->empty()) {
      at = (*at->Data)[0].get();
      ++levels;
    }
    EXPECT_EQ(levels, kDeepestDecodable);
    EXPECT_EQ(at->Pagination.Count, kDeepestDecodable - 1);
    deep.reset();  // freed here, on the small stack
  });
}

}  // namespace
}  // namespace area_test
