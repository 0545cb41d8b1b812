// Routes of a cloudspace: destination and gateway as free text in the query, metric and table
// sent whenever set (0 included), no metric on removal, and the table a number in the requests
// but text in the listing.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/add_cloudspace_network_route_parameters.h"
#include "swagger/generated/client/customers/add_cloudspace_network_route_responses.h"
#include "swagger/generated/client/customers/cloudspace_routes_service.h"
#include "swagger/generated/client/customers/list_cloudspace_network_routes_parameters.h"
#include "swagger/generated/client/customers/list_cloudspace_network_routes_responses.h"
#include "swagger/generated/client/customers/remove_cloudspace_network_route_parameters.h"
#include "swagger/generated/client/customers/remove_cloudspace_network_route_responses.h"
#include "swagger/generated/models/cloudspace_routes_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_cloudspace_routes_cloudspace_routes_struct.h"

namespace area_test::cloudspace_routes_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaCloudspaceRoutes = AreaClientTest;

// The ids match those set by add() and removal(). It serves as the whole expected path where no
// query is sent.
constexpr const char* kPath = "/api/1/customers/c/cloudspaces/s/routes";

// Starting point with both ids and both addresses but no metric or table. It returns by value, so
// a case can chain further setters, or overwrite a value, without touching other cases.
cu::AddCloudspaceNetworkRouteParams add() {
  return cu::NewAddCloudspaceNetworkRouteParams()
      .WithCustomerID("c")
      .WithCloudspaceID("s")
      .WithDestination("10.20.0.0/16")
      .WithGateway("10.0.0.254");
}

// Has the same values as add() but is a separate parameter type, so a change to the shared
// addresses has to be made in both, and in the expected queries.
cu::RemoveCloudspaceNetworkRouteParams removal() {
  return cu::NewRemoveCloudspaceNetworkRouteParams()
      .WithCustomerID("c")
      .WithCloudspaceID("s")
      .WithDestination("10.20.0.0/16")
      .WithGateway("10.0.0.254");
}

TEST_F(AreaCloudspaceRoutes, Requests) {
  expectRequests({
      {"list",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewListCloudspaceNetworkRoutesParams().WithCustomerID("c").WithCloudspaceID("s");
         return outcome(a.Customers.CloudspaceRoutes->ListCloudspaceNetworkRoutes(p, nullptr));
       },
       "GET", kPath},
      {"add without metric or table: the two addresses only, the slash escaped",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.CloudspaceRoutes->AddCloudspaceNetworkRoute(add(), nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/routes?destination=10.20.0.0%2F16&gateway=10.0.0.254"},
      {"add with table 0 and a metric",
       [](client::CloudAPI& a) {
         // Table 0 has to be sent, as unset and zero are different things here. The query is
         // ordered by name, so metric comes before table although the setters run the other way
         // round.
         return outcome(a.Customers.CloudspaceRoutes->AddCloudspaceNetworkRoute(
             add().WithTable(0).WithMetric(100), nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/"
       "routes?destination=10.20.0.0%2F16&gateway=10.0.0.254&metric=100&table=0"},
      {"add with empty addresses: left out, the request still goes",
       [](client::CloudAPI& a) {
         // The later setters replace the addresses from add(). An empty text drops its parameter,
         // unlike a number of 0, and nothing on the client side refuses the request for lacking an
         // address.
         return outcome(a.Customers.CloudspaceRoutes->AddCloudspaceNetworkRoute(
             add().WithDestination("").WithGateway(""), nullptr));
       },
       "POST", kPath},
      {"remove without table",
       [](client::CloudAPI& a) {
         return outcome(
             a.Customers.CloudspaceRoutes->RemoveCloudspaceNetworkRoute(removal(), nullptr));
       },
       "DELETE",
       "/api/1/customers/c/cloudspaces/s/routes?destination=10.20.0.0%2F16&gateway=10.0.0.254"},
      {"remove from table 254, SetDefaults keeping everything",
       [](client::CloudAPI& a) {
         // SetDefaults runs after all setters, and the row expects the addresses, the table and
         // the X-Fields value unchanged. The empty string before "success" is the body column,
         // needed to reach the last one.
         auto p = removal().WithTable(254).WithXFields("success");
         p.SetDefaults();
         return outcome(a.Customers.CloudspaceRoutes->RemoveCloudspaceNetworkRoute(p, nullptr));
       },
       "DELETE",
       "/api/1/customers/c/cloudspaces/s/"
       "routes?destination=10.20.0.0%2F16&gateway=10.0.0.254&table=254",
       "", "success"},
  });
}

TEST_F(AreaCloudspaceRoutes, Answers) {
  // Only the type of table differs between the first two outcomes: "main" decodes, while the
  // number 254 fails the whole answer. A caller cannot hand a listed table straight back to
  // WithTable, which takes a number.
  const AnswerCase listed[] = {
      {"the table as text", 200,
       R"({"result":[{"destination":"0.0.0.0/0","gateway":"g","metric":1,"table":"main"}]})",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/routes][200] "
       "listCloudspaceNetworkRoutesOK  "
       "&{Result:[0x..."},
      {"the table a number fails to decode", 200, R"({"result":[{"table":254}]})", "json: ..."},
      {"empty body", 200, "",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/routes][200] "
       "listCloudspaceNetworkRoutesOK  "
       "&{Result:[]}"},
  };
  // The parameters may be null here, because the reply is what is being checked.
  checkAnswers(listed, [&] {
    return api().Customers.CloudspaceRoutes->ListCloudspaceNetworkRoutes(nullptr, nullptr);
  });

  // Even a table made of digits stays text: "254" is compared as a string and not converted.
  answer(openapi_test::json(
      200, R"({"result":[{"destination":"0.0.0.0/0","gateway":"g","metric":1,"table":"254"}]})"));
  auto r = api().Customers.CloudspaceRoutes->ListCloudspaceNetworkRoutes(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->Result->at(0)->Table, std::optional<std::string>("254"));

  const AnswerCase added[] = {
      {"success", 200, R"({"success":true})",
       "ok: [POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/routes][200] "
       "addCloudspaceNetworkRouteOK  "
       "&{Success:true}"},
  };
  checkAnswers(added, [&] {
    return api().Customers.CloudspaceRoutes->AddCloudspaceNetworkRoute(nullptr, nullptr);
  });
  // A refused route is no typed answer.
  expectStatuses({{400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}}, [&] {
    return api().Customers.CloudspaceRoutes->AddCloudspaceNetworkRoute(nullptr, nullptr);
  });
  // Removal treats an error status as adding does: the 404 comes back as an APIError.
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    return api().Customers.CloudspaceRoutes->RemoveCloudspaceNetworkRoute(nullptr, nullptr);
  });
}

TEST(AreaCloudspaceRoutesModels, ValidationStopsAtTheFirstFailingRoute) {
  using List = models::CloudspaceRoutesStructs;
  // A missing list passes validation, yet it is written back as "result":null and not left out.
  auto absent = decoded<List>("{}");
  EXPECT_EQ(validation(absent), "ok");
  EXPECT_EQ(marshalled(absent), R"({"result":null})");
  // The first route lacks its gateway and the second lacks everything, but only the first one's
  // failure is reported. Its list sits inside the outer list, so repairing one route can bring up
  // failures in a later one.
  EXPECT_EQ(
      validation(decoded<List>(R"({"result":[{"destination":"d","metric":1,"table":"t"},{}]})")),
      failureList({failureList({required("gateway")})}));
  // Required means present, not filled: empty texts and a metric of 0 all pass.
  EXPECT_EQ(validation(decoded<List>(
                R"({"result":[{"destination":"","gateway":"","metric":0,"table":""}]})")),
            "ok");
  // Within a single route checking does not stop early: all four missing members are reported, in
  // this order. Stopping at the first failure applies between routes.
  EXPECT_EQ(
      validation(models::TessmarStructsDrelmDataclassesCloudspaceRoutesCloudspaceRoutesStruct{}),
      failureList(
          {required("destination"), required("gateway"), required("metric"), required("table")}));
}

}  // namespace
}  // namespace area_test::cloudspace_routes_area
