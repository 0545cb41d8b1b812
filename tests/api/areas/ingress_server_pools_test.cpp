// Server pools of a cloudspace's ingress: values travel as query texts (an empty required one is
// left out), "locked" is sent only when set, so SetDefaults is the one way to send false unasked,
// and the answers' lists are written as null when absent.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/add_host_to_server_pool_parameters.h"
#include "swagger/generated/client/customers/add_host_to_server_pool_responses.h"
#include "swagger/generated/client/customers/create_cloudspaces_server_pool_parameters.h"
#include "swagger/generated/client/customers/create_cloudspaces_server_pool_responses.h"
#include "swagger/generated/client/customers/delete_server_pool_parameters.h"
#include "swagger/generated/client/customers/delete_server_pool_responses.h"
#include "swagger/generated/client/customers/get_server_pool_info_parameters.h"
#include "swagger/generated/client/customers/get_server_pool_info_responses.h"
#include "swagger/generated/client/customers/ingress_server_pools_service.h"
#include "swagger/generated/client/customers/list_cloudspaces_server_pools_parameters.h"
#include "swagger/generated/client/customers/list_cloudspaces_server_pools_responses.h"
#include "swagger/generated/client/customers/list_server_pool_hosts_parameters.h"
#include "swagger/generated/client/customers/list_server_pool_hosts_responses.h"
#include "swagger/generated/client/customers/remove_host_from_server_pool_parameters.h"
#include "swagger/generated/client/customers/remove_host_from_server_pool_responses.h"
#include "swagger/generated/client/customers/update_server_pool_info_parameters.h"
#include "swagger/generated/client/customers/update_server_pool_info_responses.h"
#include "swagger/generated/models/id_model.h"
#include "swagger/generated/models/server_pool.h"
#include "swagger/generated/models/server_pool_host.h"
#include "swagger/generated/models/server_pool_hosts.h"
#include "swagger/generated/models/server_pool_list.h"
#include "swagger/generated/models/server_pool_simple.h"

namespace area_test::ingress_server_pools_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaServerPools = RequestTable;

// The collection's path as it goes out on the wire, base path included and with the customer "c"
// and the cloudspace "s" already filled in. Expected targets are built by appending to it, so the
// ids here and those set in pool() have to change together.
constexpr const char* kPools = "/api/1/customers/c/cloudspaces/s/ingress/server-pools";
// The same collection as the answers' texts print it: the path template with its placeholders
// unfilled and no /api/1 in front. It must not be used as a request target.
constexpr const char* kPool =
    "/customers/{customer_id}/cloudspaces/{cloudspace_id}/ingress/server-pools";

// Fills the three path ids of any parameter type that has these setters. The set is taken by value
// and handed back, so a freshly made one can be passed in and further With calls chained on the
// result. A later call overrides an id, as the row reading "p/1" does. The list and create
// operations have no pool id, so they set their two ids themselves.
template <class P>
P pool(P p) {
  p.SetCustomerID("c");
  p.SetCloudspaceID("s");
  p.SetServerpoolID("p1");
  return p;
}

// Each row makes one call and names the method and target it must produce, then, where they
// matter, the body and the X-Fields value. The rows for create and update together show which
// query values are dropped when empty and which are kept.
TEST_F(AreaServerPools, Requests) {
  const RequestCase cases[] = {
      {"create: an empty name and description are left out",
       [](client::CloudAPI& a) {
         // The name is never set and the description is set to an empty text. Both vanish from the
         // target, and with nothing left to send there is no question mark either.
         auto p = cu::NewCreateCloudspacesServerPoolParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithDescription("");
         return outcome(a.Customers.IngressServerPools->CreateCloudspacesServerPool(p, nullptr));
       },
       "POST", kPools},
      {"create with a name and a description, never a body",
       [](client::CloudAPI& a) {
         // The query is ordered by key and not by the order of the calls: description comes before
         // name although the name is set first. Values are escaped as query text, so "front&back"
         // becomes front%26back, which keeps the ampersand from starting a new parameter, and the
         // space in "web pool" becomes a plus sign.
         auto p = cu::NewCreateCloudspacesServerPoolParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithName("web pool")
                      .WithDescription("front&back")
                      .WithXFields("id");
         return outcome(a.Customers.IngressServerPools->CreateCloudspacesServerPool(p, nullptr));
       },
       "POST", std::string(kPools) + "?description=front%26back&name=web+pool", "", "id"},
      {"list",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewListCloudspacesServerPoolsParams().WithCustomerID("c").WithCloudspaceID("s");
         return outcome(a.Customers.IngressServerPools->ListCloudspacesServerPools(p, nullptr));
       },
       "GET", kPools},
      {"read one, its id a single path segment",
       [](client::CloudAPI& a) {
         // Replaces the "p1" that pool() has just set. The slash inside the id must go out as %2F;
         // sent raw, it would split the id into two segments and address a different path.
         auto p = pool(cu::NewGetServerPoolInfoParams()).WithServerpoolID("p/1");
         return outcome(a.Customers.IngressServerPools->GetServerPoolInfo(p, nullptr));
       },
       "GET", std::string(kPools) + "/p%2F1"},
      {"update: nothing set sends only the path",
       [](client::CloudAPI& a) {
         // An update with only its ids is still sent. The locked flag is left out here because it
         // was never set, which is a different state from being set to false.
         return outcome(a.Customers.IngressServerPools->UpdateServerPoolInfo(
             pool(cu::NewUpdateServerPoolInfoParams()), nullptr));
       },
       "PUT", std::string(kPools) + "/p1"},
      {"update: the default sends locked=false and clears what was set before",
       [](client::CloudAPI& a) {
         // Everything set here, the ids from pool() included, is there to be lost in the
         // SetDefaults call that follows.
         auto p = pool(cu::NewUpdateServerPoolInfoParams())
                      .WithName("n")
                      .WithDescription("d")
                      .WithXFields("id");
         // SetDefaults replaces the whole set of parameters and does not merely fill gaps. The
         // three ids become empty, which gives the doubled slashes and the slash right before the
         // question mark, and locked=false is the one query value that remains.
         p.SetDefaults();
         return outcome(a.Customers.IngressServerPools->UpdateServerPoolInfo(p, nullptr));
       },
       "PUT", "/api/1/customers//cloudspaces//ingress/server-pools/?locked=false"},
      {"update: defaults first, then the parameters",
       [](client::CloudAPI& a) {
         // The order matters: the defaults have to be applied before pool() fills in the ids,
         // since applying them afterwards would wipe the ids out. Done this way, the target keeps
         // its path and carries both locked=false and the name.
         auto p = pool(cu::NewUpdateServerPoolInfoParams().WithDefaults()).WithName("n");
         return outcome(a.Customers.IngressServerPools->UpdateServerPoolInfo(p, nullptr));
       },
       "PUT", std::string(kPools) + "/p1?locked=false&name=n"},
      {"update: locked true, empty texts left out",
       [](client::CloudAPI& a) {
         // Setting the name or the description to an empty text has the same effect as not setting
         // it, so an update cannot ask for a blank value this way. Only locked=true reaches the
         // query.
         auto p = pool(cu::NewUpdateServerPoolInfoParams())
                      .WithLocked(true)
                      .WithName("")
                      .WithDescription("");
         return outcome(a.Customers.IngressServerPools->UpdateServerPoolInfo(p, nullptr));
       },
       "PUT", std::string(kPools) + "/p1?locked=true"},
      {"delete",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.IngressServerPools->DeleteServerPool(
             pool(cu::NewDeleteServerPoolParams()), nullptr));
       },
       "DELETE", std::string(kPools) + "/p1"},
      {"add a host: an empty address is left out",
       [](client::CloudAPI& a) {
         // No address is given, so the query stays empty while the request still goes to the hosts
         // path. The row's last value is the X-Fields text expected with the request, and the
         // empty text before it is the body.
         auto p = pool(cu::NewAddHostToServerPoolParams()).WithXFields("host_id");
         return outcome(a.Customers.IngressServerPools->AddHostToServerPool(p, nullptr));
       },
       "POST", std::string(kPools) + "/p1/hosts", "", "host_id"},
      {"add a host by address",
       [](client::CloudAPI& a) {
         auto p = pool(cu::NewAddHostToServerPoolParams()).WithAddress("10.0.0.5");
         return outcome(a.Customers.IngressServerPools->AddHostToServerPool(p, nullptr));
       },
       "POST", std::string(kPools) + "/p1/hosts?address=10.0.0.5"},
      {"list the hosts",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.IngressServerPools->ListServerPoolHosts(
             pool(cu::NewListServerPoolHostsParams()), nullptr));
       },
       "GET", std::string(kPools) + "/p1/hosts"},
      {"remove a host: the empty ids still stand in the path",
       [](client::CloudAPI& a) {
         // No id is set at all. Each placeholder is replaced by an empty text and the request goes
         // out regardless, so the client does not check path ids before sending.
         return outcome(a.Customers.IngressServerPools->RemoveHostFromServerPool(
             cu::NewRemoveHostFromServerPoolParams(), nullptr));
       },
       "DELETE", "/api/1/customers//cloudspaces//ingress/server-pools//hosts/"},
  };
  check(cases);
}

// Covers how answers are turned into results and texts. The calls pass a null parameter pointer,
// which the operations accept, because the request itself is of no interest here.
TEST_F(AreaServerPools, Answers) {
  // A std::string and not the bare constant, because the expected texts are joined with plus and
  // two character pointers cannot be added.
  const std::string pools = kPool;
  // The rows tell four outcomes apart: a decoded pool that may hold a null host, an empty body
  // that still succeeds with a zero payload, a value of the wrong JSON type that fails the whole
  // answer, and a status outside the documented ones that ends as an error quoting the status and
  // the body.
  const AnswerCase read[] = {
      {"a pool with hosts, an absent one among them", 200,
       R"({"name":"web","locked":true,"hosts":[null,{"address":"10.0.0.5","host_id":"h1"}],"serverpool_id":"p1"})",
       "ok: [GET " + pools +
           "/{serverpool_id}][200] getServerPoolInfoOK  &{Description: Hosts:[..."},
      {"empty body", 200, "",
       "ok: [GET " + pools +
           "/{serverpool_id}][200] getServerPoolInfoOK  &{Description: Hosts:[] Locked:false "
           "Name: ServerpoolID:}"},
      {"a flag as text", 200, R"({"locked":"yes"})", "json: ..."},
      {"not found is no typed answer", 404, "no pool",
       "unexpected response: 404 Not Found: no pool (status 404): {}"},
  };
  checkAnswers(read, [&] {
    return api().Customers.IngressServerPools->GetServerPoolInfo(nullptr, nullptr);
  });

  // Success is tied to the exact status 200. A 201 is refused as unexpected even though it lies in
  // the 2xx range and its body is valid JSON.
  checkAnswers(
      std::vector<AnswerCase>{
          {"the new id", 200, R"({"id":"p9"})",
           "ok: [POST " + pools + "][200] createCloudspacesServerPoolOK  &{ID:p9}"},
          {"created is no success", 201, "{}", "unexpected response: 201 Created: ..."}},
      [&] {
        return api().Customers.IngressServerPools->CreateCloudspacesServerPool(nullptr, nullptr);
      });
  // The printed text keeps {serverpool_id} as a placeholder: it names the operation and not the
  // address that was called.
  checkAnswers(
      std::vector<AnswerCase>{{"the added host", 200, R"({"address":"10.0.0.5","host_id":"h1"})",
                               "ok: [POST " + pools +
                                   "/{serverpool_id}/hosts][200] addHostToServerPoolOK  "
                                   "&{Address:10.0.0.5 HostID:h1}"}},
      [&] { return api().Customers.IngressServerPools->AddHostToServerPool(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"removed", 200, R"({"success":true})",
           "ok: [DELETE " + pools +
               "/{serverpool_id}/hosts/{host_id}][200] removeHostFromServerPoolOK  "
               "&{Success:true}"}},
      [&] {
        return api().Customers.IngressServerPools->RemoveHostFromServerPool(nullptr, nullptr);
      });
  // The update has no typed answer for 400, so that status ends in the general API error.
  expectStatuses({{400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}}, [&] {
    return api().Customers.IngressServerPools->UpdateServerPoolInfo(nullptr, nullptr);
  });

  // An empty answer leaves the host list absent: written back, it is null, not [].
  answer(openapi_test::json(200, ""));
  auto r = api().Customers.IngressServerPools->GetServerPoolInfo(nullptr, nullptr);
  // Has to stop the test on failure, because the lines below dereference the result.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE((*r)->GetPayload()->Hosts.has_value());
  // Only the host list is written when nothing is set. The name, the id and the flag drop out, so
  // "hosts" is the single key left.
  EXPECT_EQ(marshalled(*(*r)->GetPayload()), R"({"hosts":null})");
}

// Works on the models alone, without a server: what is written for absent, empty and false values,
// and what validation lets through.
TEST(AreaServerPoolsModels, ListsAndFlags) {
  EXPECT_EQ(marshalled(models::ServerPoolList{}), R"({"result":null})");
  EXPECT_EQ(marshalled(models::ServerPoolHosts{}), R"({"result":null})");
  // An empty list that was received stays an empty list. Together with the two checks above it
  // shows that absent and empty are kept apart when a list is written back.
  EXPECT_EQ(marshalled(decoded<models::ServerPoolHosts>(R"({"result":[]})")), R"({"result":[]})");
  // Unlike the lists, the plain text fields are left out when empty, so an untouched model is
  // written as an empty object.
  EXPECT_EQ(marshalled(models::IDModel{}), "{}");
  EXPECT_EQ(marshalled(models::ServerPoolHost{}), "{}");
  // A false flag is never written: the pool's answer shapes cannot tell it from absent.
  EXPECT_EQ(marshalled(decoded<models::ServerPoolSimple>(R"({"locked":false,"name":"w"})")),
            R"({"name":"w"})");
  // The host's empty address is dropped on writing while the host itself stays in the list as {}.
  // The keys also come out in the model's order, with hosts before locked, whatever their order in
  // the input.
  EXPECT_EQ(marshalled(decoded<models::ServerPool>(R"({"locked":true,"hosts":[{"address":""}]})")),
            R"({"hosts":[{}],"locked":true})");
  // Nothing in these models has a rule, absent and empty hosts included.
  EXPECT_EQ(validation(decoded<models::ServerPool>(R"({"hosts":[null,{},{"address":""}]})")), "ok");
  // Neither a null entry nor an entry with no keys is an error inside the list.
  EXPECT_EQ(validation(decoded<models::ServerPoolList>(R"({"result":[null,{}]})")), "ok");
}

}  // namespace
}  // namespace area_test::ingress_server_pools_area
