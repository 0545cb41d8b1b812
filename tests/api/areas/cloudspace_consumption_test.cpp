// Consumption, consumption series and statistics: required period bounds always sent, an empty
// step left out, unit and series lists joined into one value as they stand, and answers whose
// integer series refuse fractions.
#include <gtest/gtest.h>

#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/cloudspace_consumption_service.h"
#include "swagger/generated/client/customers/get_cloudspace_consumption_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_consumption_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_consumption_series_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_consumption_series_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_stats_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_stats_responses.h"
#include "swagger/generated/models/cloudspace_consumption_model.h"
#include "swagger/generated/models/cloudspace_consumption_model_cloudspace.h"
#include "swagger/generated/models/cloudspace_consumption_model_cloudspace_consumption.h"
#include "swagger/generated/models/cloudspace_consumption_model_cloudspace_vms.h"
#include "swagger/generated/models/cloudspace_consumption_model_cloudspace_vms_consumption.h"
#include "swagger/generated/models/cloudspace_stats_model.h"
#include "swagger/generated/models/cloudspace_stats_model_series.h"
#include "swagger/generated/models/cloudspace_stats_model_series_cpu.h"
#include "swagger/generated/models/cloudspace_stats_model_series_network.h"
#include "swagger/generated/models/cloudspace_stats_model_series_network_gateways.h"
#include "swagger/generated/models/cloudspace_stats_model_series_network_vms.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_cloudspace_consumption_series_struct.h"

namespace area_test {
namespace {

namespace cu = client::customers;
using Series = models::TessmarStructsDrelmDataclassesConsumptionCloudspaceConsumptionSeriesStruct;

// The request table below builds its expected paths from this string while it is itself being
// initialized. Objects of one source file are initialized in the order they are written, so this
// definition has to stay above the table; moved below it, the rows would concatenate a string that
// does not exist yet.
const std::string kBase = "/api/1/customers/c1/cloudspaces/cs1";

// Each row pairs a call with the method and the path with query that the server should receive.
// The query keys are expected in alphabetical order, whatever order the setters ran in, so end
// comes before start and a new row has to list its keys sorted. The lambdas capture nothing and
// build their parameters afresh, so no row can affect another.
const RequestCase kConsumptionRequests[] = {
    {"consumption over a zero period",
     [](client::CloudAPI& api) {
       // Neither bound is set here, yet both are expected as 0. A caller who forgets the period
       // therefore sends a request for 0 to 0 and gets no local error.
       auto p =
           cu::NewGetCloudspaceConsumptionParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       return outcome(api.Customers.CloudspaceConsumption->GetCloudspaceConsumption(p, nullptr));
     },
     "GET", kBase + "/consumption?end=0&start=0"},
    {"consumption with negative bounds, SetDefaults keeps them",
     [](client::CloudAPI& api) {
       // The start is negative and the end large, to show that both numbers are written as plain
       // decimals and passed on without a range check.
       auto p = cu::NewGetCloudspaceConsumptionParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithStart(-5)
                    .WithEnd(1700000000);
       // The call comes after the setters on purpose: if it reset the record, the identifiers
       // would vanish from the path and both bounds would fall back to 0.
       p.SetDefaults();
       return outcome(api.Customers.CloudspaceConsumption->GetCloudspaceConsumption(p, nullptr));
     },
     "GET", kBase + "/consumption?end=1700000000&start=-5"},
    {"series: empty step and absent units sent as nothing",
     [](client::CloudAPI& api) {
       // The start is left alone and still goes out as 0, while the step, an empty text, and the
       // units, never set, add no key at all. The query thus ends after start.
       auto p = cu::NewGetCloudspaceConsumptionSeriesParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithEnd(2);
       return outcome(
           api.Customers.CloudspaceConsumption->GetCloudspaceConsumptionSeries(p, nullptr));
     },
     "GET", kBase + "/consumption/series?end=2&start=0"},
    {"series: an empty unit list is sent as nothing",
     [](client::CloudAPI& api) {
       // Units are set here, but to a list with no elements. The expected query has no units key,
       // not even an empty "units=", so the server cannot tell this call from one where units were
       // never set.
       auto p = cu::NewGetCloudspaceConsumptionSeriesParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithStep("1h")
                    .WithUnits(std::vector<std::string>{});
       return outcome(
           api.Customers.CloudspaceConsumption->GetCloudspaceConsumptionSeries(p, nullptr));
     },
     "GET", kBase + "/consumption/series?end=0&start=0&step=1h"},
    {"series: two units in one value",
     [](client::CloudAPI& api) {
       // The list becomes one value under one key: "mu" and "vcu" are joined to "mu,vcu", and the
       // comma is then escaped, giving units=mu%2Cvcu. The key is not repeated per element.
       auto p = cu::NewGetCloudspaceConsumptionSeriesParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithStep("1d")
                    .WithUnits(std::vector<std::string>{"mu", "vcu"});
       return outcome(
           api.Customers.CloudspaceConsumption->GetCloudspaceConsumptionSeries(p, nullptr));
     },
     "GET", kBase + "/consumption/series?end=0&start=0&step=1d&units=mu%2Cvcu"},
    {"series: elements joined as they stand",
     [](client::CloudAPI& api) {
       // Joining neither quotes nor drops anything: "a,b", "" and "c" become "a,b,,c", sent as
       // a%2Cb%2C%2Cc. Split at the commas again, that gives four elements instead of three, so an
       // element holding a comma does not survive the trip as one.
       auto p = cu::NewGetCloudspaceConsumptionSeriesParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithUnits(std::vector<std::string>{"a,b", "", "c"});
       return outcome(
           api.Customers.CloudspaceConsumption->GetCloudspaceConsumptionSeries(p, nullptr));
     },
     "GET", kBase + "/consumption/series?end=0&start=0&units=a%2Cb%2C%2Cc"},
    {"statistics with one series, X-Fields",
     [](client::CloudAPI& api) {
       // A list of one element has no comma to escape. The X-Fields value is expected in the last
       // column of the row and not in the query, which holds end, include and start alone.
       auto p = cu::NewGetCloudspaceStatsParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithStart(1)
                    .WithEnd(9)
                    .WithInclude(std::vector<std::string>{"cpu"})
                    .WithXFields("time");
       return outcome(api.Customers.CloudspaceConsumption->GetCloudspaceStats(p, nullptr));
     },
     "GET", kBase + "/statistics?end=9&include=cpu&start=1", "", "time"},
};

using CloudspaceConsumption = RequestTable;

// The fixture name is an alias of RequestTable. It gives this area its own suite name in the test
// report without a new class.
TEST_F(CloudspaceConsumption, Requests) { check(kConsumptionRequests); }

TEST_F(CloudspaceConsumption, Answers) {
  auto p = cu::NewGetCloudspaceConsumptionParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  // The text names the path template with its placeholders, not the identifiers c1 and cs1 that
  // were sent. The two blanks at the end belong to the expected text: the payload follows directly
  // after them.
  const std::string head =
      "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/consumption][200] "
      "getCloudspaceConsumptionOK  ";
  // An empty body with status 200 counts as an answer with nothing in it, so a caller has to check
  // Cloudspace for null before using it. Once it is set, the text shows an address, which differs
  // between runs, and so the expectation stops at 0x. The 404 body is not JSON and is still quoted
  // as it came, without a decoding error.
  const AnswerCase consumption[] = {
      {"empty body", 200, "", head + "&{Cloudspace:<nil>}"},
      {"a cloudspace", 200, R"({"cloudspace":{"vms":null}})", head + "&{Cloudspace:0x..."},
      {"machine id with a fraction", 200, R"({"cloudspace":{"vms":[{"vm_id":1.5}]}})", "json: ..."},
      {"404", 404, "none", "unexpected response: 404 Not Found: none (status 404): {}"},
  };
  checkAnswers(consumption, [&] {
    return api().Customers.CloudspaceConsumption->GetCloudspaceConsumption(p, nullptr);
  });

  // One answer covers what the texts above cannot show: a counter that may have a fraction, and a
  // null among the machines.
  answer(openapi_test::json(
      200,
      R"({"cloudspace":{"consumption":{"mu":1.5,"ou":3},"vms":[null,{"vm_id":7,"name":"w"}]}})"));
  auto r = api().Customers.CloudspaceConsumption->GetCloudspaceConsumption(p, nullptr);
  // This has to be a fatal check, because the next line dereferences the result. The reference
  // taken there points into r, which must stay alive while cs is used.
  ASSERT_TRUE(r) << r.error().text();
  const auto& cs = *(*r)->GetPayload()->Cloudspace;
  EXPECT_EQ(cs.Consumption->Mu, 1.5);
  // The size is asserted before the elements are indexed, since reading past the end would be
  // undefined. The null row is kept in its place: the list has two entries, the first a null
  // pointer, and the machine with id 7 stays at index 1. Code that walks the list must test each
  // pointer.
  ASSERT_EQ(cs.Vms->size(), 2u);
  EXPECT_EQ((*cs.Vms)[0], nullptr);
  EXPECT_EQ((*cs.Vms)[1]->VMID, 7);

  auto sp =
      cu::NewGetCloudspaceConsumptionSeriesParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  // The sample time is a whole number: 0.5 fails the decoding of the entire answer instead of
  // being rounded to 0.
  const AnswerCase series[] = {
      {"series", 200, R"({"cloudspace_id":"cs1","consumption":[],"name":"n","vms":[]})",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/consumption/series][200] "
       "getCloudspaceConsumptionSeriesOK  &{CloudspaceID:0x..."},
      {"sample time with a fraction", 200, R"({"consumption":[{"timestamp":0.5}]})", "json: ..."},
  };
  checkAnswers(series, [&] {
    return api().Customers.CloudspaceConsumption->GetCloudspaceConsumptionSeries(sp, nullptr);
  });

  auto st = cu::NewGetCloudspaceStatsParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  // The rows separate the integer series from the others. Memory, time and allocated cpu refuse a
  // fraction, while vdisk_iops, cpu in_use and network traffic take one. A single bad element is
  // enough: in [1,2.5] the 1 is fine, yet the whole answer is an error and no partial result comes
  // back.
  const AnswerCase stats[] = {
      {"statistics", 200, R"({"time":[1,2],"series":{"memory":[3,4],"vdisk_iops":[0.5,1]}})",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/statistics][200] "
       "getCloudspaceStatsOK  &{Series:0x..."},
      {"memory with a fraction", 200, R"({"series":{"memory":[2.5]}})", "json: ..."},
      {"time with a fraction", 200, R"({"time":[1,2.5]})", "json: ..."},
      {"allocated cpu with a fraction", 200, R"({"series":{"cpu":{"allocated":[0.5]}}})",
       "json: ..."},
      {"floats stay floats", 200,
       R"({"series":{"cpu":{"in_use":[0.5]},"network":{"vms":{"in":[1.25]}}}})", "ok: ..."},
  };
  checkAnswers(stats, [&] {
    return api().Customers.CloudspaceConsumption->GetCloudspaceStats(st, nullptr);
  });
}

// Each row gives an input, the expected outcome of reading and validating, and the JSON written
// back. Two habits of writing show here. Counters and texts at zero or empty are dropped, so
// {"vm_id":0,"name":""} comes back as {} and a zero cannot be told from an absent value. Lists are
// written even when unset, as null. The ou counter of 5 does not come back at all. Series of
// different lengths pass validation, so a reader must not index one by the length of another.
const ReadCase kConsumptionModels[] = {
    {"machines null written back as null", readAs<models::CloudspaceConsumptionModel>,
     R"({"cloudspace":{"vms":null}})", "ok", R"({"cloudspace":{"vms":null}})"},
    {"nothing", readAs<models::CloudspaceConsumptionModel>, "{}", "ok", "{}"},
    {"all-zero counters written as {}",
     readAs<models::CloudspaceConsumptionModelCloudspaceConsumption>,
     R"({"fsu":0,"mu":0,"nu":0,"piu":0,"su":0,"tu":0,"vcu":0,"vgu":0,"wu":0,"ou":5})", "ok", "{}"},
    {"machine counters", readAs<models::CloudspaceConsumptionModelCloudspaceVmsConsumption>,
     R"({"wu":2,"fsu":0.5})", "ok", R"({"fsu":0.5,"wu":2})"},
    {"machine row", readAs<models::CloudspaceConsumptionModelCloudspaceVms>,
     R"({"vm_id":0,"name":""})", "ok", "{}"},
    {"statistics: lists always written", readAs<models::CloudspaceStatsModel>,
     R"({"series":{"cpu":{},"network":{}}})", "ok",
     R"({"series":{"cpu":{"allocated":null,"in_use":null},"memory":null,"network":{},"vdisk_bandwidth":null,)"
     R"("vdisk_capacity":null,"vdisk_iops":null,"vdisk_latency":null},"time":null})"},
    {"statistics: list lengths not compared", readAs<models::CloudspaceStatsModel>,
     R"({"time":[1,2,3],"series":{"memory":[],"network":{"gateways":{"in":[0.5],"out":[]}}}})",
     "ok",
     R"({"series":{"memory":[],"network":{"gateways":{"in":[0.5],"out":[]}},"vdisk_bandwidth":null,)"
     R"("vdisk_capacity":null,"vdisk_iops":null,"vdisk_latency":null},"time":[1,2,3]})"},
    {"gateway traffic", readAs<models::CloudspaceStatsModelSeriesNetworkGateways>, "{}", "ok",
     R"({"in":null,"out":null})"},
    {"machine traffic a text", readAs<models::CloudspaceStatsModelSeriesNetworkVms>,
     R"({"out":["1"]})", "decode: "},
};

// These tests need no server, hence plain TEST. The suite name must differ from the fixture's,
// because GoogleTest does not allow TEST and TEST_F in one suite.
TEST(CloudspaceConsumptionModels, ReadValidateWrite) { checkReadCases(kConsumptionModels); }

}  // namespace
}  // namespace area_test
