// Load balancers of a cloudspace's ingress: a request shape with required name, type and back
// end, an answer shape where only the front end's port is required, "locked" that a request can
// send as false and an answer never writes, and a nested failure list that keeps its own names.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_load_balancer_parameters.h"
#include "swagger/generated/client/customers/create_load_balancer_responses.h"
#include "swagger/generated/client/customers/delete_load_balancer_parameters.h"
#include "swagger/generated/client/customers/delete_load_balancer_responses.h"
#include "swagger/generated/client/customers/ingress_load_balancers_service.h"
#include "swagger/generated/client/customers/list_load_balancers_parameters.h"
#include "swagger/generated/client/customers/list_load_balancers_responses.h"
#include "swagger/generated/client/customers/show_load_balancer_info_parameters.h"
#include "swagger/generated/client/customers/show_load_balancer_info_responses.h"
#include "swagger/generated/client/customers/update_load_balancer_info_parameters.h"
#include "swagger/generated/client/customers/update_load_balancer_info_responses.h"
#include "swagger/generated/models/create_load_balancer_back_end.h"
#include "swagger/generated/models/create_load_balancer_full.h"
#include "swagger/generated/models/load_balance_front_end.h"
#include "swagger/generated/models/load_balancer_list.h"
#include "swagger/generated/models/show_load_balancer_full.h"

namespace area_test::ingress_load_balancers_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaLoadBalancers = RequestTable;
using Create = models::CreateLoadBalancerFull;
using Show = models::ShowLoadBalancerFull;

// Filled in with the same "c" and "s" that the cases set by hand. kLB below is the template form
// of this path, which the answer texts print.
constexpr const char* kLBs = "/api/1/customers/c/cloudspaces/s/ingress/load-balancers";
constexpr const char* kLB =
    "/customers/{customer_id}/cloudspaces/{cloudspace_id}/ingress/load-balancers";

// A load balancer as a caller would send it, unlocked on purpose.
constexpr const char* kWebJSON =
    R"({"back_end":{"serverpool_id":"p1","target_port":8080},"description":"front door",)"
    R"("front_end":{"ip_address":"10.0.0.1","port":443,"tls":{"domain":"example.net","is_enabled":true}},)"
    R"("locked":false,"name":"web","type":"tcp"})";

// Decodes a new object on each call, so the create and update cases do not share a payload and one
// cannot change what the other sends.
std::shared_ptr<Create> web() { return std::make_shared<Create>(decoded<Create>(kWebJSON)); }

// The lambdas capture nothing, so each one builds its parameters from scratch and the rows stay
// independent of each other.
TEST_F(AreaLoadBalancers, Requests) {
  // Create and update expect the same body: the JSON text that web() decodes plus the newline that
  // ends an encoded body.
  const std::string body = std::string(kWebJSON) + "\n";
  const RequestCase cases[] = {
      {"list",
       [](client::CloudAPI& a) {
         // The X-Fields value belongs in the row's last column. The empty string before it says
         // that this GET has no body.
         auto p =
             cu::NewListLoadBalancersParams().WithCustomerID("c").WithCloudspaceID("s").WithXFields(
                 "result");
         return outcome(a.Customers.IngressLoadBalancers->ListLoadBalancers(p, nullptr));
       },
       "GET", kLBs, "", "result"},
      {"create without a payload sends no body",
       [](client::CloudAPI& a) {
         // Leaving out the payload gives a POST without a body. A payload that exists but is empty
         // behaves differently, as the invalid-body case shows.
         auto p = cu::NewCreateLoadBalancerParams().WithCustomerID("c").WithCloudspaceID("s");
         return outcome(a.Customers.IngressLoadBalancers->CreateLoadBalancer(p, nullptr));
       },
       "POST", kLBs},
      {"create: a locked false is sent",
       [](client::CloudAPI& a) {
         // The request type can tell a locked that was set to false from one never set. That is
         // why "locked":false appears in this body but no locked key appears for the empty record
         // in the next case.
         auto p = cu::NewCreateLoadBalancerParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithPayload(web());
         return outcome(a.Customers.IngressLoadBalancers->CreateLoadBalancer(p, nullptr));
       },
       "POST", kLBs, body},
      {"create: an invalid body goes out unchecked",
       [](client::CloudAPI& a) {
         // Nothing is set in this record. The required name and type are written as null, the
         // optional members are left out, and sending does not run the validation that would
         // refuse both.
         auto p = cu::NewCreateLoadBalancerParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithPayload(std::make_shared<Create>());
         return outcome(a.Customers.IngressLoadBalancers->CreateLoadBalancer(p, nullptr));
       },
       "POST", kLBs, "{\"name\":null,\"type\":null}\n"},
      {"read one",
       [](client::CloudAPI& a) {
         // The space in "lb 1" must arrive as %20, which shows that IDs are escaped when they are
         // put into the path.
         auto p = cu::NewShowLoadBalancerInfoParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithLoadbalancerID("lb 1");
         return outcome(a.Customers.IngressLoadBalancers->ShowLoadBalancerInfo(p, nullptr));
       },
       "GET", std::string(kLBs) + "/lb%201"},
      {"update with the whole load balancer, SetDefaults keeping it",
       [](client::CloudAPI& a) {
         // The update takes the same full request type as create, so the expected body is
         // identical and only the method and the path with its ID differ.
         auto p = cu::NewUpdateLoadBalancerInfoParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithLoadbalancerID("lb1")
                      .WithPayload(web());
         // Called after the payload and IDs are set, on purpose: if it reset any of them, the path
         // or body below would no longer match.
         p.SetDefaults();
         return outcome(a.Customers.IngressLoadBalancers->UpdateLoadBalancerInfo(p, nullptr));
       },
       "PUT", std::string(kLBs) + "/lb1", body},
      {"update without a payload",
       [](client::CloudAPI& a) {
         // All three IDs are missing, so the path has two double slashes and ends in a slash. The
         // request still goes out.
         return outcome(a.Customers.IngressLoadBalancers->UpdateLoadBalancerInfo(
             cu::NewUpdateLoadBalancerInfoParams(), nullptr));
       },
       "PUT", "/api/1/customers//cloudspaces//ingress/load-balancers/"},
      {"delete",
       [](client::CloudAPI& a) {
         // Delete is told what to remove by the path alone, so the row ends there with no body
         // expected.
         auto p = cu::NewDeleteLoadBalancerParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithLoadbalancerID("lb1");
         return outcome(a.Customers.IngressLoadBalancers->DeleteLoadBalancer(p, nullptr));
       },
       "DELETE", std::string(kLBs) + "/lb1"},
  };
  check(cases);
}

// The first checks compare the printed outcome for a status and body. The last part keeps the
// answer itself, to look at the decoded model.
TEST_F(AreaLoadBalancers, Answers) {
  const std::string lb = kLB;
  checkAnswers(
      std::vector<AnswerCase>{{"the new id", 200, R"({"id":"lb-1"})",
                               "ok: [POST " + lb + "][200] createLoadBalancerOK  &{ID:lb-1}"}},
      [&] { return api().Customers.IngressLoadBalancers->CreateLoadBalancer(nullptr, nullptr); });
  // The back end prints as a pointer, whose address changes from run to run, so the expected text
  // stops at "0x...". A port given as text fails the decoding, because "443" in quotes is not
  // converted to a number.
  const AnswerCase shown[] = {
      {"a load balancer", 200,
       R"({"name":"web","type":"tcp","locked":true,"back_end":{"target_port":80}})",
       "ok: [GET " + lb + "/{loadbalancer_id}][200] showLoadBalancerInfoOK  &{BackEnd:0x..."},
      {"a port as text", 200, R"({"front_end":{"port":"443"}})", "json: ..."},
      {"not found is no typed answer", 404, "{}",
       "unexpected response: 404 Not Found: {} (status 404): {}"},
  };
  checkAnswers(shown, [&] {
    return api().Customers.IngressLoadBalancers->ShowLoadBalancerInfo(nullptr, nullptr);
  });
  // An empty body decodes to a record with its flag at false, so the text says Success:false
  // although the call itself succeeded. The status, not the flag, tells whether the delete was
  // accepted.
  checkAnswers(
      std::vector<AnswerCase>{{"deleted, empty body", 200, "",
                               "ok: [DELETE " + lb +
                                   "/{loadbalancer_id}][200] deleteLoadBalancerOK  "
                                   "&{Success:false}"}},
      [&] { return api().Customers.IngressLoadBalancers->DeleteLoadBalancer(nullptr, nullptr); });

  // The answer shape: a missing "locked" reads as false, and false is never written back.
  answer(openapi_test::json(200,
                            R"({"name":"web","front_end":{"port":443},"type":"anything at all"})"));
  // Uses the answer prepared just above, so the two statements have to stay in this order.
  auto r = api().Customers.IngressLoadBalancers->ShowLoadBalancerInfo(nullptr, nullptr);
  // Stops the test on an error, because the checks below reach into the payload.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE((*r)->GetPayload()->Locked);
  // There is no back end here and the type is free text, and both are fine in an answer. The front
  // end passes because its port is given.
  EXPECT_EQ(validation(*(*r)->GetPayload()), "ok");
  EXPECT_EQ(marshalled(*(*r)->GetPayload()),
            R"({"front_end":{"port":443},"name":"web","type":"anything at all"})");
}

// The header line of a failure list. It and kNested must be defined before kModels, which copies
// them while the program starts, in the order of definition.
const std::string kList = "validation failure list:\n";
// Two headers in a row mean an outer list whose first failure is itself a list, as when a back end
// or front end inside a load balancer fails first.
const std::string kNested = "validation failure list:\nvalidation failure list:\n";

// Trace the row where both ends fail. Port 0 counts as present, so the back end lacks only
// serverpool_id. The front end then adds its own header and "port", and the outer record adds
// "type" last, since name is given. Nested lists are not indented, so the text alone does not show
// that "type" belongs to the outer record. In the last row a null entry stays null, while an entry
// with locked false is written as {}.
const ReadCase kModels[] = {
    {"request: nothing set", readAs<Create>, "{}",
     kList + "name in body is required\ntype in body is required", R"({"name":null,"type":null})"},
    {"request: empty name and type pass", readAs<Create>, R"({"name":"","type":""})", "ok",
     R"({"name":"","type":""})"},
    {"request: an empty back end is its own list, without its key in the names", readAs<Create>,
     R"({"back_end":{},"name":"n","type":"t"})",
     kNested + "serverpool_id in body is required\ntarget_port in body is required",
     R"({"back_end":{"serverpool_id":null,"target_port":null},"name":"n","type":"t"})"},
    {"request: back end and front end each fail, back end first", readAs<Create>,
     R"({"back_end":{"target_port":0},"front_end":{},"name":"n"})",
     kNested + "serverpool_id in body is required\nvalidation failure list:\nport in body is "
               "required\ntype in "
               "body is required"},
    {"request: no back end or front end needed", readAs<Create>,
     R"({"name":"n","type":"t","locked":true})", "ok", R"({"locked":true,"name":"n","type":"t"})"},
    {"answer: a front end without its port", readAs<Show>,
     R"({"front_end":{"ip_address":"10.0.0.1"}})", kNested + "port in body is required"},
    {"answer: an empty back end has no rules", readAs<Show>, R"({"back_end":{},"locked":false})",
     "ok", R"({"back_end":{}})"},
    {"front end: port 0 is present, an unset TLS flag is not written",
     readAs<models::LoadBalanceFrontEnd>,
     R"({"port":0,"tls":{"is_enabled":false,"tls_termination":true}})", "ok",
     R"({"port":0,"tls":{"tls_termination":true}})"},
    {"list: absent", readAs<models::LoadBalancerList>, "{}", "ok", R"({"result":null})"},
    {"list: empty, and an absent entry", readAs<models::LoadBalancerList>,
     R"({"result":[null,{"locked":false}]})", "ok", R"({"result":[null,{}]})"},
};

// Runs the request and answer shapes through one table, so the same input can be seen to follow
// different rules in each.
TEST(AreaLoadBalancersModels, RequestAndAnswerShapes) { checkReadCases(kModels); }

}  // namespace
}  // namespace area_test::ingress_load_balancers_area
