// Address arithmetic and list reconciliation of the machine resource, and the integer helpers
// every resource uses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drelm/cidr.h"
#include "drelm/ids.h"
#include "drelm/machine_helpers.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vm_external_nic_struct.h"
#include "swagger/generated/models/vm_info_model_network_interfaces.h"

namespace {

using drelm::api::models::ExternalNicStructs;
using drelm::api::models::TessmarStructsDrelmDataclassesVMExternalNicStruct;
using drelm::api::models::VMInfoModel;
using drelm::api::models::VMInfoModelNetworkInterfaces;

// Shared by the table tests that turn text into a value. An engaged out is the exact text expected
// on success. The rows that expect a failure without pinning its message leave error at its empty
// default, and their test does not compare it.
struct TextCase {
  const char* in;
  std::optional<std::string> out;  // none: an error
  const char* error = "";
};

TEST(FirstHostAddress, ByTheNetworksOwnPrefix) {
  const std::vector<TextCase> cases = {
      {"192.168.103.0/24", "192.168.103.1"},
      {"10.5.0.0/16", "10.5.0.1"},      // classful arithmetic would give 10.0.0.1
      {"172.20.4.0/24", "172.20.4.1"},  // and 172.20.0.1 here
      {"10.5.7.9/16", "10.5.0.1"},      // host bits set in the text
      {"100.64.0.0/10", "100.64.0.1"},
      {"192.168.1.0/30", "192.168.1.1"},
      {"0.0.0.0/0", "0.0.0.1"},
      {"240.1.2.0/24", "240.1.2.1"},        // no classful mask exists for it
      {"::ffff:10.1.0.0/112", "10.1.0.1"},  // an IPv4-mapped network is IPv4
      {"192.168.1.0/31", std::nullopt,
       "private network 192.168.1.0/31 has no address left for a default gateway"},
      {"192.168.1.7/32", std::nullopt,
       "private network 192.168.1.7/32 has no address left for a default gateway"},
      {"fd00:0:0::/64", std::nullopt, "non ipv4 address fd00::"},
      {"2001:db8:0:1:0:0:0:1/64", std::nullopt, "non ipv4 address 2001:db8:0:1::1"},
      {"10.5.0.0", std::nullopt, "invalid CIDR address: 10.5.0.0"},
      {"10.5.0.0/33", std::nullopt, "invalid CIDR address: 10.5.0.0/33"},
      {"10.5.0/16", std::nullopt, "invalid CIDR address: 10.5.0/16"},
      {"010.5.0.0/16", std::nullopt, "invalid CIDR address: 010.5.0.0/16"},
      {"", std::nullopt, "invalid CIDR address: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = drelm::firstHostAddress(c.in);
    if (c.out) {
      // Fatal, because the next line dereferences the result. The streamed error is evaluated only
      // when the assertion fails, so it is not read from a successful result.
      ASSERT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(*r, *c.out);
    } else {
      ASSERT_FALSE(r.has_value()) << *r;
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

// The prefix is dropped and the address printed in canonical form. In 1:0:0:2:0:0:0:3 the run of
// three zeros is longer than the run of two, so only the later one collapses, giving 1:0:0:2::3. A
// single zero group stays written out, and hex digits become lower case. A slash with no length
// after it is an error, not a bare address.
TEST(ParseAddressOrCIDR, FormatsAsUsual) {
  const std::vector<TextCase> cases = {
      {"10.0.0.5/24", "10.0.0.5"},
      {"10.0.0.5", "10.0.0.5"},
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"FD00:0:0:0:0:0:0:1/64", "fd00::1"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},
      {"10.0.0.256", std::nullopt},
      {"1:::2", std::nullopt},
      {"1::2::3", std::nullopt},
      {"1:2", std::nullopt},
      {"a.b.c.d/8", std::nullopt},
      {"10.0.0.1/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = drelm::parseAddressOrCIDR(c.in);
    if (c.out) {
      ASSERT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(drelm::formatIP(*r), *c.out);
    } else {
      EXPECT_FALSE(r.has_value());
    }
  }
}

std::shared_ptr<VMInfoModelNetworkInterfaces> iface(int64_t network, std::string ip) {
  auto i = std::make_shared<VMInfoModelNetworkInterfaces>();
  i->NetworkID = network;
  i->IPAddress = std::move(ip);
  return i;
}

// Takes an optional so that a row can build a NIC with no network at all, which must stay distinct
// from a NIC on network 0.
std::shared_ptr<TessmarStructsDrelmDataclassesVMExternalNicStruct> nic(
    std::optional<int64_t> network) {
  auto n = std::make_shared<TessmarStructsDrelmDataclassesVMExternalNicStruct>();
  n->NetworkID = network;
  return n;
}

TEST(PrivateAddress, FirstInterfaceOffTheExternalNetworks) {
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<VMInfoModelNetworkInterfaces>> interfaces;
    std::vector<std::shared_ptr<TessmarStructsDrelmDataclassesVMExternalNicStruct>> nics;
    std::string want;
  };
  // In the row whose NIC has no network, the interface sits on network 0 on purpose: reading the
  // absent value as 0 would count that interface as external and give an empty result.
  const std::vector<Case> cases = {
      {"external first",
       {iface(5, "185.1.1.1/24"), iface(100, "192.168.1.10/24")},
       {nic(5)},
       "192.168.1.10"},
      {"bare address stays", {iface(100, "192.168.1.10")}, {}, "192.168.1.10"},
      {"every interface external", {iface(5, "185.1.1.1/24")}, {nic(5)}, ""},
      {"no interfaces", {}, {nic(5)}, ""},
      {"a NIC without network matches nothing",
       {iface(0, "10.0.0.2/8")},
       {nic(std::nullopt)},
       "10.0.0.2"},
      {"null entries are skipped",
       {nullptr, iface(7, "10.0.0.3/8")},
       {nullptr, nic(5)},
       "10.0.0.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VMInfoModel vm;
    vm.NetworkInterfaces = c.interfaces;
    ExternalNicStructs nics;
    nics.Result = c.nics;
    EXPECT_EQ(drelm::privateAddress(vm, nics), c.want);
  }
  // The rows above assign both lists even when they are empty; here they stay as the models
  // construct them.
  EXPECT_EQ(drelm::privateAddress(VMInfoModel{}, ExternalNicStructs{}), "");  // absent lists
}

TEST(ReconcileExternalNetworks, DetachesExactlyTheSurplus) {
  using V = std::vector<int64_t>;
  using S = std::vector<std::string>;
  const std::vector<drelm::StoredInterface> held = {{100, "192.168.1.10"}, {5, "185.1.1.1/24"},
                                                    {7, "185.2.2.2/24"},   {7, "185.2.2.3"},
                                                    {7, "185.2.2.2"},      {9, ""}};
  struct Case {
    const char* name;
    V prior, planned;
    V attach;
    S detach;
  };
  const std::vector<Case> cases = {
      {"one more network", {5}, {5, 7}, {7}, {}},
      {"network left", {5, 7}, {7}, {}, {"185.1.1.1"}},
      {"three to one, two held", {7, 7, 7}, {7}, {}, {"185.2.2.3"}},
      {"two to none", {7, 7}, {}, {}, {"185.2.2.2", "185.2.2.3"}},
      {"same network twice more", {5}, {5, 5, 5}, {5, 5}, {}},
      {"no address held is never detached", {9}, {}, {}, {}},
      {"unchanged", {5, 7}, {7, 5}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = drelm::reconcileExternalNetworks(c.prior, c.planned, held);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->attach, c.attach);
    EXPECT_EQ(r->detach, c.detach);
  }
  // An empty held address is passed over, but one that cannot be parsed fails the whole call, with
  // the parser's own message.
  auto bad = drelm::reconcileExternalNetworks({5}, {}, {{5, "not-an-address"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "invalid CIDR address: not-an-address");
}

TEST(InterfacesKept, EachDetachTakesTheOneInterfaceHoldingItsAddress) {
  using P = std::vector<size_t>;
  const std::vector<drelm::StoredInterface> held = {
      {100, "192.168.1.10"}, {5, "185.1.1.1/24"}, {7, "185.2.2.2/24"}, {7, "185.2.2.3"}, {9, ""},
      {8, "185.2.2.2"}};
  struct Case {
    const char* name;
    std::vector<std::string> detach;
    std::optional<P> kept;
  };
  const std::vector<Case> cases = {
      {"nothing detached", {}, P{0, 1, 2, 3, 4, 5}},
      {"a prefixed address", {"185.1.1.1"}, P{0, 2, 3, 4, 5}},
      {"a bare address", {"185.2.2.3"}, P{0, 1, 2, 4, 5}},
      {"two", {"185.2.2.3", "185.1.1.1"}, P{0, 2, 4, 5}},
      {"an address two interfaces hold", {"185.2.2.2"}, std::nullopt},
      {"an address no interface holds", {"185.9.9.9"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The attached network adds no position: only interfaces already held are listed.
    EXPECT_EQ(drelm::interfacesKept(held, {.attach = {5}, .detach = c.detach}), c.kept);
  }
}

// Only decimal digits with an optional sign are accepted, so the 0x form and inner spaces are
// syntax errors. The largest 64-bit value passes, and one more is reported as out of range, a
// different message from bad syntax.
TEST(ParseResourceID, AsStrconvParseInt) {
  const std::vector<TextCase> cases = {
      {"42", "42"},
      {"-7", "-7"},
      {"+7", "7"},
      {"9223372036854775807", "9223372036854775807"},
      {"", std::nullopt, "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"4 2", std::nullopt, "strconv.ParseInt: parsing \"4 2\": invalid syntax"},
      {"0x10", std::nullopt, "strconv.ParseInt: parsing \"0x10\": invalid syntax"},
      {"-", std::nullopt, "strconv.ParseInt: parsing \"-\": invalid syntax"},
      {"9223372036854775808", std::nullopt,
       "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = drelm::parseResourceID(c.in);
    if (c.out) {
      ASSERT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(std::to_string(*r), *c.out);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

// The fraction is cut toward zero, so -2.9 gives -2 where rounding down would give -3. The lowest
// 64-bit integer is a power of two, exact as a double, and must be accepted.
TEST(TruncateToInt, RefusesWhatDoesNotFit) {
  EXPECT_EQ(*drelm::truncateToInt(95.7, "update_time"), 95);
  EXPECT_EQ(*drelm::truncateToInt(-2.9, "x"), -2);
  EXPECT_EQ(*drelm::truncateToInt(-9223372036854775808.0, "x"),
            std::numeric_limits<int64_t>::min());
  // The first value is 2^63, one above the largest integer. That largest integer itself rounds up
  // to 2^63 as a double, so a check that compares with "not greater than the maximum" would let it
  // through. NaN fails every ordered comparison and needs refusing too.
  for (double v : {9223372036854775808.0, -9300000000000000000.0, 1e300, std::nan(""),
                   std::numeric_limits<double>::infinity()}) {
    auto r = drelm::truncateToInt(v, "iops");
    ASSERT_FALSE(r.has_value()) << v;
    EXPECT_TRUE(r.error().text().starts_with("iops value ")) << r.error().text();
  }
  EXPECT_EQ(drelm::truncateToInt(1e300, "iops").error().text(),
            "iops value 1e+300 is outside the integer range");
}

}  // namespace
