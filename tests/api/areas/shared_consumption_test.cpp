// Consumption series: required lists (null or missing fails, [] passes), the sample's counters
// embedded and never validated through it, and a failing sample or machine series reported whole.
#include <gtest/gtest.h>

#include <string>

#include "model_table.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_cloudspace_consumption_series_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_vm_consumption_data_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_vm_consumption_series_sample_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_vm_consumption_series_struct.h"

namespace area_test {
namespace {

namespace models = drelm::api::models;
using CloudspaceSeries =
    models::TessmarStructsDrelmDataclassesConsumptionCloudspaceConsumptionSeriesStruct;
using VMSeries = models::TessmarStructsDrelmDataclassesConsumptionVMConsumptionSeriesStruct;
using Sample = models::TessmarStructsDrelmDataclassesConsumptionVMConsumptionSeriesSampleStruct;
using Counters = models::TessmarStructsDrelmDataclassesConsumptionVMConsumptionDataStruct;

// Repeated once per nesting level. Both this text and the counters below must be defined before
// the table, which joins them during its own initialisation.
const std::string kList = "validation failure list:\n";
// What a sample writes under "data" when none was sent. The counters are embedded by value, so
// {"timestamp":3} comes back with all nine keys as null and still passes, although the counters
// validated alone would fail on each of them.
const std::string kNullCounters =
    R"({"fsu":null,"mu":null,"nu":null,"piu":null,"su":null,"tu":null,"vcu":null,"vgu":null,"wu":null})";

// Lists keep their order and their nulls: samples at 3, 1 and null are written back unsorted, and
// the nulls are skipped by validation. The "failing machine" row yields two nested lists, one for
// the sample without a timestamp and one for the first machine, which lacks vm_id. The empty
// second machine is not mentioned, because each list stops at its first failing element. Zero
// counts as present, so eight counters at 0 leave vgu as the only failure. Fractions in vm_id or
// timestamp fail while decoding, before any required check.
const ReadCase kConsumptionCases[] = {
    {"empty lists pass", readAs<CloudspaceSeries>,
     R"({"cloudspace_id":"cs1","consumption":[],"name":"n","vms":[]})", "ok",
     R"({"cloudspace_id":"cs1","consumption":[],"name":"n","vms":[]})"},
    {"machines missing", readAs<CloudspaceSeries>,
     R"({"cloudspace_id":"cs1","consumption":[],"name":"n"})", kList + "vms in body is required",
     R"({"cloudspace_id":"cs1","consumption":[],"name":"n","vms":null})"},
    {"machines null", readAs<CloudspaceSeries>,
     R"({"cloudspace_id":"cs1","consumption":[],"name":"n","vms":null})",
     kList + "vms in body is required"},
    {"built empty: four entries", readAs<CloudspaceSeries>, "{}",
     kList + "cloudspace_id in body is required\nconsumption in body is required\nname in body is "
             "required\n"
             "vms in body is required",
     R"({"cloudspace_id":null,"consumption":null,"name":null,"vms":null})"},
    {"order of samples and machines kept", readAs<CloudspaceSeries>,
     R"({"cloudspace_id":"cs1","name":"n","consumption":[{"timestamp":3},{"timestamp":1},null],)"
     R"("vms":[{"vm_id":9,"name":"b","consumption":[]},null,{"vm_id":2,"name":"a","consumption":[{"timestamp":5}]}]})",
     "ok",
     R"({"cloudspace_id":"cs1","consumption":[{"data":)" + kNullCounters +
         R"(,"timestamp":3},{"data":)" + kNullCounters +
         R"(,"timestamp":1},null],"name":"n","vms":[{"consumption":[],"name":"b","vm_id":9},null,)" +
         R"({"consumption":[{"data":)" + kNullCounters +
         R"(,"timestamp":5}],"name":"a","vm_id":2}]})"},
    {"failing machine reported whole", readAs<CloudspaceSeries>,
     R"({"cloudspace_id":"cs1","consumption":[{}],"name":"n","vms":[{"name":"a","consumption":[]},{}]})",
     kList + kList + "timestamp in body is required\n" + kList + "vm_id in body is required"},

    {"first failing sample alone", readAs<VMSeries>,
     R"({"vm_id":1,"name":"a","consumption":[{"data":{}},{"data":{}}]})",
     kList + kList + "timestamp in body is required"},
    {"machine series built empty", readAs<VMSeries>, "{}",
     kList +
         "consumption in body is required\nname in body is required\nvm_id in body is required"},
    {"machine id with a fraction", readAs<VMSeries>, R"({"vm_id":1.5})", "decode: "},

    {"sample at time 0 with empty counters", readAs<Sample>, R"({"timestamp":0,"data":{}})", "ok",
     R"({"data":)" + kNullCounters + R"(,"timestamp":0})"},
    {"sample time with a fraction", readAs<Sample>, R"({"timestamp":0.5})", "decode: "},
    {"counters without vgu", readAs<Counters>,
     R"({"fsu":0,"mu":0,"nu":0,"piu":0,"su":0,"tu":0,"vcu":0,"wu":0})",
     kList + "vgu in body is required",
     R"({"fsu":0,"mu":0,"nu":0,"piu":0,"su":0,"tu":0,"vcu":0,"vgu":null,"wu":0})"},
    {"counters built empty: nine entries", readAs<Counters>, "{}",
     kList + "fsu in body is required\nmu in body is required\nnu in body is required\npiu in body "
             "is required\n"
             "su in body is required\ntu in body is required\nvcu in body is required\nvgu in body "
             "is required\n"
             "wu in body is required"},
};

// One table serves four types, since each row carries its own reader. A row with no written JSON
// states only the verdict, so add that column when the output matters too.
TEST(SharedConsumptionModels, ReadValidateWrite) { checkReadCases(kConsumptionCases); }

}  // namespace
}  // namespace area_test
