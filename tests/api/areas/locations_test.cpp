// The service-wide location list and a customer's locations: requests without X-Fields or
// body, an integer path segment, the typed 403 and 404 answers, and the currency list.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/customers/add_customer_location_parameters.h"
#include "swagger/generated/client/customers/add_customer_location_responses.h"
#include "swagger/generated/client/customers/get_customer_location_capacity_parameters.h"
#include "swagger/generated/client/customers/get_customer_location_capacity_responses.h"
#include "swagger/generated/client/customers/get_customer_location_datacenter_parameters.h"
#include "swagger/generated/client/customers/get_customer_location_datacenter_responses.h"
#include "swagger/generated/client/customers/get_customer_location_parameters.h"
#include "swagger/generated/client/customers/get_customer_location_pricing_parameters.h"
#include "swagger/generated/client/customers/get_customer_location_pricing_responses.h"
#include "swagger/generated/client/customers/get_customer_location_responses.h"
#include "swagger/generated/client/customers/get_external_network_addresses_parameters.h"
#include "swagger/generated/client/customers/get_external_network_addresses_responses.h"
#include "swagger/generated/client/customers/list_roles_on_location_parameters.h"
#include "swagger/generated/client/customers/list_roles_on_location_responses.h"
#include "swagger/generated/client/customers/locations_service.h"
#include "swagger/generated/client/customers/remove_customer_location_parameters.h"
#include "swagger/generated/client/customers/remove_customer_location_responses.h"
#include "swagger/generated/client/locations/get_location_datacenter_parameters.h"
#include "swagger/generated/client/locations/get_location_datacenter_responses.h"
#include "swagger/generated/client/locations/list_locations_parameters.h"
#include "swagger/generated/client/locations/list_locations_responses.h"
#include "swagger/generated/client/locations/locations_service.h"
#include "swagger/generated/models/capacity_model.h"
#include "swagger/generated/models/datacenter.h"
#include "swagger/generated/models/location_simple.h"
#include "swagger/generated/models/locations_model.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_adding_customer_location_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_tovin_pricing_with_currency_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_location_customer_location_info_struct.h"

namespace area_test::locations_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;
namespace lo = client::locations;

// The two writers that never carry X-Fields have no member for it.
template <class P>
constexpr bool kHasXFields = requires(P p) {
  // Because P is a template parameter, a record without the member makes this false and does not
  // break the build.
  p.XFields;
};
static_assert(!kHasXFields<cu::AddCustomerLocationParams>);
static_assert(!kHasXFields<cu::RemoveCustomerLocationParams>);
// The counter-check: if the member were renamed everywhere, the two negative assertions would
// still hold, but this one would fail.
static_assert(kHasXFields<cu::GetCustomerLocationParams>);

using AreaLocations = AreaClientTest;

TEST_F(AreaLocations, Requests) {
  expectRequests({
      {"service-wide list with X-Fields",
       [](client::CloudAPI& a) {
         // The last two columns are the expected body and the expected X-Fields value. "name"
         // stands in its own column, and the target has no query, so the value does not travel in
         // the address.
         return outcome(a.Locations.Locations->ListLocations(
             lo::NewListLocationsParams().WithXFields("name"), nullptr));
       },
       "GET", "/api/1/locations", "", "name"},
      {"datacenter of a name holding a slash",
       [](client::CloudAPI& a) {
         // The slash inside the name becomes %2F and the name stays one segment; left unescaped,
         // it would change the path.
         return outcome(a.Locations.Locations->GetLocationDatacenter(
             lo::NewGetLocationDatacenterParams().WithLocation("eu/west"), nullptr));
       },
       "GET", "/api/1/locations/eu%2Fwest/datacenter"},
      {"datacenter of an empty name",
       [](client::CloudAPI& a) {
         // An unset location is not refused before sending. It leaves an empty segment, which is
         // why the target has two slashes in a row.
         return outcome(a.Locations.Locations->GetLocationDatacenter(
             lo::NewGetLocationDatacenterParams(), nullptr));
       },
       "GET", "/api/1/locations//datacenter"},
      {"add without a body",
       [](client::CloudAPI& a) {
         // Without a payload the row has no body column, in contrast to the next row, where even a
         // nearly empty record writes a full price block.
         return outcome(a.Customers.Locations->AddCustomerLocation(
             cu::NewAddCustomerLocationParams().WithCustomerID("c1"), nullptr));
       },
       "POST", "/api/1/customers/c1/locations"},
      {"add with only the location: no currency, the price block with its required nulls",
       [](client::CloudAPI& a) {
         // Two kinds of unset field meet here. The currency is optional and empty, so its key is
         // dropped; the nine prices are required and unset, so each is written as null. In the
         // expected text the final newline is a separate ordinary literal, because \n inside a raw
         // string would be two characters.
         auto body = std::make_shared<
             models::TessmarStructsDataclassesPricingAddingCustomerLocationStruct>();
         body->Location = "loc1";
         return outcome(a.Customers.Locations->AddCustomerLocation(
             cu::NewAddCustomerLocationParams().WithCustomerID("c1").WithPayload(body), nullptr));
       },
       "POST", "/api/1/customers/c1/locations",
       R"({"location":"loc1","resources":{"fsu":null,"mu":null,"nu":null,"ou":null,"su":null,"tu":null,)"
       R"("vcu":null,"vgu":null,"wu":null}})"
       "\n"},
      {"remove",
       [](client::CloudAPI& a) {
         // Customer and location both go into the path; removal sends neither a query nor a body.
         return outcome(a.Customers.Locations->RemoveCustomerLocation(
             cu::NewRemoveCustomerLocationParams().WithCustomerID("c1").WithLocation("loc1"),
             nullptr));
       },
       "DELETE", "/api/1/customers/c1/locations/loc1"},
      {"external network addresses",
       [](client::CloudAPI& a) {
         // The network identifier is an integer in the record and is written into the path in
         // decimal, here as 42.
         return outcome(a.Customers.Locations->GetExternalNetworkAddresses(
             cu::NewGetExternalNetworkAddressesParams()
                 .WithCustomerID("c1")
                 .WithLocation("loc1")
                 .WithExternalNetworkID(42),
             nullptr));
       },
       "GET", "/api/1/customers/c1/locations/loc1/external-networks/42/ip-addresses"},
      {"external network addresses without a record",
       [](client::CloudAPI& a) {
         // A null record acts like one with nothing set: the two texts become empty segments and
         // the identifier becomes 0.
         return outcome(a.Customers.Locations->GetExternalNetworkAddresses(nullptr, nullptr));
       },
       "GET", "/api/1/customers//locations//external-networks/0/ip-addresses"},
  });
}

TEST_F(AreaLocations, Answers) {
  // Makes a fresh record for each call. Its values do not appear in the expected texts, which show
  // the path pattern with {customer_id} and {location} instead of "c1" and "loc1".
  auto loc = [] {
    return cu::NewRemoveCustomerLocationParams().WithCustomerID("c1").WithLocation("loc1");
  };
  const std::string remove = "[DELETE /customers/{customer_id}/locations/{location}]";
  // Removal covers three kinds of result: a success whose text ends after the operation name, two
  // typed errors, and the general API error for a status without a type.
  expectStatuses({{200, Outcome::Success, remove + "[200] removeCustomerLocationOK "},
                  {403, Outcome::Typed, remove + "[403] removeCustomerLocationForbidden ",
                   typedAs<cu::RemoveCustomerLocationForbidden>},
                  {404, Outcome::Typed, remove + "[404] removeCustomerLocationNotFound ",
                   typedAs<cu::RemoveCustomerLocationNotFound>},
                  {500, Outcome::APIError, apiErrorText("500 Internal Server Error", 500)}},
                 [&] { return api().Customers.Locations->RemoveCustomerLocation(loc(), nullptr); });

  // Adding has no typed errors, so the same 403 and 404 that are typed for removal arrive as API
  // errors.
  expectStatuses({{200, Outcome::Success,
                   "[POST /customers/{customer_id}/locations][200] addCustomerLocationOK "},
                  {403, Outcome::APIError, apiErrorText("403 Forbidden", 403)},
                  {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] { return api().Customers.Locations->AddCustomerLocation(nullptr, nullptr); });

  // The bracket stays open because four reads share this text and each adds its own ending:
  // nothing, /capacity, /datacenter or /prices.
  const std::string base = "[GET /customers/{customer_id}/locations/{location}";
  expectStatuses({{403, Outcome::Typed, base + "][403] getCustomerLocationForbidden ",
                   typedAs<cu::GetCustomerLocationForbidden>},
                  {404, Outcome::Typed, base + "][404] getCustomerLocationNotFound ",
                   typedAs<cu::GetCustomerLocationNotFound>}},
                 [&] { return api().Customers.Locations->GetCustomerLocation(nullptr, nullptr); });
  // Each read has its own pair of error types, so typedAs also catches an answer handled by the
  // reader of a neighbouring endpoint.
  expectStatuses(
      {{403, Outcome::Typed, base + "/capacity][403] getCustomerLocationCapacityForbidden ",
        typedAs<cu::GetCustomerLocationCapacityForbidden>},
       {404, Outcome::Typed, base + "/capacity][404] getCustomerLocationCapacityNotFound ",
        typedAs<cu::GetCustomerLocationCapacityNotFound>}},
      [&] { return api().Customers.Locations->GetCustomerLocationCapacity(nullptr, nullptr); });
  expectStatuses(
      {{403, Outcome::Typed, base + "/datacenter][403] getCustomerLocationDatacenterForbidden ",
        typedAs<cu::GetCustomerLocationDatacenterForbidden>},
       {404, Outcome::Typed, base + "/datacenter][404] getCustomerLocationDatacenterNotFound ",
        typedAs<cu::GetCustomerLocationDatacenterNotFound>}},
      [&] { return api().Customers.Locations->GetCustomerLocationDatacenter(nullptr, nullptr); });
  // The path ends in /prices while the operation is named getCustomerLocationPricing; the expected
  // text needs both spellings.
  expectStatuses(
      {{403, Outcome::Typed, base + "/prices][403] getCustomerLocationPricingForbidden ",
        typedAs<cu::GetCustomerLocationPricingForbidden>},
       {404, Outcome::Typed, base + "/prices][404] getCustomerLocationPricingNotFound ",
        typedAs<cu::GetCustomerLocationPricingNotFound>}},
      [&] { return api().Customers.Locations->GetCustomerLocationPricing(nullptr, nullptr); });

  // Only 200 is documented for these: a 404 stays the API error.
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    // This is the service-wide datacenter read. The read of the same name for a customer's
    // location has a typed 404, as checked above.
    return api().Locations.Locations->GetLocationDatacenter(nullptr, nullptr);
  });
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] { return api().Customers.Locations->ListRolesOnLocation(nullptr, nullptr); });
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    return api().Customers.Locations->GetExternalNetworkAddresses(nullptr, nullptr);
  });
}

TEST_F(AreaLocations, PayloadsAndTheirTexts) {
  // Coordinates are whatever the platform sends, numbers kept digit for digit.
  answer(openapi_test::json(200,
                            R"({"name":"Ams","created_at":1700000000.5,)"
                            R"("coordinates":{"lat":52.370000000000000001,"tags":[1,"x",null]}})"));
  // The latitude has more digits than a double can hold. It would come back as 52.37 if it went
  // through one, so the comparison below shows that the coordinates keep the number's original
  // text.
  auto dc = api().Customers.Locations->GetCustomerLocationDatacenter(nullptr, nullptr);
  ASSERT_TRUE(dc) << dc.error().text();
  const auto& d = *(*dc)->GetPayload();
  // Exact comparison works here because a value ending in .5 at this size is represented exactly
  // by a double.
  EXPECT_EQ(d.CreatedAt, 1700000000.5);
  // Keys are written in alphabetical order, although the answer began with "name". Fields missing
  // from the answer, such as the address and the city, are left out and not written as null.
  EXPECT_EQ(
      marshalled(d),
      R"({"coordinates":{"lat":52.370000000000000001,"tags":[1,"x",null]},"created_at":1700000000.5,"name":"Ams"})");
  // Only the start of the text is compared. It ends at Coordinates:, so the way free-form
  // coordinates are printed is not fixed by this test.
  EXPECT_EQ(
      (*dc)->Error().rfind("[GET /customers/{customer_id}/locations/{location}/datacenter][200] "
                           "getCustomerLocationDatacenterOK  &{Address: City: Code: Coordinates:",
                           0),
      0u)
      << (*dc)->Error();

  answer(openapi_test::json(200, R"({"location":"loc1","storage_only":false})"));
  auto info = api().Customers.Locations->GetCustomerLocation(nullptr, nullptr);
  ASSERT_TRUE(info) << info.error().text();
  // An unset StorageOnly would not equal false, so this also shows that the key was read from the
  // answer.
  EXPECT_EQ((*info)->GetPayload()->StorageOnly, false);
  // False counts as a value, so the required key is satisfied.
  EXPECT_EQ(validation(*(*info)->GetPayload()), "ok");

  // A string where an integer belongs fails the call.
  answer(openapi_test::json(200, R"({"cu":"4"})"));
  EXPECT_FALSE(api().Customers.Locations->GetCustomerLocationCapacity(nullptr, nullptr));
}

TEST(AreaLocationModels, CurrencyOfANewLocation) {
  using Add = models::TessmarStructsDataclassesPricingAddingCustomerLocationStruct;
  // The list exactly as the failure message prints it. The pieces are joined by the compiler, so
  // each piece except the last must end in a space; without it, two codes would run together and
  // the comparison would fail.
  const std::string all =
      "[AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BOV BRL BSD "
      "BTN BWP BYR BYN BZD "
      "CAD CDF CHE CHF CHW CLF CLP CNY COP COU CRC CUC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR "
      "FJD FKP GBP GEL GHS "
      "GIP GMD GNF GTQ GYD HKD HNL HRK HTG HUF IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR KMF "
      "KPW KRW KWD KYD KZT "
      "LAK LBP LKR LRD LSL LTL LVL LYD MAD MDL MGA MKD MMK MNT MOP MRO MUR MVR MWK MXN MXV MYR MZN "
      "NAD NGN NIO NOK NPR "
      "NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD SCR SDG SEK SGD SHP SLL SOS "
      "SRD SSP STD SVC SYP "
      "SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD USN USS UYI UYU UZS VEF VND VUV WST XAF "
      "XAG XAU XBA XBB XBC "
      "XBD XCD XDR XFU XOF XPD XPF XPT XSU XTS XUA YER ZAR ZMW ZWL]";
  // The whole list is part of the message, so adding or removing a code in the model also means
  // changing it here.
  const std::string wrong = "currency in body should be one of " + all;
  struct Case {
    const char* currency;
    bool passes;
  };
  // Membership in the list decides, and case matters: "EUR" passes and "eur" does not. An empty
  // text passes because it counts as no currency given. The last four codes are well formed but
  // not in the list, so they fail as well.
  for (auto [currency, passes] :
       {Case{"EUR", true}, Case{"", true}, Case{"BYR", true}, Case{"LTL", true}, Case{"XFU", true},
        Case{"ZWL", true}, Case{"eur", false}, Case{"MRU", false}, Case{"STN", false},
        Case{"VES", false}, Case{"XXX", false}}) {
    SCOPED_TRACE(currency);
    // A new record in each round, so that nothing is carried over from the previous code.
    Add m;
    // The location is required. Setting it leaves the currency as the only thing that can fail.
    m.Location = "loc1";
    m.Currency = currency;
    EXPECT_EQ(validation(m), passes ? "ok" : failureList({wrong}));
  }
  // Both failures, in key order; the price block is never looked into.
  Add m;
  // This record has no location, unlike those in the loop, so the wrong currency and the missing
  // key are reported together: "currency" first, then "location".
  m.Currency = "eur";
  EXPECT_EQ(validation(m), failureList({wrong, required("location")}));

  // The price answer takes any currency text.
  auto priced = decoded<models::TessmarStructsDataclassesPricingTovinPricingWithCurrencyStruct>(
      R"({"currency":"eur","location":"loc1","resources":{}})");
  // The lower-case "eur" that was refused above passes here, and the empty price block is not
  // reported either.
  EXPECT_EQ(validation(priced), "ok");
  // In this record the currency is required, so leaving it out fails, whereas a new location may
  // be added without one.
  auto unpriced =
      decoded<models::TessmarStructsDataclassesPricingTovinPricingWithCurrencyStruct>(R"({})");
  EXPECT_EQ(validation(unpriced), failureList({required("currency"), required("location")}));
}

TEST(AreaLocationModels, ListsRequiredKeysAndOmission) {
  // The empty name passes because it is present, and the null element is skipped. The element with
  // only "is_freemium" is therefore the first to fail, and the empty one after it is not reported.
  auto list =
      decoded<models::LocationsModel>(R"({"result":[{"name":""},null,{"is_freemium":true},{}]})");
  // The first element without a name is the one reported, as its own list.
  EXPECT_EQ(validation(list), failureList({failureList({required("name")})}));
  // A null list passes validation, which matches the next check: a record with nothing set writes
  // its list as null.
  EXPECT_EQ(validation(decoded<models::LocationsModel>(R"({"result":null})")), "ok");
  EXPECT_EQ(marshalled(models::LocationsModel{}), R"({"result":null})");

  // A missing flag is reported even though a false one is accepted, so the sender has to state it.
  EXPECT_EQ(
      validation(decoded<models::TessmarStructsDrelmDataclassesLocationCustomerLocationInfoStruct>(
          R"({"location":"loc1"})")),
      failureList({required("storage_only")}));
  // Required keys are written even when unset, as null, so the gap stays visible in the output.
  EXPECT_EQ(marshalled(models::TessmarStructsDrelmDataclassesLocationCustomerLocationInfoStruct{}),
            R"({"location":null,"storage_only":null})");
  // The capacity record does the opposite: zeros are dropped on writing. A capacity of 0 that was
  // received cannot be told from a missing one once the record is written again.
  EXPECT_EQ(marshalled(decoded<models::CapacityModel>(R"({"cu":0,"vcu":0})")), "{}");
}

}  // namespace
}  // namespace area_test::locations_area
