// Price lists: the four list records (the currency code list on three of them), the location
// and licence items, and the operations that read, replace and remove them.
#include "billing_cases.h"
#include "swagger/generated/client/admin/delete_drelm_to_customer_prices_parameters.h"
#include "swagger/generated/client/admin/delete_drelm_to_customer_prices_responses.h"
#include "swagger/generated/client/admin/get_drelm_buying_prices_parameters.h"
#include "swagger/generated/client/admin/get_drelm_buying_prices_responses.h"
#include "swagger/generated/client/admin/get_drelm_to_customer_prices_parameters.h"
#include "swagger/generated/client/admin/get_drelm_to_customer_prices_responses.h"
#include "swagger/generated/client/admin/get_drelm_to_customer_standard_prices_parameters.h"
#include "swagger/generated/client/admin/get_drelm_to_customer_standard_prices_responses.h"
#include "swagger/generated/client/admin/price_lists_service.h"
#include "swagger/generated/client/admin/set_drelm_to_customer_prices_parameters.h"
#include "swagger/generated/client/admin/set_drelm_to_customer_prices_responses.h"
#include "swagger/generated/client/admin/set_drelm_to_customer_standard_prices_parameters.h"
#include "swagger/generated/client/admin/set_drelm_to_customer_standard_prices_responses.h"
#include "swagger/generated/client/customers/get_customer_pricing_parameters.h"
#include "swagger/generated/client/customers/get_customer_pricing_responses.h"
#include "swagger/generated/client/customers/price_lists_service.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_drelm_standard_selling_prices_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_flagged_pricing_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_microsoft_license_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_pricing_with_licenses_active_flag_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_pricing_with_licenses_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_tovin_pricing_struct.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
namespace cu = client::customers;
using Flagged = models::TessmarStructsDataclassesPricingFlaggedPricingStruct;
using ActiveFlag = models::TessmarStructsDataclassesPricingPricingWithLicensesActiveFlagStruct;
using Standard = models::TessmarStructsDataclassesPricingDRELMStandardSellingPricesStruct;
using Written = models::TessmarStructsDataclassesPricingPricingWithLicensesStruct;
using Location = models::TessmarStructsDataclassesPricingTovinPricingStruct;
using License = models::TessmarStructsDataclassesPricingMicrosoftLicenseStruct;

using PriceLists = AreaClientTest;

TEST_F(PriceLists, Requests) {
  // After method and target come the expected body, the status and the X-Fields value. A read that
  // checks the header must therefore spell out an empty body and a 200 to reach the last column.
  checkRequests({
      {"buying prices",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.PriceLists->GetDrelmBuyingPrices(nullptr, nullptr));
       },
       "GET", "/api/1/admin/buying-prices"},
      {"standard prices with an empty X-Fields",
       [](client::CloudAPI& api) {
         // A mask set to the empty string differs from one never set: the row expects the header
         // to be there with an empty value.
         auto p = ad::NewGetDrelmToCustomerStandardPricesParams().WithXFields("");
         return outcome(api.Admin.PriceLists->GetDrelmToCustomerStandardPrices(p, nullptr));
       },
       "GET", "/api/1/admin/prices", "", 200, ""},
      {"replace the standard list: an unlisted currency goes out unchanged",
       [](client::CloudAPI& api) {
         auto body = std::make_shared<Written>();
         // Lower-case "eur" is not in the currency list, as the validation test below shows. It
         // still goes out unchanged, because sending does not run validation.
         body->Currency = "eur";
         auto loc = std::make_shared<Location>();
         loc->Location = "l1";
         // Only one of the ten unit prices is set. The other nine are written as null, so the
         // receiver sees them as unset and not as zero.
         loc->Resources.Piu = 0.25;
         body->Locations = {{loc}};
         // The vector is set but empty, which writes []. Left unset, the field would be written as
         // null, as the marshalling check at the end of the file shows.
         body->MicrosoftSoftwareLicenses = std::vector<std::shared_ptr<License>>{};
         auto p = ad::NewSetDrelmToCustomerStandardPricesParams().WithPayload(body);
         return outcome(api.Admin.PriceLists->SetDrelmToCustomerStandardPrices(p, nullptr));
       },
       "PUT", "/api/1/admin/prices",
       "{\"currency\":\"eur\",\"locations\":[{\"location\":\"l1\",\"resources\":{\"fsu\":null,"
       "\"mu\":null,\"nu\":null,"
       "\"ou\":null,\"piu\":0.25,\"su\":null,\"tu\":null,\"vcu\":null,\"vgu\":null,\"wu\":null}}],"
       "\"microsoft_software_licenses\":[]}\n"},
      {"one customer's prices",
       [](client::CloudAPI& api) {
         // Reading, replacing and removing one customer's prices share the path /admin/prices/
         // followed by the customer ID; only the method tells them apart.
         auto p = ad::NewGetDrelmToCustomerPricesParams().WithCustomerID("k1");
         return outcome(api.Admin.PriceLists->GetDrelmToCustomerPrices(p, nullptr));
       },
       "GET", "/api/1/admin/prices/k1"},
      {"replace one customer's prices without a body",
       [](client::CloudAPI& api) {
         // No payload is given, so the row lists no body; the PUT is sent nonetheless.
         auto p = ad::NewSetDrelmToCustomerPricesParams().WithCustomerID("k1");
         return outcome(api.Admin.PriceLists->SetDrelmToCustomerPrices(p, nullptr));
       },
       "PUT", "/api/1/admin/prices/k1"},
      {"remove one customer's prices",
       [](client::CloudAPI& api) {
         // The slash in the customer ID is escaped, so "k/1" stays one path segment, k%2F1.
         // Unescaped, it would address a different path.
         auto p = ad::NewDeleteDrelmToCustomerPricesParams().WithCustomerID("k/1");
         return outcome(api.Admin.PriceLists->DeleteDrelmToCustomerPrices(p, nullptr));
       },
       "DELETE", "/api/1/admin/prices/k%2F1"},
      {"a customer's own prices",
       [](client::CloudAPI& api) {
         // In the customers group the ID comes before "prices", while in the admin group it comes
         // after it.
         auto p = cu::NewGetCustomerPricingParams().WithCustomerID("k1").WithXFields("currency");
         return outcome(api.Customers.PriceLists->GetCustomerPricing(p, nullptr));
       },
       "GET", "/api/1/customers/k1/prices", "", 200, "currency"},
  });
}

TEST_F(PriceLists, Answers) {
  // The customer ID set here does not show in the expected text, which names the path with its
  // {customer_id} placeholder.
  auto del = [](client::CloudAPI& api) {
    auto p = ad::NewDeleteDrelmToCustomerPricesParams().WithCustomerID("k1");
    return successText(api.Admin.PriceLists->DeleteDrelmToCustomerPrices(p, nullptr));
  };
  auto standard = [](client::CloudAPI& api) {
    return successText(api.Admin.PriceLists->GetDrelmToCustomerStandardPrices(nullptr, nullptr));
  };
  // Removing accepts only 200 and does not decode its body, so unreadable text passes, while a 204
  // is an API error, the reverse of removing a payment configuration. Reading does decode: an
  // array where the resources object belongs is a Failure in spite of the 200.
  checkAnswers({
      {"remove 200, body unread", unreadable(200), del, Outcome::Success,
       "[DELETE /admin/prices/{customer_id}][200] deleteDrelmToCustomerPricesOK "},
      {"remove 204", openapi_test::json(204, ""), del, Outcome::APIError,
       "unexpected response: 204 No Content:  (status 204): {}"},
      {"standard 404", unreadable(404), standard, Outcome::APIError,
       apiErrorText("404 Not Found", "no json <here>")},
      {"standard with a list where the block is",
       openapi_test::json(200, R"({"locations":[{"resources":[]}]})"), standard, Outcome::Failure,
       ""},
  });

  // Returned as received: an unlisted currency and no flag.
  answer(openapi_test::json(
      200, R"({"currency":"XXX","locations":[],"microsoft_software_licenses":[]})"));
  auto r = api().Admin.PriceLists->GetDrelmToCustomerPrices(
      ad::NewGetDrelmToCustomerPricesParams().WithCustomerID("k1"), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Decoding does not compare the currency with the list, so the caller gets exactly what the
  // server sent and has to run validation to notice.
  EXPECT_EQ((*r)->GetPayload()->Currency, "XXX");
  // A missing flag stays without a value instead of becoming false, which is how validation can
  // report it as required.
  EXPECT_EQ((*r)->GetPayload()->IsStandardPricing, std::nullopt);
  // Both failures are gathered in one list, the currency first. The two empty lists in the answer
  // count as present and add nothing.
  EXPECT_EQ(validation(*(*r)->GetPayload()),
            std::string("validation failure list:\ncurrency in body should be one of ") +
                kCurrencyList + "\nis_standard_pricing in body is required");
}

// The empty hint and the price of 0 are deliberate edge values: required fields need only be
// present, so this licence passes.
constexpr const char* kLicense =
    R"({"license_hint":"","license_type":"SPLA","price":0,"vendor_part_number":"P1"})";
// The false flag and the empty resources object also pass: false counts as present, and the
// missing unit prices inside the block are not reported through the location.
constexpr const char* kActiveLocation = R"({"is_active":false,"location":"l1","resources":{}})";

// Only models are decoded and checked here, so the test does without the client fixture and its
// server.
TEST(PriceListModels, Validation) {
  const std::string notListed = "currency in body should be one of " + std::string(kCurrencyList);
  struct {
    const char* name;
    std::string json;
    // The three read records differ in two rules. Flagged demands is_standard_pricing and checks
    // the currency against the list, ActiveFlag checks the list but does not demand the flag, and
    // Standard requires a currency without checking the list. An empty currency therefore fails
    // the first two and passes the third.
    std::string flagged, activeFlag, standard;  // the validation of each read record
  } cases[] = {
      {"complete",
       std::string(R"({"currency":"BYN","is_standard_pricing":false,"locations":[)") +
           kActiveLocation + R"(],"microsoft_software_licenses":[null,)" + kLicense + "]}",
       "ok", "ok", "ok"},
      {"empty currency: list check in three, passes in the standard list",
       R"({"currency":"","is_standard_pricing":true,"locations":[],"microsoft_software_licenses":[]})",
       "validation failure list:\n" + notListed, "validation failure list:\n" + notListed, "ok"},
      {"nothing set", "{}",
       "validation failure list:\ncurrency in body is required\nis_standard_pricing in body is "
       "required\n"
       "locations in body is required\nmicrosoft_software_licenses in body is required",
       "validation failure list:\ncurrency in body is required\nlocations in body is required\n"
       "microsoft_software_licenses in body is required",
       "validation failure list:\ncurrency in body is required\nlocations in body is required\n"
       "microsoft_software_licenses in body is required"},
      {"first of two bad locations, a licence without price",
       R"({"currency":"EUR","is_standard_pricing":true,"locations":[{"is_active":true},{"location":"l2"},{}],)"
       R"("microsoft_software_licenses":[{"license_hint":"h","license_type":"t","vendor_part_number":"v"}]})",
       "validation failure list:\nvalidation failure list:\nlocation in body is required\n"
       "validation failure list:\nprice in body is required",
       "validation failure list:\nvalidation failure list:\nlocation in body is required\n"
       "validation failure list:\nprice in body is required",
       "validation failure list:\nvalidation failure list:\nlocation in body is required\n"
       "validation failure list:\nprice in body is required"},
  };
  // In the last row the first location lacks its name and ends the check of that list, so the
  // empty third one adds nothing. The licences are checked all the same and report their missing
  // price. Each list thus stops at its own first failure, while the record gathers the failures of
  // both. The null licence in the first row is skipped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same text is decoded into all three types. A key that a type does not demand causes no
    // failure there, which allows one input per row.
    EXPECT_EQ(validation(decoded<Flagged>(c.json)), c.flagged);
    EXPECT_EQ(validation(decoded<ActiveFlag>(c.json)), c.activeFlag);
    EXPECT_EQ(validation(decoded<Standard>(c.json)), c.standard);
  }

  // The written form: items without active flag, unit prices never checked by their holder.
  EXPECT_EQ(
      validation(decoded<Written>(
          R"({"currency":"EUR","locations":[{"location":"l1","resources":{}}],"microsoft_software_licenses":[]})")),
      "ok");
  // Three rules fail at once: the comparison with the list is case-sensitive, so "eur" fails where
  // "EUR" passes above; the empty location lacks its name; and null for the licences counts as
  // missing, while an empty list would pass.
  EXPECT_EQ(validation(decoded<Written>(
                R"({"currency":"eur","locations":[{}],"microsoft_software_licenses":null})")),
            "validation failure list:\n" + notListed +
                "\nvalidation failure list:\nlocation in body is "
                "required\nmicrosoft_software_licenses in body is required");
  // All three fields are written as null when unset, so none of the keys disappears from the body.
  EXPECT_EQ(marshalled(Written{}),
            R"({"currency":null,"locations":null,"microsoft_software_licenses":null})");
  // Here "piu" is missing from the block while the nine other units are null. It is the one unit
  // price left out when unset; in the request above it appears because it was given a value.
  EXPECT_EQ(
      marshalled(Location{}),
      R"({"location":null,"resources":{"fsu":null,"mu":null,"nu":null,"ou":null,"su":null,"tu":null,)"
      R"("vcu":null,"vgu":null,"wu":null}})");
}

}  // namespace
}  // namespace area_test::billing
