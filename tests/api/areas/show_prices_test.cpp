// Price visibility: a required plain flag written on every request, the one-key state record
// read by both groups, and the generic success answer of the switch.
#include "billing_cases.h"
#include "swagger/generated/client/admin/get_drelm_customers_show_prices_parameters.h"
#include "swagger/generated/client/admin/get_drelm_customers_show_prices_responses.h"
#include "swagger/generated/client/admin/show_prices_service.h"
#include "swagger/generated/client/admin/update_drelm_customers_show_prices_parameters.h"
#include "swagger/generated/client/admin/update_drelm_customers_show_prices_responses.h"
#include "swagger/generated/client/customers/get_customer_show_prices_parameters.h"
#include "swagger/generated/client/customers/get_customer_show_prices_responses.h"
#include "swagger/generated/client/customers/show_prices_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_show_prices_show_prices_struct.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
namespace cu = client::customers;

using ShowPrices = AreaClientTest;

TEST_F(ShowPrices, Requests) {
  checkRequests({
      {"switch never set is written false",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.ShowPrices->UpdateDrelmCustomersShowPrices(
             ad::NewUpdateDrelmCustomersShowPricesParams(), nullptr));
       },
       "PUT", "/api/1/admin/show-prices?enabled=false"},
      {"switch on, X-Fields first",
       [](client::CloudAPI& api) {
         auto p =
             ad::NewUpdateDrelmCustomersShowPricesParams().WithEnabled(true).WithXFields("success");
         return outcome(api.Admin.ShowPrices->UpdateDrelmCustomersShowPrices(p, nullptr));
       },
       "PUT", "/api/1/admin/show-prices?enabled=true", "", 200, "success"},
      {"SetDefaults leaves the switch as set",
       [](client::CloudAPI& api) {
         auto p = ad::NewUpdateDrelmCustomersShowPricesParams().WithEnabled(true);
         p.SetDefaults();
         return outcome(api.Admin.ShowPrices->UpdateDrelmCustomersShowPrices(p, nullptr));
       },
       "PUT", "/api/1/admin/show-prices?enabled=true"},
      {"operator read",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.ShowPrices->GetDrelmCustomersShowPrices(nullptr, nullptr));
       },
       "GET", "/api/1/admin/show-prices"},
      {"customer read",
       [](client::CloudAPI& api) {
         return outcome(api.Customers.ShowPrices->GetCustomerShowPrices(
             cu::NewGetCustomerShowPricesParams().WithCustomerID("k1"), nullptr));
       },
       "GET", "/api/1/customers/k1/show-prices"},
  });
}

TEST_F(ShowPrices, Answers) {
  auto update = [](client::CloudAPI& api) {
    return successText(api.Admin.ShowPrices->UpdateDrelmCustomersShowPrices(nullptr, nullptr));
  };
  checkAnswers({
      {"switched", openapi_test::json(200, R"({"success":true})"), update, Outcome::Success,
       "[PUT /admin/show-prices][200] updateDrelmCustomersShowPricesOK  &{Success:true}"},
      {"204 is not a success", openapi_test::json(204, ""), update, Outcome::APIError,
       "unexpected response: 204 No Content:  (status 204): {}"},
  });

  for (const char* body : {"{}", ""}) {
    answer(openapi_test::Answer{200, "", {{"Content-Type", "application/json"}}, body});
    auto r = api().Customers.ShowPrices->GetCustomerShowPrices(
        cu::NewGetCustomerShowPricesParams().WithCustomerID("k1"), nullptr);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)->GetPayload()->Enabled, std::nullopt) << body;
    EXPECT_EQ(validation(*(*r)->GetPayload()),
              "validation failure list:\nenabled in body is required");
  }
  answer(openapi_test::json(200, R"({"enabled":false})"));
  auto off = api().Admin.ShowPrices->GetDrelmCustomersShowPrices(nullptr, nullptr);
  ASSERT_TRUE(off) << off.error().text();
  EXPECT_EQ((*off)->GetPayload()->Enabled, false);
  EXPECT_EQ(validation(*(*off)->GetPayload()), "ok");
  EXPECT_EQ(marshalled(models::TessmarStructsDrelmDataclassesShowPricesShowPricesStruct{}),
            R"({"enabled":null})");
}

}  // namespace
}  // namespace area_test::billing
