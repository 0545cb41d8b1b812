// Consumption, series, statistics and audits of a machine: period bounds always sent, an empty
// step left out, unit and series lists as one value, the audit defaults that only SetDefaults
// installs, plain decimals for the audit times, and the fourteen answer models: amounts of
// zero left out, lists always written, integer series that refuse fractions.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/get_virtual_machine_consumption_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_consumption_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_consumption_series_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_consumption_series_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_stats_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_stats_responses.h"
#include "swagger/generated/client/customers/list_virtual_machine_audits_parameters.h"
#include "swagger/generated/client/customers/list_virtual_machine_audits_responses.h"
#include "swagger/generated/client/customers/vm_telemetry_service.h"
#include "swagger/generated/models/vm_consumption_model.h"
#include "swagger/generated/models/vm_consumption_model_vm.h"
#include "swagger/generated/models/vm_consumption_model_vm_consumption.h"
#include "swagger/generated/models/vm_consumption_ts_model.h"
#include "swagger/generated/models/vm_consumption_ts_model_vm.h"
#include "swagger/generated/models/vm_consumption_ts_model_vm_data.h"
#include "swagger/generated/models/vm_stats_model.h"
#include "swagger/generated/models/vm_stats_model_series.h"
#include "swagger/generated/models/vm_stats_model_series_network.h"
#include "swagger/generated/models/vm_stats_model_series_network_usage.h"
#include "swagger/generated/models/vm_stats_model_series_vdisk_bandwidth.h"
#include "swagger/generated/models/vm_stats_model_series_vdisk_capacity.h"
#include "swagger/generated/models/vm_stats_model_series_vdisk_iops.h"
#include "swagger/generated/models/vm_stats_model_series_vdisk_latency.h"

namespace area_test::vm_telemetry_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaVMTelemetry = AreaClientTest;

// Checks four read-only calls that report on a machine: consumption, its series, statistics and
// audits. Three small helpers prepare records with the identifiers filled in, and the request rows
// add filters and compare the resulting query, above all which values are sent unasked and which
// are dropped. The answer test feeds JSON through the same four calls to show which types the
// decoder refuses. The model table then leaves the client aside and reads, validates and writes
// single models, so that a change in how they are written shows up per model.
constexpr const char* kVM = "/api/1/customers/c/cloudspaces/s/vms/7";

// Start, end, step and units are left untouched, so a row sees what the client sends for them on
// its own: both bounds as 0 and nothing else.
cu::GetVirtualMachineConsumptionSeriesParams series() {
  return cu::NewGetVirtualMachineConsumptionSeriesParams()
      .WithCustomerID("c")
      .WithCloudspaceID("s")
      .WithVMID(7);
}
// No include list is set, and the client then names no series in the query.
cu::GetVirtualMachineStatsParams stats() {
  return cu::NewGetVirtualMachineStatsParams().WithCustomerID("c").WithCloudspaceID("s").WithVMID(
      7);
}
// SetDefaults is not called here, so a record from this helper has no limit, sort direction or
// other default until a row installs them.
cu::ListVirtualMachineAuditsParams audits() {
  return cu::NewListVirtualMachineAuditsParams().WithCustomerID("c").WithCloudspaceID("s").WithVMID(
      7);
}

TEST_F(AreaVMTelemetry, Requests) {
  const std::string vm = kVM;
  expectRequests({
      {"consumption: bounds at 0 still sent, SetDefaults changes nothing",
       [](client::CloudAPI& a) {
         auto p = cu::NewGetVirtualMachineConsumptionParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithEnd(-1);
         // Here SetDefaults keeps the identifiers and the end of -1, unlike the audit call below,
         // where it clears them. The start was never set and goes out as 0, and the negative end
         // is not refused.
         p.SetDefaults();
         return outcome(a.Customers.VMTelemetry->GetVirtualMachineConsumption(p, nullptr));
       },
       "GET", (vm + "/consumption?end=-1&start=0").c_str()},
      {"series: an empty step is left out, absent units too",
       [](client::CloudAPI& a) {
         return outcome(
             a.Customers.VMTelemetry->GetVirtualMachineConsumptionSeries(series(), nullptr));
       },
       "GET", (vm + "/consumption/series?end=0&start=0").c_str()},
      {"series: units a and b in one value",
       [](client::CloudAPI& a) {
         // The list becomes one comma-separated value with the comma escaped, units=a%2Cb, and not
         // one "units" per entry.
         auto p = series().WithStart(1).WithEnd(2).WithStep("1h").WithUnits(
             std::vector<std::string>{"a", "b"});
         return outcome(a.Customers.VMTelemetry->GetVirtualMachineConsumptionSeries(p, nullptr));
       },
       "GET", (vm + "/consumption/series?end=2&start=1&step=1h&units=a%2Cb").c_str()},
      {"series: an empty unit list sends nothing",
       [](client::CloudAPI& a) {
         // A list that is set but empty is treated like one that is absent; no bare "units=" is
         // sent.
         return outcome(a.Customers.VMTelemetry->GetVirtualMachineConsumptionSeries(
             series().WithUnits(std::vector<std::string>{}), nullptr));
       },
       "GET", (vm + "/consumption/series?end=0&start=0").c_str()},
      {"statistics with two series",
       [](client::CloudAPI& a) {
         // The series list is joined in the same way as the units, and its key sorts between end
         // and start. The X-Fields value is compared in its own column because it is not part of
         // the query.
         auto p =
             stats().WithInclude(std::vector<std::string>{"cpu", "vdisk_iops"}).WithXFields("time");
         return outcome(a.Customers.VMTelemetry->GetVirtualMachineStats(p, nullptr));
       },
       "GET", (vm + "/statistics?end=0&include=cpu%2Cvdisk_iops&start=0").c_str(), "", "time"},
      {"statistics: an empty list sends nothing",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMTelemetry->GetVirtualMachineStats(
             stats().WithInclude(std::vector<std::string>{}), nullptr));
       },
       "GET", (vm + "/statistics?end=0&start=0").c_str()},
      {"audits: no record, no defaults, no query",
       [](client::CloudAPI& a) {
         // The audit call has no values that are always sent, so a null record gives no query at
         // all. The consumption calls would still send their two bounds.
         return outcome(a.Customers.VMTelemetry->ListVirtualMachineAudits(nullptr, nullptr));
       },
       "GET", "/api/1/customers//cloudspaces//vms/0/audits"},
      {"audits: the four defaults",
       [](client::CloudAPI& a) {
         // WithDefaults stands first because it clears the identifiers; the setters after it put
         // them back. The four defaults are true, 25, 1 and 0.
         auto p = cu::NewListVirtualMachineAuditsParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7);
         return outcome(a.Customers.VMTelemetry->ListVirtualMachineAudits(p, nullptr));
       },
       "GET",
       (vm + "/audits?include_get_requests=true&limit=25&sort_direction=1&start_after=0").c_str()},
      {"audits: SetDefaults after the identifiers clears them",
       [](client::CloudAPI& a) {
         auto p = audits().WithUsername("ann");
         // This is the reverse order: the identifiers and the user name "ann" are gone, and the
         // request goes to machine 0 with only the defaults in its query.
         p.SetDefaults();
         return outcome(a.Customers.VMTelemetry->ListVirtualMachineAudits(p, nullptr));
       },
       "GET",
       "/api/1/customers//cloudspaces//vms/0/"
       "audits?include_get_requests=true&limit=25&sort_direction=1&start_after=0"},
      {"audits: false sent, empty texts not, times as plain decimals",
       [](client::CloudAPI& a) {
         // False is sent because it was set, while the three empty texts are dropped. Whole
         // seconds lose their decimal point: 1000.0 becomes 1000, and 0.5 stays 0.5.
         auto p = audits()
                      .WithIncludeGetRequests(false)
                      .WithPath("")
                      .WithSortBy("")
                      .WithUsername("")
                      .WithStartTime(0.5)
                      .WithEndTime(1000.0);
         return outcome(a.Customers.VMTelemetry->ListVirtualMachineAudits(p, nullptr));
       },
       "GET", (vm + "/audits?end_time=1000&include_get_requests=false&start_time=0.5").c_str()},
      {"audits: every filter",
       [](client::CloudAPI& a) {
         // The end time 1e21 is written out as a 1 with 21 zeros, not with an exponent. The limit
         // and the other defaults are missing since SetDefaults was never called.
         auto p = audits()
                      .WithPath("/vms")
                      .WithSortBy("timestamp")
                      .WithUsername("ann")
                      .WithStatusCode(404)
                      .WithEndTime(1e21);
         return outcome(a.Customers.VMTelemetry->ListVirtualMachineAudits(p, nullptr));
       },
       "GET",
       (vm + "/audits?end_time=1000000000000000000000&path=%2Fvms&sort_by=timestamp&status_code="
             "404&username=ann")
           .c_str()},
  });
}

TEST_F(AreaVMTelemetry, Answers) {
  // Messages name the route with its placeholders, not with the values of the call, so the null
  // records below do not affect the expected text.
  const std::string vm = "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}";
  // An empty body is a success whose machine is a null pointer, printed as <nil>. Callers have to
  // check it before reading the consumption.
  const AnswerCase consumption[] = {
      {"empty body", 200, "",
       "ok: [GET " + vm + "/consumption][200] getVirtualMachineConsumptionOK  &{VM:<nil>}"},
      {"an amount as text", 200, R"({"vm":{"consumption":{"mu":"1"}}})", "json: ..."},
      {"404", 404, "none", "unexpected response: 404 Not Found: none (status 404): {}"},
  };
  checkAnswers(consumption, [&] {
    return api().Customers.VMTelemetry->GetVirtualMachineConsumption(nullptr, nullptr);
  });

  answer(openapi_test::json(200, R"({"vm":{"vm_id":7,"consumption":{"mu":1.5,"ou":3}}})"));
  auto c = api().Customers.VMTelemetry->GetVirtualMachineConsumption(nullptr, nullptr);
  ASSERT_TRUE(c) << c.error().text();
  // Follows three pointers in a row, which works only because this answer contains both "vm" and
  // "consumption". An amount the answer lacks, such as Vgu, reads as 0.
  const auto& used = *(*c)->GetPayload()->VM->Consumption;
  EXPECT_EQ(used.Mu, 1.5);
  EXPECT_EQ(used.Vgu, 0.0);

  // A null entry in the list of points is accepted and kept, so code that walks the list must
  // expect null pointers. Timestamps are integers, and 0.5 is refused rather than rounded.
  const AnswerCase ts[] = {
      {"points with null entries", 200, R"({"vm":[null,{"timestamp":5,"data":{"wu":2}}]})",
       "ok: [GET " + vm +
           "/consumption/series][200] getVirtualMachineConsumptionSeriesOK  &{VM:[..."},
      {"a timestamp with a fraction", 200, R"({"vm":[{"timestamp":0.5}]})", "json: ..."},
  };
  checkAnswers(ts, [&] {
    return api().Customers.VMTelemetry->GetVirtualMachineConsumptionSeries(nullptr, nullptr);
  });

  // The series differ in number type: cpu takes 0.5, while memory and time are integers and fail
  // on 2.5 and 1.5. One wrong value in a nested list fails the entire answer.
  const AnswerCase st[] = {
      {"statistics", 200,
       R"({"time":[1,2],"series":{"cpu":[0.5,1],"memory":[3,4],"vdisk_iops":[{"disk_id":"d1","iops":[0.5]}]}})",
       "ok: [GET " + vm + "/statistics][200] getVirtualMachineStatsOK  &{Series:0x..."},
      {"memory with a fraction", 200, R"({"series":{"memory":[2.5]}})", "json: ..."},
      {"a disk id that is a number", 200, R"({"series":{"vdisk_latency":[{"disk_id":3}]}})",
       "json: ..."},
      {"time with a fraction", 200, R"({"time":[1.5]})", "json: ..."},
  };
  checkAnswers(
      st, [&] { return api().Customers.VMTelemetry->GetVirtualMachineStats(nullptr, nullptr); });

  // A 204 is an error here as well; the call does not turn it into an empty page.
  const AnswerCase au[] = {
      {"a page", 200,
       R"({"data":[{"status_code":200,"resource_type":"vm"}],"pagination":{"count":1}})",
       "ok: [GET " + vm + "/audits][200] listVirtualMachineAuditsOK  &{Data:[..."},
      {"204", 204, "", "unexpected response: 204 No Content:  (status 204): {}"},
  };
  checkAnswers(
      au, [&] { return api().Customers.VMTelemetry->ListVirtualMachineAudits(nullptr, nullptr); });
}

// Each row gives a name, a reader, the input, the expected verdict and the JSON written back; rows
// that fail to decode end after the verdict. Zero numbers and empty texts are dropped, so a
// timestamp of 0 turns a point into {}. Lists are always written, as null when absent and [] when
// empty. Nested objects disappear only when null: an empty consumption stays as {}. Keys follow a
// fixed order, not the order of the input. Small amounts keep an exponent, as 1e-7 shows, unlike
// the audit times in the query.
const ReadCase kTelemetryModels[] = {
    {"an amount of zero is left out", readAs<models::VMConsumptionModelVMConsumption>,
     R"({"vgu":0,"mu":0.25,"wu":2})", "ok", R"({"mu":0.25,"wu":2})"},
    {"series amounts, same rule", readAs<models::VMConsumptionTsModelVMData>,
     R"({"fsu":0,"vgu":1e-7})", "ok", R"({"vgu":1e-7})"},
    {"machine without name or id", readAs<models::VMConsumptionModelVM>,
     R"({"name":"","vm_id":0,"consumption":{}})", "ok", R"({"consumption":{}})"},
    {"no machine", readAs<models::VMConsumptionModel>, "{}", "ok", "{}"},
    {"series with null points", readAs<models::VMConsumptionTsModel>,
     R"({"vm":[null,{"timestamp":0},{"data":null}]})", "ok", R"({"vm":[null,{},{}]})"},
    {"series absent", readAs<models::VMConsumptionTsModel>, "{}", "ok", R"({"vm":null})"},
    {"one point", readAs<models::VMConsumptionTsModelVM>, R"({"timestamp":9,"data":{"nu":3}})",
     "ok", R"({"data":{"nu":3},"timestamp":9})"},
    {"statistics without series or time", readAs<models::VMStatsModel>, "{}", "ok",
     R"({"time":null})"},
    {"every series list written", readAs<models::VMStatsModelSeries>, R"({"cpu":[]})", "ok",
     R"({"cpu":[],"memory":null,"network":null,"vdisk_bandwidth":null,"vdisk_capacity":null,"vdisk_iops":null,)"
     R"("vdisk_latency":null,"vm_bandwidth":null,"vm_capacity":null,"vm_iops":null,"vm_latency":null})"},
    {"null entries in the model lists", readAs<models::VMStatsModelSeries>,
     R"({"network":[null,{"usage":null}],"vdisk_iops":[null]})", "ok",
     R"({"cpu":null,"memory":null,"network":[null,{}],"vdisk_bandwidth":null,"vdisk_capacity":null,"vdisk_iops":[null],)"
     R"("vdisk_latency":null,"vm_bandwidth":null,"vm_capacity":null,"vm_iops":null,"vm_latency":null})"},
    {"interface traffic", readAs<models::VMStatsModelSeriesNetwork>,
     R"({"nic_mac":"52:54:00:00:00:01","usage":{}})", "ok",
     R"({"nic_mac":"52:54:00:00:00:01","usage":{"in":null,"out":null}})"},
    {"usage lists", readAs<models::VMStatsModelSeriesNetworkUsage>, R"({"in":[0.5],"out":[]})",
     "ok", R"({"in":[0.5],"out":[]})"},
    {"bandwidth before the disk", readAs<models::VMStatsModelSeriesVdiskBandwidth>,
     R"({"disk_id":"d","bandwidth":[1]})", "ok", R"({"bandwidth":[1],"disk_id":"d"})"},
    {"capacity before the disk", readAs<models::VMStatsModelSeriesVdiskCapacity>,
     R"({"disk_id":""})", "ok", R"({"capacity":null})"},
    {"the disk before iops", readAs<models::VMStatsModelSeriesVdiskIops>,
     R"({"iops":[2],"disk_id":"d"})", "ok", R"({"disk_id":"d","iops":[2]})"},
    {"the disk before latency", readAs<models::VMStatsModelSeriesVdiskLatency>,
     R"({"latency":[0.001]})", "ok", R"({"latency":[0.001]})"},
    {"memory with a fraction", readAs<models::VMStatsModelSeries>, R"({"memory":[1.5]})",
     "decode: "},
    {"latency as text", readAs<models::VMStatsModelSeriesVdiskLatency>, R"({"latency":["1"]})",
     "decode: "},
};

// Runs as a plain TEST because reading and writing the models needs neither the client nor the
// test server.
TEST(AreaVMTelemetryModels, ReadValidateWrite) { checkReadCases(kTelemetryModels); }

}  // namespace
}  // namespace area_test::vm_telemetry_area
