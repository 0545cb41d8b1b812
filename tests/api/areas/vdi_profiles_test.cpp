// VDI profiles and test profiles: list and delete defaults that only SetDefaults installs (and
// that wipe the IDs), bodies whose embedded machine and WireGuard settings are always written,
// a service-account change that sends no body, untyped error statuses, and the profile records'
// presence and list rules, which differ from record to record for the same key.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_customer_vdi_profile_parameters.h"
#include "swagger/generated/client/customers/create_customer_vdi_profile_responses.h"
#include "swagger/generated/client/customers/create_customer_vdi_test_profile_parameters.h"
#include "swagger/generated/client/customers/create_customer_vdi_test_profile_responses.h"
#include "swagger/generated/client/customers/delete_customer_vdi_profile_parameters.h"
#include "swagger/generated/client/customers/delete_customer_vdi_profile_responses.h"
#include "swagger/generated/client/customers/get_customer_vdi_profile_parameters.h"
#include "swagger/generated/client/customers/get_customer_vdi_profile_responses.h"
#include "swagger/generated/client/customers/list_customer_vdi_profiles_parameters.h"
#include "swagger/generated/client/customers/list_customer_vdi_profiles_responses.h"
#include "swagger/generated/client/customers/update_customer_vdi_profile_parameters.h"
#include "swagger/generated/client/customers/update_customer_vdi_profile_responses.h"
#include "swagger/generated/client/customers/update_vdi_profile_service_account_parameters.h"
#include "swagger/generated/client/customers/update_vdi_profile_service_account_responses.h"
#include "swagger/generated/client/customers/vdi_profiles_service.h"
#include "swagger/generated/client/customers/verify_customer_vdi_profile_access_parameters.h"
#include "swagger/generated/client/customers/verify_customer_vdi_profile_access_responses.h"
#include "swagger/generated/models/list_vdi_profiles_pagination_model.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_create_vdi_profile_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_create_vdi_test_profile_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_has_access_to_profile_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_update_vdi_profile_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_vdi_profile_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_vm_config_struct.h"

namespace area_test::vdi_profiles_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;
using Create = models::TessmarStructsDrelmDataclassesVdiCreateVdiProfileStruct;
using TestProfile = models::TessmarStructsDrelmDataclassesVdiCreateVdiTestProfileStruct;
using Update = models::TessmarStructsDrelmDataclassesVdiUpdateVdiProfileStruct;
using Profile = models::TessmarStructsDrelmDataclassesVdiVDIProfileStruct;
using Page = models::ListVDIProfilesPaginationModel;
using VMConfig = models::TessmarStructsDrelmDataclassesVdiVMConfigStruct;
using Access = models::TessmarStructsDrelmDataclassesVdiHasAccessToProfileStruct;

using AreaVDIProfiles = AreaClientTest;

// An unset machine record is still written with its four keys as null, so this fragment turns up
// in create and update bodies alike. It holds neither outer braces nor a leading comma; each user
// adds the separators around it, and its keys stay in the order the encoder writes them.
constexpr const char* kUnsetVM =
    R"("vm_config":{"bootdisk":null,"image_id":null,"memory":null,"vcpus":null})";

// Builds the text of a failed list check. The values are one string separated by spaces, in the
// order the model lists them, which need not be alphabetical: oneOf("instance_behavior",
// "single-use dedicated") ends in "should be one of [single-use dedicated]", and swapping the two
// would no longer match.
std::string oneOf(std::string_view key, std::string_view values) {
  return std::string(key) + " in body should be one of [" + std::string(values) + "]";
}

// Each row makes one client call and gives the method, the path with its query, then, where they
// matter, the body and the X-Fields value expected on the wire. The body strings are named locals
// because the rows hold only their c_str() pointers, so they have to outlive the expectRequests
// call.
TEST_F(AreaVDIProfiles, Requests) {
  // The comparison is on exact text: keys in alphabetical order, then one line feed from the
  // encoder. Roles that were never set appear as null, not as an empty list, and the untouched
  // WireGuard record appears as an empty object.
  const std::string createBody =
      std::string(R"({"availability":"shutdown","cloudspace_id":"cs",)") +
      R"("connection_mode":"agent","granted_roles":null,)" +
      R"("instance_behavior":"dedicated","maximum_pool_size":4,"name":"desk",)" +
      R"("recycle_time_seconds":600,"service_account_id":"sa","standby_pool_size":0,)" + kUnsetVM +
      R"(,"wireguard_config":{}})" + "\n";
  // Of the plain fields only the instance behaviour survives here, as the others are empty, zero
  // or false. The roles and the machine record have no such rule and are written regardless, the
  // latter with null for its three unset keys.
  const std::string updateBody =
      std::string(R"({"granted_roles":null,"instance_behavior":"single-use",)") +
      R"("vm_config":{"bootdisk":null,"image_id":"img-7","memory":null,"vcpus":null}})" + "\n";
  // Required keys left unset go out as null: the client sends the record without validating it
  // first, so the caller has to run validation to catch a missing name or cloudspace.
  const std::string testBody =
      std::string(
          R"({"cloudspace_id":null,"connection_mode":null,"granted_roles":["r1"],"name":null,)") +
      R"("service_account_id":null,"test_vm_id":12,"wireguard_config":{"mtu":1420}})" + "\n";
  expectRequests({
      {"list without a record: no paging",
       [](client::CloudAPI& a) {
         // A null record counts as an empty one. The blank customer ID leaves two slashes in a row
         // in the path, and no limit is sent, because the defaults are not applied on the client's
         // own initiative.
         return outcome(a.Customers.VdiProfiles->ListCustomerVDIProfiles(nullptr, nullptr));
       },
       "GET", "/api/1/customers//vdi-profiles"},
      {"list after SetDefaults, which empties the customer and X-Fields set before",
       [](client::CloudAPI& a) {
         // SetDefaults must come before the With calls, not after: it replaces the whole record,
         // so "c" and "name" are lost. The start_after=0 in the query shows that a default of zero
         // is still a set value and gets sent.
         auto p = cu::NewListCustomerVDIProfilesParams().WithCustomerID("c").WithXFields("name");
         p.SetDefaults();
         return outcome(a.Customers.VdiProfiles->ListCustomerVDIProfiles(p, nullptr));
       },
       "GET", "/api/1/customers//vdi-profiles?limit=10&start_after=0"},
      {"list from defaults, then the customer",
       [](client::CloudAPI& a) {
         // The working order: defaults first, then the caller's values. The limit stays at the
         // default 10, while start_after goes from 0 to 30.
         auto p = cu::NewListCustomerVDIProfilesParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithStartAfter(30);
         return outcome(a.Customers.VdiProfiles->ListCustomerVDIProfiles(p, nullptr));
       },
       "GET", "/api/1/customers/c/vdi-profiles?limit=10&start_after=30"},
      {"delete forced",
       [](client::CloudAPI& a) {
         auto p = cu::NewDeleteCustomerVDIProfileParams()
                      .WithCustomerID("c")
                      .WithProfileID("p")
                      .WithForce(true);
         return outcome(a.Customers.VdiProfiles->DeleteCustomerVDIProfile(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/vdi-profiles/p?force=true"},
      {"delete without force",
       [](client::CloudAPI& a) {
         // Force has three states. Left unset, as here, the query has no force key at all, which
         // is different on the wire from the explicit force=false that SetDefaults produces.
         auto p = cu::NewDeleteCustomerVDIProfileParams().WithCustomerID("c").WithProfileID("p");
         return outcome(a.Customers.VdiProfiles->DeleteCustomerVDIProfile(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/vdi-profiles/p"},
      {"delete after SetDefaults: force false, both IDs gone",
       [](client::CloudAPI& a) {
         // The reset also turns the caller's force=true back into false. With both IDs blank, the
         // path shrinks to "/customers//vdi-profiles/", so a delete built in this order no longer
         // names its profile.
         auto p = cu::NewDeleteCustomerVDIProfileParams()
                      .WithCustomerID("c")
                      .WithProfileID("p")
                      .WithForce(true);
         p.SetDefaults();
         return outcome(a.Customers.VdiProfiles->DeleteCustomerVDIProfile(p, nullptr));
       },
       "DELETE", "/api/1/customers//vdi-profiles/?force=false"},
      {"read: SetDefaults keeps the IDs and X-Fields",
       [](client::CloudAPI& a) {
         // This record has no defaults to install, so SetDefaults changes nothing, unlike its list
         // and delete counterparts. X-Fields set to empty text is still a set value; the last
         // column expects it to be sent as such.
         auto p = cu::NewGetCustomerVDIProfileParams()
                      .WithCustomerID("c")
                      .WithProfileID("p")
                      .WithXFields("");
         p.SetDefaults();
         return outcome(a.Customers.VdiProfiles->GetCustomerVDIProfile(p, nullptr));
       },
       "GET", "/api/1/customers/c/vdi-profiles/p", "", ""},
      {"create without a body",
       [](client::CloudAPI& a) {
         // With no payload set, no body is expected, not even "null" or "{}".
         return outcome(a.Customers.VdiProfiles->CreateCustomerVDIProfile(
             cu::NewCreateCustomerVDIProfileParams().WithCustomerID("c"), nullptr));
       },
       "POST", "/api/1/customers/c/vdi-profiles"},
      {"create: unset machine and WireGuard settings still written, zero pool size kept as "
       "required",
       [](client::CloudAPI& a) {
         auto b = std::make_shared<Create>();
         b->Availability = "shutdown";
         b->CloudspaceID = "cs";
         b->ConnectionMode = "agent";
         b->InstanceBehavior = "dedicated";
         b->MaximumPoolSize = 4;
         b->Name = "desk";
         b->RecycleTimeSeconds = 600;
         b->ServiceAccountID = "sa";
         // Zero is kept here because the key is required: the field records whether it was set,
         // and a set zero is written as 0.
         b->StandbyPoolSize = 0;
         // The next two are optional fields, for which false and zero mean "leave out". Neither
         // rollback nor the RDP file lifetime appears in createBody, so a caller can't send an
         // explicit false or 0 through them.
         b->Rollback = false;
         b->RdpFileLifetimeSeconds = 0;
         return outcome(a.Customers.VdiProfiles->CreateCustomerVDIProfile(
             cu::NewCreateCustomerVDIProfileParams().WithCustomerID("c").WithPayload(b), nullptr));
       },
       "POST", "/api/1/customers/c/vdi-profiles", createBody.c_str()},
      {"create a test profile",
       [](client::CloudAPI& a) {
         auto b = std::make_shared<TestProfile>();
         b->GrantedRoles = std::vector<std::string>{"r1"};
         b->TestVMID = 12;
         // The WireGuard settings are a record held by value, so a member can be set without
         // creating the record first. Only the set key is written, giving {"mtu":1420}, whereas an
         // unset machine record lists all its keys as null.
         b->WireguardConfig.Mtu = 1420;
         return outcome(a.Customers.VdiProfiles->CreateCustomerVDITestProfile(
             cu::NewCreateCustomerVDITestProfileParams().WithCustomerID("c").WithPayload(b),
             nullptr));
       },
       "POST", "/api/1/customers/c/vdi-test-profiles", testBody.c_str()},
      {"update: zeros, false and empty texts left out; machine settings with only the image",
       [](client::CloudAPI& a) {
         auto b = std::make_shared<Update>();
         b->InstanceBehavior = "single-use";
         // From here to the service account, each value equals its type's empty value and so
         // vanishes from the body. An update therefore can't set a pool size to 0 or switch
         // rollback off; the request looks the same as if the field had never been touched.
         b->Availability = "";
         b->MaximumPoolSize = 0;
         b->Rollback = false;
         b->ServiceAccountID = "";
         // Setting one machine field doesn't hide the others: bootdisk, memory and vcpus travel as
         // null beside "img-7".
         b->VMConfig.ImageID = "img-7";
         return outcome(a.Customers.VdiProfiles->UpdateCustomerVDIProfile(
             cu::NewUpdateCustomerVDIProfileParams()
                 .WithCustomerID("c")
                 .WithProfileID("p")
                 .WithPayload(b),
             nullptr));
       },
       "PUT", "/api/1/customers/c/vdi-profiles/p", updateBody.c_str()},
      {"service account: every argument in the path, no body",
       [](client::CloudAPI& a) {
         // The space in "sa 1" checks that path values are escaped: it becomes %20, giving
         // "sa%201". The new account exists only in the path, so it needs no payload.
         auto p = cu::NewUpdateVDIProfileServiceAccountParams()
                      .WithCustomerID("c")
                      .WithProfileID("p")
                      .WithServiceAccountID("sa 1");
         return outcome(a.Customers.VdiProfiles->UpdateVDIProfileServiceAccount(p, nullptr));
       },
       "PUT", "/api/1/customers/c/vdi-profiles/p/service-account/sa%201"},
      {"access check",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewVerifyCustomerVDIProfileAccessParams().WithCustomerID("c").WithProfileID("p");
         return outcome(a.Customers.VdiProfiles->VerifyCustomerVDIProfileAccess(p, nullptr));
       },
       "GET", "/api/1/customers/c/vdi-profiles/p/access-check"},
  });
}

// Feeds prepared answers to the client and compares the outcome it reports. Records are passed as
// null throughout, since only the handling of the answer matters here.
TEST_F(AreaVDIProfiles, Answers) {
  // Response texts print the route pattern with its placeholders, not the path actually requested,
  // so the braces are expected literally.
  const std::string one = "/customers/{customer_id}/vdi-profiles/{profile_id}";
  // Nothing but 200 is typed: a 404 or a delete's 204 is the API error.
  expectStatuses(
      {{404, Outcome::APIError, apiErrorText("404 Not Found", 404)},
       {201, Outcome::APIError, apiErrorText("201 Created", 201)}},
      [&] { return api().Customers.VdiProfiles->GetCustomerVDIProfile(nullptr, nullptr); });
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}},
      [&] { return api().Customers.VdiProfiles->DeleteCustomerVDIProfile(nullptr, nullptr); });

  // A closing "..." leaves the rest of the text open. The second case fails while decoding, as the
  // counter is a number and "3" is text; the many keys missing from that entry are not what is
  // reported, because reading an answer doesn't check presence.
  const AnswerCase listed[] = {
      {"a page", 200, R"({"data":[],"pagination":{"count":0,"limit":10,"pages":1}})",
       "ok: [GET /customers/{customer_id}/vdi-profiles][200] listCustomerVDIProfilesOK  "
       "&{Data:[..."},
      {"a counter as text", 200, R"({"data":[{"total_sessions_count":"3"}]})", "json: ..."},
  };
  checkAnswers(listed, [&] {
    return api().Customers.VdiProfiles->ListCustomerVDIProfiles(nullptr, nullptr);
  });
  // The field is a pointer, which is why false prints as an address and an absent key as <nil>.
  // The address differs from run to run, hence the open end after 0x. Callers must check for null
  // before reading the answer, since an empty 200 body is a success, not an error.
  const AnswerCase access[] = {
      {"no access", 200, R"({"has_access":false})",
       "ok: [GET " + one +
           "/access-check][200] verifyCustomerVDIProfileAccessOK  &{HasAccess:0x..."},
      {"empty body", 200, "",
       "ok: [GET " + one +
           "/access-check][200] verifyCustomerVDIProfileAccessOK  &{HasAccess:<nil>}"},
  };
  checkAnswers(access, [&] {
    return api().Customers.VdiProfiles->VerifyCustomerVDIProfileAccess(nullptr, nullptr);
  });
  const AnswerCase created[] = {
      {"empty body", 200, "",
       "ok: [POST /customers/{customer_id}/vdi-test-profiles][200] createCustomerVDITestProfileOK  "
       "&{ID:<nil>}"},
  };
  checkAnswers(created, [&] {
    return api().Customers.VdiProfiles->CreateCustomerVDITestProfile(nullptr, nullptr);
  });

  // An empty 200 body is a profile whose every required key is absent.
  answer(openapi_test::json(200, ""));
  auto got = api().Customers.VdiProfiles->GetCustomerVDIProfile(nullptr, nullptr);
  // This has to be ASSERT, not EXPECT: the next line dereferences the result, which holds no
  // response after a failure.
  ASSERT_TRUE(got) << got.error().text();
  const auto& empty = *(*got)->GetPayload();
  EXPECT_FALSE(empty.Name.has_value());
  EXPECT_FALSE(empty.Rollback.has_value());
  // rfind with position 0 can match only at the start, so this is a prefix test: 0 means the text
  // begins with these two failures, and anything else gives npos. The later missing keys are left
  // unchecked. It also shows that validation is a separate step, as the call itself succeeded.
  EXPECT_EQ(validation(empty).rfind(
                failureList({required("availability"), required("cloudspace_id")}), 0),
            0u);
}

// Each row decodes a text as one model, validates it and compares the result: "ok", a failure
// list, or a text starting with "decode: ". An optional last column gives the record encoded
// again. The same key can have different rules: availability is limited to a list in create, but
// takes any text in update and read.
TEST(AreaVDIProfileModels, PresenceAndLists) {
  // The values are deliberately empty or zero wherever no list applies, to prove that required
  // means present, not filled. Two rows cut this text up, so availability must stay first,
  // directly before cloudspace_id, and "rdgateway" must appear only once.
  const std::string nine =
      R"("availability":"shutdown","cloudspace_id":"","connection_mode":"rdgateway",)"
      R"("instance_behavior":"single-use","maximum_pool_size":0,"name":"",)"
      R"("recycle_time_seconds":0,"service_account_id":"","standby_pool_size":0)";
  const std::string withNine = "{" + nine + "}";
  // Failures are listed in key order, with list and presence failures mixed. The empty
  // availability row drops the first key by starting at "cloudspace_id"; the next one replaces
  // "rdgateway" by skipping its 9 characters, which leaves "connection_mode":"Agent" and shows
  // that lists are case-sensitive. In update, an empty instance behaviour counts as unset and so
  // skips its list, while in create an empty availability is present and fails.
  const ReadCase cases[] = {
      {"create: nine required present, empty and zero included", readAs<Create>, withNine, "ok",
       R"({"availability":"shutdown","cloudspace_id":"","connection_mode":"rdgateway","granted_roles":null,)"
       R"("instance_behavior":"single-use","maximum_pool_size":0,"name":"","recycle_time_seconds":0,)"
       R"("service_account_id":"","standby_pool_size":0,)" +
           std::string(kUnsetVM) + R"(,"wireguard_config":{}})"},
      {"create: empty availability fails the list, not the presence", readAs<Create>,
       R"({"availability":"",)" + nine.substr(nine.find("\"cloudspace_id")) + "}",
       failureList({oneOf("availability", "shutdown stand_by")})},
      {"create: connection mode in other letter case", readAs<Create>,
       "{" + nine.substr(0, nine.find("rdgateway")) + "Agent" +
           nine.substr(nine.find("rdgateway") + 9) + "}",
       failureList({oneOf("connection_mode", "agent rdgateway")})},
      {"create: nothing at all", readAs<Create>, "{}",
       failureList({required("availability"), required("cloudspace_id"),
                    required("connection_mode"), required("instance_behavior"),
                    required("maximum_pool_size"), required("name"),
                    required("recycle_time_seconds"), required("service_account_id"),
                    required("standby_pool_size")})},
      {"test profile: four required, connection mode listed", readAs<TestProfile>,
       R"({"cloudspace_id":"cs","connection_mode":"x"})",
       failureList({oneOf("connection_mode", "agent rdgateway"), required("name"),
                    required("service_account_id")})},
      {"update: any availability, empty instance behaviour left out", readAs<Update>,
       R"({"availability":"anything","instance_behavior":""})", "ok",
       R"({"availability":"anything","granted_roles":null,)" + std::string(kUnsetVM) + "}"},
      {"update: instance behaviour outside the list", readAs<Update>,
       R"({"instance_behavior":"shared"})",
       failureList({oneOf("instance_behavior", "single-use dedicated")})},
      {"read: free availability and behaviour, rollback false, empty metadata", readAs<Profile>,
       R"({"availability":"x","cloudspace_id":"","connection_mode":"agent","created_at":1,"instance_behavior":"y",)"
       R"("last_updated":2,"maximum_pool_size":1,"metadata":{},"name":"","profile_id":"p","recycle_time_seconds":1,)"
       R"("rollback":false,"service_account_id":"","standby_pool_size":1,"status":"","wireguard_id":""})",
       "ok"},
      {"read: null metadata, no rollback, connection mode outside", readAs<Profile>,
       R"({"availability":"x","cloudspace_id":"","connection_mode":"vnc","created_at":1,"instance_behavior":"y",)"
       R"("last_updated":2,"maximum_pool_size":1,"metadata":null,"name":"","profile_id":"p","recycle_time_seconds":1,)"
       R"("service_account_id":"","standby_pool_size":1,"status":"","wireguard_id":""})",
       failureList({oneOf("connection_mode", "agent rdgateway"), required("metadata"),
                    required("rollback")})},
      {"read: an integer creation time, not a fraction", readAs<Profile>, R"({"created_at":1.5})",
       "decode: "},
      {"machine settings alone", readAs<VMConfig>, "{}",
       failureList(
           {required("bootdisk"), required("image_id"), required("memory"), required("vcpus")})},
      {"machine settings: the image ID is text", readAs<VMConfig>, R"({"image_id":7})", "decode: "},
      {"access: false is present", readAs<Access>, R"({"has_access":false})", "ok"},
      {"access: missing", readAs<Access>, "{}", failureList({required("has_access")})},
      {"page: the second entry's list only, null skipped", readAs<Page>,
       R"({"data":[null,{"name":"a"},{"cloudspace_id":"b"}]})",
       failureList({failureList({required("availability"),
                                 required("cloudspace_id"),
                                 required("connected_sessions_count"),
                                 required("created_at"),
                                 required("failed_sessions_count"),
                                 required("initialized_sessions_count"),
                                 required("instance_behavior"),
                                 required("last_updated"),
                                 required("maximum_pool_size"),
                                 required("metadata"),
                                 required("profile_id"),
                                 required("provisioning_sessions_count"),
                                 required("reconnecting_sessions_count"),
                                 required("recycle_time_seconds"),
                                 required("recycling_sessions_count"),
                                 required("reserved_sessions_count"),
                                 required("service_account_id"),
                                 required("shutdown_sessions_count"),
                                 required("standby_pool_size"),
                                 required("standby_sessions_count"),
                                 required("status"),
                                 required("total_sessions_count"),
                                 required("wireguard_id")})})},
      {"page without data or pagination", readAs<Page>, "{}", "ok",
       R"({"data":null,"pagination":{}})"},
  };
  // In the page row, the null entry is passed over and {"name":"a"} is the first to fail. Checking
  // stops there: the third entry lacks a name, yet no such failure is expected. The inner
  // failureList is one entry's result, wrapped by the page's own. Entries need the session
  // counters but, unlike a single profile, neither rollback nor connection_mode.
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::vdi_profiles_area
