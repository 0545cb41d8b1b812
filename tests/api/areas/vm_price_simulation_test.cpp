// The price of a planned machine: five required plain values that are always sent, "iops"
// whose default reaches the record only through SetDefaults, an optional text and integer, the
// typed 403 and 404 with their re-cased names, and the price answer with its embedded block.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/customers/get_vm_price_simulation_parameters.h"
#include "swagger/generated/client/customers/get_vm_price_simulation_responses.h"
#include "swagger/generated/client/customers/vm_price_simulation_service.h"
#include "swagger/generated/models/unit_prices.h"
#include "swagger/generated/models/vm_price.h"

namespace area_test::vm_price_simulation_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaVMPriceSimulation = AreaClientTest;

// Checks what a price simulation sends and how its answer is read. The request rows build a
// parameter record, and simulate() adds the path and makes the call, so the rows differ only in
// their query and X-Fields value. A separate test without a client pins down what SetDefaults
// overwrites, which explains why the path has to be filled in after it. The last two tests cover
// the way back: error types by status, decoding of the price, and the JSON the models write.
constexpr const char* kPath = "/api/1/customers/c1/locations/loc1/vm-price-simulation";

// The record is taken by value, so the identifiers go into a local copy. They are set last because
// a caller may have used WithDefaults, which empties both; setting them earlier would lose them.
Result<void> simulate(client::CloudAPI& a, cu::GetVMPriceSimulationParams p) {
  p.SetCustomerID("c1");
  p.SetLocation("loc1");
  return outcome(a.Customers.VMPriceSimulation->GetVMPriceSimulation(p, nullptr));
}

TEST_F(AreaVMPriceSimulation, Requests) {
  const std::string path = kPath;
  // The c_str() pointers point into temporary strings that live until this whole statement ends,
  // which covers the call. Moving the rows into a named table would leave those pointers dangling.
  expectRequests({
      {"defaults, then the path",
       [](client::CloudAPI& a) {
         // Compared with the next row, the defaults add disk_type=DATA and physical_storage=0 and
         // raise iops from 0 to 2000. The other values are the same zeros either way.
         return simulate(a, cu::NewGetVMPriceSimulationParams().WithDefaults());
       },
       "GET",
       (path + "?disk_type=DATA&disksize=0&iops=2000&is_windows_vm=false&memory=0&physical_storage="
               "0&vcpus=0")
           .c_str()},
      {"without defaults",
       [](client::CloudAPI& a) { return simulate(a, cu::NewGetVMPriceSimulationParams()); }, "GET",
       (path + "?disksize=0&iops=0&is_windows_vm=false&memory=0&vcpus=0").c_str()},
      {"empty disk type, physical storage 0",
       [](client::CloudAPI& a) {
         // Optional text and optional integer follow different rules: the empty disk type is
         // dropped, while the physical storage is sent as 0 because it was set.
         return simulate(
             a, cu::NewGetVMPriceSimulationParams().WithDiskType("").WithPhysicalStorage(0));
       },
       "GET",
       (path + "?disksize=0&iops=0&is_windows_vm=false&memory=0&physical_storage=0&vcpus=0")
           .c_str()},
      {"a Windows machine; no range is checked",
       [](client::CloudAPI& a) {
         // The -1 for vcpus goes out as it stands. Physical storage was never set and is absent,
         // and the keys come in alphabetical order, whatever the order of the setters.
         return simulate(a, cu::NewGetVMPriceSimulationParams()
                                .WithVcpus(-1)
                                .WithMemory(4096)
                                .WithDisksize(50)
                                .WithIops(500)
                                .WithIsWindowsVM(true)
                                .WithDiskType("BOOT")
                                .WithXFields("price"));
       },
       "GET",
       (path + "?disk_type=BOOT&disksize=50&iops=500&is_windows_vm=true&memory=4096&vcpus=-1")
           .c_str(),
       "", "price"},
      {"no record at all",
       [](client::CloudAPI& a) {
         // A null record acts like an empty one: both path segments are empty, yet the five
         // required values still go out as zeros.
         return outcome(a.Customers.VMPriceSimulation->GetVMPriceSimulation(nullptr, nullptr));
       },
       "GET",
       "/api/1/customers//locations//"
       "vm-price-simulation?disksize=0&iops=0&is_windows_vm=false&memory=0&vcpus=0"},
  });
}

TEST(AreaVMPriceSimulationDefaults, ReplaceTheSizesAndThePath) {
  auto p = cu::NewGetVMPriceSimulationParams()
               .WithCustomerID("c1")
               .WithLocation("loc1")
               .WithVcpus(4)
               .WithMemory(8192)
               .WithDisksize(100)
               .WithIops(9)
               .WithIsWindowsVM(true)
               .WithXFields("x")
               .WithTimeout(std::chrono::seconds(7));
  // SetDefaults resets the record rather than filling gaps: 4 vcpus become 0, iops 9 becomes 2000,
  // and the X-Fields value is removed. Setters called before it are lost, so it belongs first in a
  // chain.
  p.SetDefaults();
  EXPECT_EQ(p.CustomerID, "");
  EXPECT_EQ(p.Location, "");
  EXPECT_EQ(p.Vcpus, 0);
  EXPECT_EQ(p.Memory, 0);
  EXPECT_EQ(p.Disksize, 0);
  EXPECT_FALSE(p.IsWindowsVM);
  EXPECT_EQ(p.XFields, std::nullopt);
  EXPECT_EQ(p.Iops, 2000);
  EXPECT_EQ(p.DiskType, "DATA");
  EXPECT_EQ(p.PhysicalStorage, 0);
  // The timeout is the one value set above that survives the reset.
  EXPECT_EQ(p.timeout, std::chrono::seconds(7));
}

TEST_F(AreaVMPriceSimulation, Answers) {
  const std::string head =
      "[GET /customers/{customer_id}/locations/{location}/vm-price-simulation]";
  expectStatuses(
      {{403, Outcome::Typed, head + "[403] getVmPriceSimulationForbidden ",
        typedAs<cu::GetVMPriceSimulationForbidden>},
       {404, Outcome::Typed, head + "[404] getVmPriceSimulationNotFound ",
        typedAs<cu::GetVMPriceSimulationNotFound>},
       {500, Outcome::APIError, apiErrorText("500 Internal Server Error", 500)}},
      [&] { return api().Customers.VMPriceSimulation->GetVMPriceSimulation(nullptr, nullptr); });

  // Extra keys are ignored; the unit prices the answer lacks read as 0.
  answer(openapi_test::json(
      200, R"({"currency":"EUR","price":12.5,"unit_prices":{"vcu":2.25},"extra":[1]})"));
  auto r = api().Customers.VMPriceSimulation->GetVMPriceSimulation(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The reference points into the payload held by r, so r has to outlive it.
  const auto& price = *(*r)->GetPayload();
  EXPECT_EQ(price.UnitPrices.Vcu, 2.25);
  EXPECT_EQ(price.UnitPrices.Mu, 0);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The text after "UnitPrices:" is left unchecked.
  EXPECT_EQ((*r)->Error().rfind(
                head + "[200] getVmPriceSimulationOK  &{Currency:EUR Price:12.5 UnitPrices:", 0),
            0u)
      << (*r)->Error();

  // A number written as text is not converted, so the call fails despite its status 200.
  answer(openapi_test::json(200, R"({"price":"12.5"})"));
  EXPECT_FALSE(api().Customers.VMPriceSimulation->GetVMPriceSimulation(nullptr, nullptr));
}

TEST(AreaVMPriceSimulationModels, TheBlockIsAlwaysWritten) {
  // Currency, price and the amounts disappear when empty or zero, but the unit_prices block stays
  // as an empty object.
  EXPECT_EQ(marshalled(models::VMPrice{}), R"({"unit_prices":{}})");
  models::VMPrice p;
  p.UnitPrices.Vcu = 1.5;
  EXPECT_EQ(marshalled(p), R"({"unit_prices":{"vcu":1.5}})");
  EXPECT_EQ(marshalled(models::UnitPrices{}), "{}");
}

}  // namespace
}  // namespace area_test::vm_price_simulation_area
