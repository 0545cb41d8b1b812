// The client's root: every group's Client behind its area services, and one transport for all.
// It reaches every group's whole Client, so it alone rebuilds whenever any operation changes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sdk/openapi/runtime.h"
#include "sdk/openapi/transport.h"
#include "swagger/generated/client/api_client.h"

namespace api = drelm::api::client;
namespace cu = drelm::api::client::customers;

namespace {

// Each area service of a group is the group's one Client seen through that area's interface: the
// same object, the same transport after SetTransport. A moved group takes the area pointers along.
TEST(ClientRoot, AreaServicesAreTheGroupsClient) {
  auto a = api::New(sdk::openapi::newRuntime("h", "/b", {"https"}));
  void* customers = dynamic_cast<void*>(a.Customers.get());
  ASSERT_NE(customers, nullptr);
  for (void* area :
       {dynamic_cast<void*>(a.Customers.Machines), dynamic_cast<void*>(a.Customers.Cloudspaces),
        dynamic_cast<void*>(a.Customers.Portforwards), dynamic_cast<void*>(a.Customers.Buckets)})
    EXPECT_EQ(area, customers);
  EXPECT_EQ(dynamic_cast<void*>(a.Alpha.DNS), dynamic_cast<void*>(a.Alpha.get()));

  auto other = sdk::openapi::newRuntime("h2", "/b", {"https"});
  a.SetTransport(other);
  EXPECT_EQ(dynamic_cast<cu::MachinesClient&>(*a.Customers.Machines).transport, other);
  EXPECT_EQ(dynamic_cast<cu::DisksClient&>(*a.Customers.Disks).transport, other);

  cu::Group moved = std::move(a.Customers);
  EXPECT_EQ(a.Customers, nullptr);
  EXPECT_EQ(a.Customers.Machines, nullptr);
  EXPECT_EQ(dynamic_cast<void*>(moved.Machines), customers);
  a.Customers = std::move(moved);
  EXPECT_EQ(dynamic_cast<void*>(a.Customers.Machines), customers);
  EXPECT_EQ(moved.Machines, nullptr);

  cu::Group empty(nullptr);
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.Cloudspaces, nullptr);
}

TEST(ClientRoot, SharedTransportAndSetTransport) {
  auto a = api::NewHTTPClientWithConfig(nullptr, std::nullopt);
  auto* rt = dynamic_cast<sdk::openapi::Runtime*>(a.Transport.get());
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->host(), api::DefaultHost);
  EXPECT_EQ(rt->basePath(), "/api/1");
  EXPECT_EQ(rt->schemes(), std::vector<std::string>{"https"});
  auto clients = [](api::CloudAPI& x) {
    return std::vector<sdk::openapi::ClientTransport*>{
        dynamic_cast<drelm::api::client::admin::Client&>(*x.Admin).transport.get(),
        dynamic_cast<drelm::api::client::alpha::Client&>(*x.Alpha).transport.get(),
        dynamic_cast<drelm::api::client::customers::Client&>(*x.Customers).transport.get(),
        dynamic_cast<drelm::api::client::locations::Client&>(*x.Locations).transport.get(),
        dynamic_cast<drelm::api::client::logs::Client&>(*x.Logs).transport.get(),
        dynamic_cast<drelm::api::client::me::Client&>(*x.Me).transport.get(),
        dynamic_cast<drelm::api::client::utilities::Client&>(*x.Utilities).transport.get()};
  };
  for (auto* t : clients(a)) EXPECT_EQ(t, rt);
  EXPECT_EQ(dynamic_cast<cu::Client&>(*a.Customers).formats, &sdk::openapi::defaultFormats());

  auto other = sdk::openapi::newRuntime("h", "/b", {"https"});
  a.SetTransport(other);
  EXPECT_EQ(a.Transport, other);
  for (auto* t : clients(a)) EXPECT_EQ(t, other.get());
}

}  // namespace
