// Operating-system lists: the names answer with its list of types, and the types answer that
// is never read.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/get_os_names_parameters.h"
#include "swagger/generated/client/customers/get_os_names_responses.h"
#include "swagger/generated/client/customers/get_os_types_parameters.h"
#include "swagger/generated/client/customers/get_os_types_responses.h"
#include "swagger/generated/client/customers/os_lists_service.h"
#include "swagger/generated/models/os_names_map.h"
#include "swagger/generated/models/os_type_name.h"

namespace area_test::os_lists_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaOSLists = AreaClientTest;

TEST_F(AreaOSLists, Requests) {
  expectRequests({
      {"names: no customer, no location",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.OsLists->GetOSNames(nullptr, nullptr));
       },
       "GET", "/api/1/customers/vm-images/os-names"},
      {"names with X-Fields",
       [](client::CloudAPI& a) {
         // Applying the defaults after the mask is deliberate: the mask survives. This does not
         // hold for operations whose defaults replace the record, such as the buffer size update.
         return outcome(a.Customers.OsLists->GetOSNames(
             cu::NewGetOSNamesParams().WithXFields("result").WithDefaults(), nullptr));
       },
       "GET", "/api/1/customers/vm-images/os-names", "", "result"},
      {"types: nothing but the path",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.OsLists->GetOSTypes(cu::NewGetOSTypesParams(), nullptr));
       },
       "GET", "/api/1/customers/vm-images/os-types"},
  });
}

TEST_F(AreaOSLists, Answers) {
  // The success text ends right after the operation name and one space, with no payload printed,
  // because the content of this answer is not decoded.
  expectStatuses({{200, Outcome::Success, "[GET /customers/vm-images/os-types][200] getOSTypesOK "},
                  {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] { return api().Customers.OsLists->GetOSTypes(nullptr, nullptr); });
  // The two spaces at the end belong to the text and separate the operation name from the payload.
  const std::string head = "[GET /customers/vm-images/os-names][200] getOSNamesOK  ";
  // Expected texts ending in "..." leave the rest open: list elements print as addresses that
  // differ between runs, and decoder messages are not pinned down. A wrong JSON type fails the
  // whole answer, whether it is the outer list or a name list inside an element.
  const AnswerCase names[] = {
      {"empty body", 200, "", "ok: " + head + "&{Result:[]}"},
      {"types", 200, R"({"result":[{"os_type":"Linux","os_names":["Debian 12"]},null]})",
       "ok: " + head + "&{Result:[0x..."},
      {"a name list that is text", 200, R"({"result":[{"os_names":"Debian"}]})", "json: ..."},
      {"a map instead of the list", 200, R"({"result":{"Linux":["Debian"]}})", "json: ..."},
      {"500", 500, "", "unexpected response: 500 Internal Server Error:  (status 500): {}"},
  };
  checkAnswers(names, [&] { return api().Customers.OsLists->GetOSNames(nullptr, nullptr); });
}

// Each row reads the JSON, validates it and writes it back. The two lists are always written, null
// when absent and [] when empty, while an empty os_type is dropped. Null elements keep their
// place, and names keep their order ("2022" before "2019") although the object's keys come out
// alphabetically.
TEST(AreaOSListsModels, ListsWrittenWhenAbsent) {
  const ReadCase cases[] = {
      {"no result", readAs<models::OSNamesMap>, "{}", "ok", R"({"result":null})"},
      {"a null result", readAs<models::OSNamesMap>, R"({"result":null})", "ok",
       R"({"result":null})"},
      {"a null element stays, a type without its name", readAs<models::OSNamesMap>,
       R"({"result":[null,{}]})", "ok", R"({"result":[null,{"os_names":null}]})"},
      {"an empty name list", readAs<models::OSTypeName>, R"({"os_names":[],"os_type":""})", "ok",
       R"({"os_names":[]})"},
      {"names in order", readAs<models::OSTypeName>,
       R"({"os_type":"Windows","os_names":["2022","2019"]})", "ok",
       R"({"os_names":["2022","2019"],"os_type":"Windows"})"},
  };
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::os_lists_area
