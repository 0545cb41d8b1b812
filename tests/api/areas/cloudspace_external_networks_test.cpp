// External networks of a cloudspace: four methods on one path, the connection named by query
// values, an optional address and metric sent only when set (0 included), a metric that is always
// sent on change, and the network identifier a number in the add answer but text in the listing.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/add_cloudspace_external_network_parameters.h"
#include "swagger/generated/client/customers/add_cloudspace_external_network_responses.h"
#include "swagger/generated/client/customers/cloudspace_external_networks_service.h"
#include "swagger/generated/client/customers/list_cloudspace_external_networks_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_external_networks_responses.h"
#include "swagger/generated/client/customers/remove_cloudspace_external_network_parameters.h"
#include "swagger/generated/client/customers/remove_cloudspace_external_network_responses.h"
#include "swagger/generated/client/customers/update_cloudspace_external_network_metric_parameters.h"
#include "swagger/generated/client/customers/update_cloudspace_external_network_metric_responses.h"
#include "swagger/generated/models/add_external_network_to_cloudspace_v2_model.h"
#include "swagger/generated/models/cloudspace_external_network_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_cloudspace_external_network_cloudspace_external_network_struct.h"

namespace area_test::cloudspace_external_networks_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaCloudspaceExternalNetworks = AreaClientTest;

// The four operations differ in their method and query, not in their path. Rows that expect a
// query spell the path out again, since a character pointer cannot be joined to a literal with +.
constexpr const char* kPath = "/api/1/customers/c/cloudspaces/s/external-networks";

// Only the two path identifiers are filled in. The rows below add to a new copy each time, and the
// one that adds nothing shows what a bare record sends.
cu::AddCloudspaceExternalNetworkParams add() {
  return cu::NewAddCloudspaceExternalNetworkParams().WithCustomerID("c").WithCloudspaceID("s");
}

TEST_F(AreaCloudspaceExternalNetworks, Requests) {
  const std::string path = kPath;
  expectRequests({
      {"list with X-Fields",
       [](client::CloudAPI& a) {
         // The braces in the X-Fields value are expected exactly as given, since the value is not
         // part of the URL and needs no escaping there.
         auto p = cu::NewListCloudspaceExternalNetworksParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithXFields("result{type}");
         return outcome(
             a.Customers.CloudspaceExternalNetworks->ListCloudspaceExternalNetworks(p, nullptr));
       },
       "GET", kPath, "", "result{type}"},
      {"add: an empty address is left out, a metric of 0 is sent",
       [](client::CloudAPI& a) {
         // Texts and numbers follow different rules. The address was set, but to an empty text,
         // and is dropped; the metric was set to 0 and is sent. An empty address therefore cannot
         // be passed on deliberately, while a zero metric can.
         auto p = add()
                      .WithExternalNetworkID("n1")
                      .WithExternalNetworkType("external")
                      .WithExternalNetworkIP("")
                      .WithMetric(0);
         return outcome(
             a.Customers.CloudspaceExternalNetworks->AddCloudspaceExternalNetwork(p, nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/"
       "external-networks?external_network_id=n1&external_network_type=external&metric=0"},
      {"add: an empty network id is left out and the request still goes",
       [](client::CloudAPI& a) {
         // The identifier is missing here and no error is raised locally, so it is left to the
         // server to refuse the call. The blank in "ext net" becomes a plus sign, as usual for
         // query values, and the keys come out in alphabetical order although the type was set
         // last.
         auto p = add().WithExternalNetworkIP("185.1.2.3").WithExternalNetworkType("ext net");
         return outcome(
             a.Customers.CloudspaceExternalNetworks->AddCloudspaceExternalNetwork(p, nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/"
       "external-networks?external_network_ip=185.1.2.3&external_network_type=ext+net"},
      {"add: nothing set sends no query at all",
       [](client::CloudAPI& a) {
         // With nothing to send, the path has to end without a question mark.
         return outcome(
             a.Customers.CloudspaceExternalNetworks->AddCloudspaceExternalNetwork(add(), nullptr));
       },
       "POST", kPath},
      {"metric never set is still sent as 0",
       [](client::CloudAPI& a) {
         // On a change the metric cannot be left out: it was never assigned here and goes out as
         // metric=0. That differs from adding, where an unset metric sends nothing, so a caller
         // who forgets it asks for a metric of 0 instead of leaving the old one alone.
         auto p = cu::NewUpdateCloudspaceExternalNetworkMetricParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithExternalNetworkID("n1")
                      .WithExternalNetworkIP("185.1.2.3");
         return outcome(
             a.Customers.CloudspaceExternalNetworks->UpdateCloudspaceExternalNetworkMetric(
                 p, nullptr));
       },
       "PUT",
       "/api/1/customers/c/cloudspaces/s/"
       "external-networks?external_network_id=n1&external_network_ip=185.1.2.3&metric=0"},
      {"metric negative, empty id left out",
       [](client::CloudAPI& a) {
         // A negative metric passes through unchanged, and the empty identifier is dropped just as
         // it is when adding. The request then names the connection by its address alone.
         auto p = cu::NewUpdateCloudspaceExternalNetworkMetricParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithExternalNetworkIP("185.1.2.3")
                      .WithMetric(-5);
         return outcome(
             a.Customers.CloudspaceExternalNetworks->UpdateCloudspaceExternalNetworkMetric(
                 p, nullptr));
       },
       "PUT",
       "/api/1/customers/c/cloudspaces/s/"
       "external-networks?external_network_ip=185.1.2.3&metric=-5"},
      {"remove: SetDefaults keeps every field, there being no defaults",
       [](client::CloudAPI& a) {
         auto p = cu::NewRemoveCloudspaceExternalNetworkParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithExternalNetworkID("n1")
                      .WithExternalNetworkIP("185.1.2.3")
                      .WithXFields("success");
         // It runs after the setters to show that they survive. Parameter records that do declare
         // a default behave differently and lose their fields in this call, so the order cannot be
         // copied blindly from one operation to another.
         p.SetDefaults();
         return outcome(
             a.Customers.CloudspaceExternalNetworks->RemoveCloudspaceExternalNetwork(p, nullptr));
       },
       "DELETE",
       "/api/1/customers/c/cloudspaces/s/"
       "external-networks?external_network_id=n1&external_network_ip=185.1.2.3",
       "", "success"},
  });
}

TEST_F(AreaCloudspaceExternalNetworks, Answers) {
  // The prefix holds the path template and the status but not the leading "ok: ", which each row
  // puts in front itself. Adding answers with 200, not 201.
  const std::string head =
      "[POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/external-networks][200] ";
  // All four fields are plain values here, so the text shows them directly and not as addresses. A
  // field absent from the answer prints as its zero value: the first row has no metric and shows
  // Metric:0, and an empty body shows 0, an empty address and false. From this answer a caller
  // cannot tell a metric of 0 from a missing one.
  const AnswerCase added[] = {
      {"the network id a number", 200,
       R"({"external_network_id":12,"external_network_ip":"185.1.2.3","success":true})",
       "ok: " + head +
           "addCloudspaceExternalNetworkOK  &{ExternalNetworkID:12 ExternalNetworkIP:185.1.2.3 "
           "Metric:0 Success:true}"},
      {"the network id as text fails to decode", 200, R"({"external_network_id":"12"})",
       "json: ..."},
      {"empty body", 200, "",
       "ok: " + head +
           "addCloudspaceExternalNetworkOK  &{ExternalNetworkID:0 ExternalNetworkIP: Metric:0 "
           "Success:false}"},
  };
  // Null parameters are accepted, and the answer is decoded as usual. That suits these tables,
  // which look at the answer and not at the request.
  checkAnswers(added, [&] {
    return api().Customers.CloudspaceExternalNetworks->AddCloudspaceExternalNetwork(nullptr,
                                                                                    nullptr);
  });

  // The types are the reverse of those in the add answer: "12" is read and 12 fails. Code that
  // takes the identifier from one answer and looks it up in the other has to convert it.
  const AnswerCase listed[] = {
      {"the network id as text", 200,
       R"({"result":[{"external_network_id":"12","metric":0,"type":"external"}]})",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/external-networks][200] "
       "listCloudspaceExternalNetworksOK  &{Result:[0x..."},
      {"the network id a number fails to decode", 200, R"({"result":[{"external_network_id":12}]})",
       "json: ..."},
  };
  checkAnswers(listed, [&] {
    return api().Customers.CloudspaceExternalNetworks->ListCloudspaceExternalNetworks(nullptr,
                                                                                      nullptr);
  });

  // The table above can compare only the printed text, where a row is just an address. This answer
  // is read field by field instead, with an empty address and type and a metric of 0.
  answer(openapi_test::json(
      200,
      R"({"result":[{"external_network_id":"12","external_network_ip":"","metric":0,"type":""}]})"));
  auto r =
      api().Customers.CloudspaceExternalNetworks->ListCloudspaceExternalNetworks(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The result has to be checked first, as it is dereferenced here. The item is a reference into r
  // and is valid only as long as r is.
  const auto& item = *(*r)->GetPayload()->Result->at(0);
  // The fields are optional, so comparing with a filled optional checks presence and value at
  // once. In the next line that matters most: a metric of 0 must arrive as a present 0, which is
  // not equal to an absent one.
  EXPECT_EQ(item.ExternalNetworkID, std::optional<std::string>("12"));
  EXPECT_EQ(item.Metric, std::optional<int64_t>(0));

  // No typed failures: a refusal of the removal is the API error with its code.
  expectStatuses(
      {{404, Outcome::APIError, apiErrorText("404 Not Found", 404)},
       {409, Outcome::APIError, apiErrorText("409 Conflict", 409)}},
      [&] {
        return api().Customers.CloudspaceExternalNetworks->RemoveCloudspaceExternalNetwork(nullptr,
                                                                                           nullptr);
      });
}

TEST(AreaCloudspaceExternalNetworksModels, ListValidationAndWrittenForms) {
  using List = models::CloudspaceExternalNetworkStructs;
  // A list without items is valid, and in the next check so is one whose only item is null: the
  // null is passed over and not reported as an item lacking its fields.
  EXPECT_EQ(validation(decoded<List>(R"({"result":[]})")), "ok");
  EXPECT_EQ(validation(decoded<List>(R"({"result":[null]})")), "ok");
  // The second and third items both lack the metric: only the second is reported, unprefixed.
  EXPECT_EQ(validation(decoded<List>(R"({"result":[
                {"external_network_id":"1","external_network_ip":"a","metric":1,"type":"t"},
                {"external_network_id":"2","external_network_ip":"b","type":"t"},
                {"type":"t"}]})")),
            failureList({failureList({required("metric")})}));
  // Required asks for presence alone. Empty texts and a metric of 0 all count as given, so this
  // item passes.
  EXPECT_EQ(
      validation(decoded<List>(
          R"({"result":[{"external_network_id":"","external_network_ip":"","metric":0,"type":""}]})")),
      "ok");
  // Within one item the check goes on after the first problem and reports all four missing fields
  // in one list. Across items it stops at the first that fails, which is why the list above names
  // the metric once and never mentions the address missing from its third item.
  EXPECT_EQ(
      validation(
          models::
              TessmarStructsDrelmDataclassesCloudspaceExternalNetworkCloudspaceExternalNetworkStruct{}),
      failureList({required("external_network_id"), required("external_network_ip"),
                   required("metric"), required("type")}));
  // Required fields are written even when unset, as null, so an item that fails validation can
  // still be written out, and what comes out shows which fields were missing.
  EXPECT_EQ(
      marshalled(
          models::
              TessmarStructsDrelmDataclassesCloudspaceExternalNetworkCloudspaceExternalNetworkStruct{}),
      R"({"external_network_id":null,"external_network_ip":null,"metric":null,"type":null})");
  // The add answer has no such fields: its zero values are dropped, and an untouched model is
  // written as an empty object.
  EXPECT_EQ(marshalled(models::AddExternalNetworkToCloudspaceV2Model{}), "{}");
}

}  // namespace
}  // namespace area_test::cloudspace_external_networks_area
