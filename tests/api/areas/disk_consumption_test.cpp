// Consumption and audits of one disk: the period bounds always sent, an empty step left out,
// the units joined into one value, the audit defaults that only SetDefaults installs, plain
// decimals for the audit times, and the series records whose required amounts and sample
// time are written as null while absent.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/disk_consumption_service.h"
#include "swagger/generated/client/customers/get_disk_consumption_parameters.h"
#include "swagger/generated/client/customers/get_disk_consumption_responses.h"
#include "swagger/generated/client/customers/get_disk_consumption_series_parameters.h"
#include "swagger/generated/client/customers/get_disk_consumption_series_responses.h"
#include "swagger/generated/client/customers/list_disk_audits_parameters.h"
#include "swagger/generated/client/customers/list_disk_audits_responses.h"
#include "swagger/generated/models/disk_consumption_model.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_disk_consumption_data_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_disk_consumption_series_sample_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_consumption_disk_consumption_series_struct.h"

namespace area_test::disk_consumption_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaDiskConsumption = AreaClientTest;
using Series = models::TessmarStructsDrelmDataclassesConsumptionDiskConsumptionSeriesStruct;
using Sample = models::TessmarStructsDrelmDataclassesConsumptionDiskConsumptionSeriesSampleStruct;
using Amounts = models::TessmarStructsDrelmDataclassesConsumptionDiskConsumptionDataStruct;

// Matches the ids that series() and audits() put into their records: customer "c", location "l",
// disk 5. Change them together, or the expected paths no longer fit.
constexpr const char* kDisk = "/api/1/customers/c/locations/l/disks/5";

// Returned by value, so each case can extend its own copy. Step and units are left unset here,
// which gives the bare query "end=20&start=10" that the cases build on.
cu::GetDiskConsumptionSeriesParams series() {
  return cu::NewGetDiskConsumptionSeriesParams()
      .WithCustomerID("c")
      .WithLocation("l")
      .WithDiskID(5)
      .WithStart(10)
      .WithEnd(20);
}

// Holds the path values only. The audit defaults are not installed, so a case that starts from
// here sends just the filters it sets itself.
cu::ListDiskAuditsParams audits() {
  return cu::NewListDiskAuditsParams().WithCustomerID("c").WithLocation("l").WithDiskID(5);
}

TEST_F(AreaDiskConsumption, Requests) {
  // A std::string so that the cases can append to it. The c_str() pointers below belong to
  // temporaries that live until the expectRequests call ends; a table moved into a variable of its
  // own would have to keep the strings as well.
  const std::string d = kDisk;
  expectRequests({
      {"consumption: the bounds at 0 are still sent",
       [](client::CloudAPI& a) {
         // Start and end are never set, yet both appear as 0: they are required and have no unset
         // state that would leave them out. The query lists its keys in alphabetical order, so end
         // comes before start.
         auto p =
             cu::NewGetDiskConsumptionParams().WithCustomerID("c").WithLocation("l").WithDiskID(0);
         return outcome(a.Customers.DiskConsumption->GetDiskConsumption(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/l/disks/0/consumption?end=0&start=0"},
      {"consumption: negative bounds keep their sign, X-Fields goes as a header",
       [](client::CloudAPI& a) {
         // The mask "su" is expected in the last column, apart from the query, which holds nothing
         // but the two bounds.
         auto p = cu::NewGetDiskConsumptionParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithStart(-1)
                      .WithEnd(1700000000)
                      .WithXFields("su");
         return outcome(a.Customers.DiskConsumption->GetDiskConsumption(p, nullptr));
       },
       "GET", (d + "/consumption?end=1700000000&start=-1").c_str(), "", "su"},
      {"series: an empty step is left out, an absent unit list sends nothing",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.DiskConsumption->GetDiskConsumptionSeries(series(), nullptr));
       },
       "GET", (d + "/consumption/series?end=20&start=10").c_str()},
      {"series: two units travel as one value",
       [](client::CloudAPI& a) {
         // The list is joined with a comma before escaping, so "su" and "tu" become units=su%2Ctu
         // and not two separate units parameters.
         return outcome(a.Customers.DiskConsumption->GetDiskConsumptionSeries(
             series().WithStep("1h").WithUnits(std::vector<std::string>{"su", "tu"}), nullptr));
       },
       "GET", (d + "/consumption/series?end=20&start=10&step=1h&units=su%2Ctu").c_str()},
      {"series: an empty unit list sends nothing either",
       [](client::CloudAPI& a) {
         // A list that is present but empty gives the same query as no list at all. A bare
         // "units=" must not appear.
         return outcome(a.Customers.DiskConsumption->GetDiskConsumptionSeries(
             series().WithUnits(std::vector<std::string>{}), nullptr));
       },
       "GET", (d + "/consumption/series?end=20&start=10").c_str()},
      {"series: SetDefaults installs nothing and keeps what was set",
       [](client::CloudAPI& a) {
         // WithDefaults comes last and still loses nothing: the path, the bounds and step=1d all
         // survive. The audit record behaves differently, as its cases below show.
         return outcome(a.Customers.DiskConsumption->GetDiskConsumptionSeries(
             series().WithStep("1d").WithDefaults(), nullptr));
       },
       "GET", (d + "/consumption/series?end=20&start=10&step=1d").c_str()},
      {"audits without a record: no filter and no paging",
       [](client::CloudAPI& a) {
         // A null record leaves the text segments of the path empty, hence the double slashes, and
         // the disk id at 0. The audit defaults are not filled in on its behalf either.
         return outcome(a.Customers.DiskConsumption->ListDiskAudits(nullptr, nullptr));
       },
       "GET", "/api/1/customers//locations//disks/0/audits"},
      {"audits: the four defaults, then the path",
       [](client::CloudAPI& a) {
         // WithDefaults has to be the first setter here, because it replaces the whole record and
         // would wipe whatever was set before it.
         auto p = cu::NewListDiskAuditsParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5);
         return outcome(a.Customers.DiskConsumption->ListDiskAudits(p, nullptr));
       },
       "GET",
       (d + "/audits?include_get_requests=true&limit=25&sort_direction=1&start_after=0").c_str()},
      {"audits: SetDefaults after the path clears it",
       [](client::CloudAPI& a) {
         // The wrong order on purpose: audits() fills in "c", "l" and 5, then WithDefaults
         // discards them. The path ends up like that of a null record, but the four defaults are
         // in the query.
         return outcome(
             a.Customers.DiskConsumption->ListDiskAudits(audits().WithDefaults(), nullptr));
       },
       "GET",
       "/api/1/customers//locations//disks/0/"
       "audits?include_get_requests=true&limit=25&sort_direction=1&start_after=0"},
      {"audits: plain decimals, false and zero sent, empty texts left out",
       [](client::CloudAPI& a) {
         // 1000.0 is written as "1000" and 0.5 as "0.5". The flag and the status code distinguish
         // unset from false and 0, so both are sent, whereas an empty text counts as unset. Limit
         // and sort direction are missing because the defaults were never installed.
         auto p = audits()
                      .WithStartTime(0.5)
                      .WithEndTime(1000.0)
                      .WithIncludeGetRequests(false)
                      .WithStatusCode(0)
                      .WithPath("")
                      .WithSortBy("")
                      .WithUsername("");
         return outcome(a.Customers.DiskConsumption->ListDiskAudits(p, nullptr));
       },
       "GET",
       (d + "/audits?end_time=1000&include_get_requests=false&start_time=0.5&status_code=0")
           .c_str()},
      {"audits: texts sent escaped",
       [](client::CloudAPI& a) {
         // Query escaping turns each slash into %2F and the blank in "a b" into a plus sign, while
         // the minus sign of the sort direction stays as it is.
         auto p = audits()
                      .WithPath("/disks/5")
                      .WithSortBy("timestamp")
                      .WithUsername("a b")
                      .WithSortDirection(-1);
         return outcome(a.Customers.DiskConsumption->ListDiskAudits(p, nullptr));
       },
       "GET",
       (d + "/audits?path=%2Fdisks%2F5&sort_by=timestamp&sort_direction=-1&username=a+b").c_str()},
  });
}

TEST_F(AreaDiskConsumption, Answers) {
  // The texts show the path pattern with its placeholders, not the values of a call. That is why
  // the calls in this test can pass a null record.
  const std::string head = "[GET /customers/{customer_id}/locations/{location}/disks/{disk_id}";
  // An empty 200 body is no failure: it gives a payload whose amounts are all 0. A number sent as
  // text does fail, even though the status is 200.
  const AnswerCase consumption[] = {
      {"amounts", 200, R"({"fsu":0,"su":1.5,"tu":2})",
       "ok: " + head + "/consumption][200] getDiskConsumptionOK  &{Fsu:0 Su:1.5 Tu:2}"},
      {"empty body", 200, "",
       "ok: " + head + "/consumption][200] getDiskConsumptionOK  &{Fsu:0 Su:0 Tu:0}"},
      {"an amount as text", 200, R"({"su":"1"})", "json: ..."},
      {"404", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(consumption, [&] {
    return api().Customers.DiskConsumption->GetDiskConsumption(nullptr, nullptr);
  });

  // Amounts may have fractions but a sample's timestamp may not: 1.5 in a single nested sample
  // makes the whole answer fail to decode. The 400 has an empty body, which leaves two blanks in a
  // row after the colon.
  const AnswerCase seriesAnswers[] = {
      {"series", 200, R"({"consumption":[],"disk_id":5,"name":"d"})",
       "ok: " + head + "/consumption/series][200] getDiskConsumptionSeriesOK  &{Consumption:[..."},
      {"a timestamp with a fraction", 200, R"({"consumption":[{"timestamp":1.5}]})", "json: ..."},
      {"400", 400, "", "unexpected response: 400 Bad Request:  (status 400): {}"},
  };
  checkAnswers(seriesAnswers, [&] {
    return api().Customers.DiskConsumption->GetDiskConsumptionSeries(nullptr, nullptr);
  });

  const AnswerCase auditAnswers[] = {
      {"a page", 200, R"({"data":[],"pagination":{"count":0}})",
       "ok: " + head + "/audits][200] listDiskAuditsOK  &{Data:[..."},
      {"403", 403, "no", "unexpected response: 403 Forbidden: no (status 403): {}"},
  };
  checkAnswers(auditAnswers,
               [&] { return api().Customers.DiskConsumption->ListDiskAudits(nullptr, nullptr); });
}

// A plain TEST, as decoding and writing models needs no server. It has a suite name of its own
// because GoogleTest does not allow TEST and TEST_F to share one.
TEST(AreaDiskConsumptionModels, SeriesRecords) {
  // The failure text of one sample without a timestamp. The series cases put it into another
  // failureList, because a series reports a failing sample as one entry that contains the sample's
  // own list.
  const std::string sampleFailure = failureList({required("timestamp")});
  // The two amount types treat zero differently. DiskConsumptionModel leaves a 0 out, so {"su":0}
  // is written as {}, while the series type keeps 0 and writes null only for an absent amount. In
  // the list [null,{"data":{}},{}] the null is skipped, the second entry fails for its timestamp
  // and ends the check, so the third, which would fail too, adds nothing. Failures of other
  // fields, such as a missing name, are still collected after it.
  const ReadCase cases[] = {
      {"zero amounts are left out", readAs<models::DiskConsumptionModel>,
       R"({"fsu":0,"su":0,"tu":0})", "ok", "{}"},
      {"amounts with fractions", readAs<models::DiskConsumptionModel>, R"({"su":0.25})", "ok",
       R"({"su":0.25})"},
      {"amounts absent: written as null", readAs<Amounts>, "{}",
       failureList({required("su"), required("tu")}), R"({"su":null,"tu":null})"},
      {"amounts at zero are present", readAs<Amounts>, R"({"su":0,"tu":0})", "ok",
       R"({"su":0,"tu":0})"},
      {"a sample with nothing set: data written as an object of nulls", readAs<Sample>, "{}",
       sampleFailure, R"({"data":{"su":null,"tu":null},"timestamp":null})"},
      {"a sample's absent data is not checked", readAs<Sample>, R"({"timestamp":0})", "ok",
       R"({"data":{"su":null,"tu":null},"timestamp":0})"},
      {"a sample's data null", readAs<Sample>, R"({"data":null,"timestamp":3})", "ok"},
      {"series zero values pass", readAs<Series>, R"({"consumption":[],"disk_id":0,"name":""})",
       "ok", R"({"consumption":[],"disk_id":0,"name":""})"},
      {"series from an empty object: three required failures in key order", readAs<Series>, "{}",
       failureList({required("consumption"), required("disk_id"), required("name")}),
       R"({"consumption":null,"disk_id":null,"name":null})"},
      {"null consumption is absent", readAs<Series>,
       R"({"consumption":null,"disk_id":1,"name":"d"})", failureList({required("consumption")})},
      {"null skipped, first failing sample reported alone", readAs<Series>,
       R"({"consumption":[null,{"data":{}},{}],"disk_id":1,"name":"d"})",
       failureList({sampleFailure})},
      {"a failing sample and a missing name", readAs<Series>, R"({"consumption":[{}],"disk_id":1})",
       failureList({sampleFailure, required("name")})},
      {"a disk id as text", readAs<Series>, R"({"disk_id":"5"})", "decode: "},
  };
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::disk_consumption_area
