// Consumption of a location: required integer bounds sent as 0, the joined "units" list, the
// typed 403 and 404 of the two single-location reads, integer identifiers and amounts, and the
// validation of the series answer.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/customers/get_customer_consumption_parameters.h"
#include "swagger/generated/client/customers/get_customer_consumption_responses.h"
#include "swagger/generated/client/customers/get_customer_consumption_series_parameters.h"
#include "swagger/generated/client/customers/get_customer_consumption_series_responses.h"
#include "swagger/generated/client/customers/list_customer_locations_consumption_parameters.h"
#include "swagger/generated/client/customers/list_customer_locations_consumption_responses.h"
#include "swagger/generated/client/customers/location_consumption_service.h"
#include "swagger/generated/models/account_consumption_model.h"
#include "swagger/generated/models/account_consumption_model_consumption.h"
#include "swagger/generated/models/account_consumption_model_objectspaces.h"
#include "swagger/generated/models/account_consumption_model_objectspaces_consumption.h"
#include "swagger/generated/models/customer_location_consumption_resourcess.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_consumption_data_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_customer_location_consumption_series_struct.h"

namespace area_test::location_consumption_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaLocationConsumption = AreaClientTest;

// Builds and sends one series request for a fixed customer and location. The optional separates
// three cases: nullopt and an empty list both leave "units" out of the query, while a list holding
// one empty text sends "units=". An empty step, the default, is left out too.
Result<void> series(client::CloudAPI& a, std::optional<std::vector<std::string>> units,
                    std::string step = "") {
  // Start and end are not set here, so each target built through this helper contains
  // end=0&start=0.
  auto p = cu::NewGetCustomerConsumptionSeriesParams()
               .WithCustomerID("c1")
               .WithLocation("loc1")
               .WithStep(step);
  // SetUnits takes the optional as it is, which lets nullopt pass through as "not set". The list
  // is moved because the helper owns its copy and does not use it again.
  p.SetUnits(std::move(units));
  return outcome(a.Customers.LocationConsumption->GetCustomerConsumptionSeries(p, nullptr));
}

TEST_F(AreaLocationConsumption, Requests) {
  expectRequests({
      {"bounds never set go out as 0",
       [](client::CloudAPI& a) {
         // Both bounds are required by the endpoint, so an unset one is not dropped from the query
         // but sent with its zero value.
         return outcome(a.Customers.LocationConsumption->GetCustomerConsumption(
             cu::NewGetCustomerConsumptionParams().WithCustomerID("c1").WithLocation("loc1"),
             nullptr));
       },
       "GET", "/api/1/customers/c1/locations/loc1/consumption?end=0&start=0"},
      {"a negative start keeps its sign",
       [](client::CloudAPI& a) {
         // The start is set first, yet the target has end first: query keys come out in
         // alphabetical order, whatever the order of the With calls.
         return outcome(a.Customers.LocationConsumption->GetCustomerConsumption(
             cu::NewGetCustomerConsumptionParams()
                 .WithCustomerID("c1")
                 .WithLocation("loc1")
                 .WithStart(-5)
                 .WithEnd(1700000000),
             nullptr));
       },
       "GET", "/api/1/customers/c1/locations/loc1/consumption?end=1700000000&start=-5"},
      {"series without step or units", [](client::CloudAPI& a) { return series(a, std::nullopt); },
       "GET", "/api/1/customers/c1/locations/loc1/consumption/series?end=0&start=0"},
      {"series with an empty list",
       [](client::CloudAPI& a) { return series(a, std::vector<std::string>{}); }, "GET",
       "/api/1/customers/c1/locations/loc1/consumption/series?end=0&start=0"},
      {"series units joined in their order",
       [](client::CloudAPI& a) {
         // The list becomes one query value joined by commas, and the comma is escaped as %2C.
         // "vcu" stays before "mu", so the values are not sorted, although the keys around them
         // are.
         return series(a, std::vector<std::string>{"vcu", "mu"}, "1h");
       },
       "GET",
       "/api/1/customers/c1/locations/loc1/consumption/"
       "series?end=0&start=0&step=1h&units=vcu%2Cmu"},
      {"series with one empty unit",
       [](client::CloudAPI& a) { return series(a, std::vector<std::string>{""}); }, "GET",
       "/api/1/customers/c1/locations/loc1/consumption/series?end=0&start=0&units="},
      {"all locations",
       [](client::CloudAPI& a) {
         // This endpoint is given a customer only, and no bounds appear in its target, unlike the
         // two reads of a single location.
         return outcome(a.Customers.LocationConsumption->ListCustomerLocationsConsumption(
             cu::NewListCustomerLocationsConsumptionParams().WithCustomerID("c1"), nullptr));
       },
       "GET", "/api/1/customers/c1/locations/consumption"},
  });
}

TEST_F(AreaLocationConsumption, Answers) {
  // The closing bracket is left off so that both reads can share the text: one + "][403]" names
  // the plain read and one + "/series][403]" names the series.
  const std::string one = "[GET /customers/{customer_id}/locations/{location}/consumption";
  // The typed rows check the error's own type as well as its text. The 500 has no type of its own
  // and falls back to the general API error, whose text is built from the status line.
  expectStatuses({{403, Outcome::Typed, one + "][403] getCustomerConsumptionForbidden ",
                   typedAs<cu::GetCustomerConsumptionForbidden>},
                  {404, Outcome::Typed, one + "][404] getCustomerConsumptionNotFound ",
                   typedAs<cu::GetCustomerConsumptionNotFound>},
                  {500, Outcome::APIError, apiErrorText("500 Internal Server Error", 500)}},
                 [&] {
                   // A null parameter record is accepted, and the status of the answer alone picks
                   // the result.
                   return api().Customers.LocationConsumption->GetCustomerConsumption(nullptr,
                                                                                      nullptr);
                 });
  expectStatuses(
      {{403, Outcome::Typed, one + "/series][403] getCustomerConsumptionSeriesForbidden ",
        typedAs<cu::GetCustomerConsumptionSeriesForbidden>},
       {404, Outcome::Typed, one + "/series][404] getCustomerConsumptionSeriesNotFound ",
        typedAs<cu::GetCustomerConsumptionSeriesNotFound>}},
      [&] {
        // The series has its own 403 and 404 types, distinct from those of the plain read, so a
        // mix-up between the two endpoints shows in typedAs as well as in the text.
        return api().Customers.LocationConsumption->GetCustomerConsumptionSeries(nullptr, nullptr);
      });
  // The list of all locations documents 200 alone.
  expectStatuses({{403, Outcome::APIError, apiErrorText("403 Forbidden", 403)},
                  {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] {
                   // The same statuses that are typed above must come back here as API errors.
                   return api().Customers.LocationConsumption->ListCustomerLocationsConsumption(
                       nullptr, nullptr);
                 });
}

// Identifiers and amounts are held to their types: a text or a fraction fails the whole answer.
TEST_F(AreaLocationConsumption, StrictTypesInTheTrees) {
  // One answer body and whether the call is expected to decode it.
  struct Case {
    const char* body;
    bool decodes;
  };
  // The first two rows differ in the identifier: 7 decodes and "7" does not, while the amount "ou"
  // may be the fraction 1.5. The third row puts the wrong type deeper, in a machine inside a
  // cloudspace, and still fails the whole call. In the last row a text vgpu_id and a numeric
  // disk_id are each of the right type.
  for (auto [body, decodes] : {
           Case{R"({"objectspaces":[{"objectspace_id":7,"consumption":{"ou":1.5}}]})", true},
           Case{R"({"objectspaces":[{"objectspace_id":"7"}]})", false},
           Case{R"({"cloudspaces":[{"cloudspace_id":"cs1","vms":[{"vm_id":"42"}]}]})", false},
           Case{R"({"unassigned_vgpus":[{"vgpu_id":"v1"}],"unassigned_disks":[{"disk_id":3}]})",
                true},
       }) {
    // Names the body in a failure message, since all rows share the same assertion.
    SCOPED_TRACE(body);
    // The answer has to be set before the call that is to receive it; each step of this test
    // follows that order.
    answer(openapi_test::json(200, body));
    // EXPECT_EQ compares values and does not convert a Result by itself, so the cast reduces it to
    // success or failure first.
    EXPECT_EQ(bool(api().Customers.LocationConsumption->GetCustomerConsumption(nullptr, nullptr)),
              decodes);
  }
  // "total_mu" is an integer amount, so 1.5 fails here even though the "ou" of an objectspace
  // accepts it.
  answer(openapi_test::json(200, R"({"result":[{"location":"l","total_mu":1.5}]})"));
  EXPECT_FALSE(
      api().Customers.LocationConsumption->ListCustomerLocationsConsumption(nullptr, nullptr));
  // A sample's timestamp must be a number: the text "1" is refused and not converted.
  answer(openapi_test::json(200, R"({"cloudspaces":[],"consumption":[{"timestamp":"1"}]})"));
  EXPECT_FALSE(api().Customers.LocationConsumption->GetCustomerConsumptionSeries(nullptr, nullptr));

  // The body of the first row once more, this time to look at the decoded values and not just at
  // success.
  answer(openapi_test::json(200,
                            R"({"objectspaces":[{"objectspace_id":7,"consumption":{"ou":1.5}}]})"));
  auto r = api().Customers.LocationConsumption->GetCustomerConsumption(nullptr, nullptr);
  // Stops the test on failure, because the lines below dereference the result. The error text is
  // printed to show why decoding failed.
  ASSERT_TRUE(r) << r.error().text();
  // Goes from the result to the response, its payload, the optional list and the pointer held by
  // the first element. The reference points into that payload, so r has to outlive it.
  const auto& os = *(*(*r)->GetPayload()->Objectspaces)[0];
  EXPECT_EQ(os.ObjectspaceID, 7);
  EXPECT_EQ(os.Consumption->Ou, 1.5);
}

TEST(AreaLocationConsumptionModels, WritingTheTree) {
  EXPECT_EQ(
      marshalled(models::AccountConsumptionModel{}),
      R"({"cloudspaces":null,"objectspaces":null,"unassigned_disks":null,"unassigned_vgpus":null})");
  models::AccountConsumptionModel m;
  // An empty consumption object that is present is written as {}. In the default model above it is
  // absent, and its key is missing altogether.
  m.Consumption = std::make_shared<models::AccountConsumptionModelConsumption>();
  // emplace turns the unset list into a present but empty one, so "cloudspaces" changes from null
  // to [] while the other three lists stay null.
  m.Cloudspaces.emplace();
  EXPECT_EQ(
      marshalled(m),
      R"({"cloudspaces":[],"consumption":{},"objectspaces":null,"unassigned_disks":null,"unassigned_vgpus":null})");
  // Nothing in this tree is required: a null cloudspace, a machine without keys and an empty
  // objectspace all pass.
  EXPECT_EQ(
      validation(decoded<models::AccountConsumptionModel>(
          R"({"cloudspaces":[null,{"vms":[{}]}],"objectspaces":[{}],"unassigned_disks":[]})")),
      "ok");
}

TEST(AreaLocationConsumptionModels, ValidatingTheAnswers) {
  using Series =
      models::TessmarStructsDrelmDataclassesConsumptionCustomerLocationConsumptionSeriesStruct;
  // The failures of one empty cloudspace, in alphabetical key order. They form a list of their
  // own, which the last row below places inside the outer list.
  const auto seriesEntry = failureList(
      {required("cloudspace_id"), required("consumption"), required("name"), required("vms")});
  // The expected text is a std::string because most rows build it with failureList while the table
  // is being filled.
  struct Case {
    const char* json;
    std::string want;
  };
  // A required list may be empty but not missing or null: [] passes, whereas null is reported just
  // like an absent key. The same holds for a timestamp, where 0 passes because only its presence
  // counts. Failures inside an element are wrapped twice, once for the element and once for the
  // whole answer.
  for (
      const auto& [json, want] : std::vector<Case>{
          {R"({"cloudspaces":[],"consumption":[]})", "ok"},
          {R"({"cloudspaces":[]})", failureList({required("consumption")})},
          {R"({"cloudspaces":null,"consumption":null})",
           failureList({required("cloudspaces"), required("consumption")})},
          // A null sample is skipped, one without its timestamp is not; its values are never looked
          // at.
          {R"({"cloudspaces":[],"consumption":[null,{"data":{}},{"timestamp":2}]})",
           failureList({failureList({required("timestamp")})})},
          {R"({"cloudspaces":[],"consumption":[{"timestamp":0,"data":{}}]})", "ok"},
          // The second cloudspace is reported as its own list; the third is not looked at.
          {R"({"cloudspaces":[{"cloudspace_id":"a","consumption":[],"name":"a","vms":[]},{},{"name":"c"}],)"
           R"("consumption":[]})",
           failureList({seriesEntry})},
      }) {
    SCOPED_TRACE(json);
    // Decoding comes first and must succeed even for incomplete records; missing keys are found by
    // validation alone.
    EXPECT_EQ(validation(decoded<Series>(json)), want);
  }

  // The values of a sample are required when validated on their own.
  EXPECT_EQ(validation(models::TessmarStructsDrelmDataclassesConsumptionConsumptionDataStruct{}),
            failureList({required("fsu"), required("mu"), required("nu"), required("ou"),
                         required("piu"), required("su"), required("tu"), required("vcu"),
                         required("vgu"), required("wu")}));

  using Resources = models::CustomerLocationConsumptionResourcess;
  // Zero amounts and an empty location satisfy the required keys, since the check is for presence
  // and not for a useful value.
  EXPECT_EQ(
      validation(decoded<Resources>(
          R"({"result":[{"location":"","total_mu":0,"total_piu":0,"total_su":0,"total_vcpu":0,)"
          R"("used_mu":0,"used_piu":0,"used_su":0,"used_vcpu":0}]})")),
      "ok");
  // The null element is skipped. The second one has eight of its nine keys filled and a null
  // "used_vcpu", so that single key is reported, nested in the element's own list.
  EXPECT_EQ(
      validation(decoded<Resources>(
          R"({"result":[null,{"location":"l","total_mu":1,"total_piu":1,"total_su":1,"total_vcpu":1,)"
          R"("used_mu":1,"used_piu":1,"used_su":1,"used_vcpu":null}]})")),
      failureList({failureList({required("used_vcpu")})}));
}

}  // namespace
}  // namespace area_test::location_consumption_area
