// Software licence lists: the operator's unpaged counts in their own key order, and a
// customer's paged machine licences with the paging defaults.
#include "billing_cases.h"
#include "swagger/generated/client/admin/get_drelm_software_licenses_parameters.h"
#include "swagger/generated/client/admin/get_drelm_software_licenses_responses.h"
#include "swagger/generated/client/admin/software_license_lists_service.h"
#include "swagger/generated/client/customers/get_customer_software_licenses_parameters.h"
#include "swagger/generated/client/customers/get_customer_software_licenses_responses.h"
#include "swagger/generated/client/customers/software_license_lists_service.h"
#include "swagger/generated/models/drelm_software_licenses.h"
#include "swagger/generated/models/drelm_software_licenses_software_license.h"
#include "swagger/generated/models/vm_software_licenses.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
namespace cu = client::customers;

using SoftwareLicenses = AreaClientTest;

TEST_F(SoftwareLicenses, Requests) {
  checkRequests({
      {"operator's list without a record",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.SoftwareLicenseLists->GetDRELMSoftwareLicenses(nullptr, nullptr));
       },
       "GET", "/api/1/admin/licenses"},
      {"customer's list after SetDefaults: customer gone, empty segment",
       [](client::CloudAPI& api) {
         auto p = cu::NewGetCustomerSoftwareLicensesParams()
                      .WithCustomerID("k1")
                      .WithSearch("win")
                      .WithXFields("data");
         p.SetDefaults();
         return outcome(
             api.Customers.SoftwareLicenseLists->GetCustomerSoftwareLicenses(p, nullptr));
       },
       "GET", "/api/1/customers//licenses?limit=25&sort_direction=1&start_after=0"},
      {"customer's list: empty texts stay out, zeros and negatives go",
       [](client::CloudAPI& api) {
         auto p = cu::NewGetCustomerSoftwareLicensesParams()
                      .WithCustomerID("k1")
                      .WithSearch("")
                      .WithSortBy("")
                      .WithLimit(0)
                      .WithSortDirection(-1)
                      .WithStartAfter(0);
         return outcome(
             api.Customers.SoftwareLicenseLists->GetCustomerSoftwareLicenses(p, nullptr));
       },
       "GET", "/api/1/customers/k1/licenses?limit=0&sort_direction=-1&start_after=0"},
      {"customer's list searched and sorted",
       [](client::CloudAPI& api) {
         auto p = cu::NewGetCustomerSoftwareLicensesParams()
                      .WithCustomerID("k1")
                      .WithSearch("SQL Server")
                      .WithSortBy("vm_name");
         return outcome(
             api.Customers.SoftwareLicenseLists->GetCustomerSoftwareLicenses(p, nullptr));
       },
       "GET", "/api/1/customers/k1/licenses?search=SQL+Server&sort_by=vm_name"},
  });
}

TEST_F(SoftwareLicenses, Answers) {
  answer(openapi_test::json(
      200, R"({"drelm_id":"op1","licenses":[{"count":0,"part_number":"P-1"},null]})"));
  auto r = api().Admin.SoftwareLicenseLists->GetDRELMSoftwareLicenses(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  const auto& list = *(*r)->GetPayload();
  // The list key comes first, and a zero count is left out.
  EXPECT_EQ(marshalled(list), R"({"licenses":[{"part_number":"P-1"},null],"drelm_id":"op1"})");
  EXPECT_EQ(validation(list), "ok");

  answer(openapi_test::json(200, R"({"licenses":null})"));
  auto empty = api().Admin.SoftwareLicenseLists->GetDRELMSoftwareLicenses(nullptr, nullptr);
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(marshalled(*(*empty)->GetPayload()), R"({"licenses":null})");
  EXPECT_EQ((*empty)->Error().rfind(
                "[GET /admin/licenses][200] getDRELMSoftwareLicensesOK  &{Licenses:", 0),
            0u);

  answer(openapi_test::json(
      200, R"({"data":[{"vm_id":4,"software_label":"windows"}],"pagination":{"count":1}})"));
  auto page = api().Customers.SoftwareLicenseLists->GetCustomerSoftwareLicenses(
      cu::NewGetCustomerSoftwareLicensesParams().WithCustomerID("k1"), nullptr);
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_EQ(marshalled(*(*page)->GetPayload()),
            R"({"data":[{"software_label":"windows","vm_id":4}],"pagination":{"count":1}})");
}

}  // namespace
}  // namespace area_test::billing
