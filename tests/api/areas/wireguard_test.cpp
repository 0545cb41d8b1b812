// WireGuard interfaces and peers of a cloudspace: create and replace bodies written as set
// (zero MTU, port and keys left out, unset peer lists as null), the peer body between the
// interface and the peer name, adding a peer without X-Fields and with 201 as its only success,
// the typed 400s, an interface answer that drops a private key, and the private key kept out of
// the debug dump.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "sdk/openapi/api_error.h"
#include "sdk/openapi/transport.h"
#include "swagger/generated/client/customers/add_wireguard_interface_parameters.h"
#include "swagger/generated/client/customers/add_wireguard_interface_responses.h"
#include "swagger/generated/client/customers/add_wireguard_peer_parameters.h"
#include "swagger/generated/client/customers/add_wireguard_peer_responses.h"
#include "swagger/generated/client/customers/delete_wireguard_interface_parameters.h"
#include "swagger/generated/client/customers/delete_wireguard_interface_responses.h"
#include "swagger/generated/client/customers/delete_wireguard_peer_parameters.h"
#include "swagger/generated/client/customers/delete_wireguard_peer_responses.h"
#include "swagger/generated/client/customers/get_wireguard_interface_parameters.h"
#include "swagger/generated/client/customers/get_wireguard_interface_responses.h"
#include "swagger/generated/client/customers/list_remote_wireguard_connections_parameters.h"
#include "swagger/generated/client/customers/list_remote_wireguard_connections_responses.h"
#include "swagger/generated/client/customers/update_wireguard_interface_parameters.h"
#include "swagger/generated/client/customers/update_wireguard_interface_responses.h"
#include "swagger/generated/client/customers/update_wireguard_peer_parameters.h"
#include "swagger/generated/client/customers/update_wireguard_peer_responses.h"
#include "swagger/generated/client/customers/wireguard_service.h"
#include "swagger/generated/models/interface_id.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_remote_cloudspace_allowed_i_ps_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_remote_cloudspace_peer_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_remote_cloudspace_wireguard_interface_create_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_remote_cloudspace_wireguard_interface_struct.h"
#include "swagger/generated/models/wireguard_interface_structs.h"

namespace area_test::wireguard_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;
using Create = models::TessmarStructsDrelmDataclassesRemoteCloudspaceWireguardInterfaceCreateStruct;
using Peer = models::TessmarStructsDrelmDataclassesRemoteCloudspacePeerStruct;
using Allowed = models::TessmarStructsDrelmDataclassesRemoteCloudspaceAllowedIPsStruct;

using AreaWireguard = AreaClientTest;

// Path of the whole collection for customer c and cloudspace s, used by the rows that list or
// create. The Answers test builds its own route with placeholders instead.
constexpr const char* kWG = "/api/1/customers/c/cloudspaces/s/wireguard";

// A key pair and a peer key as an operator would paste them (made for this test, never used).
constexpr const char* kPrivateKey = "yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=";
// Goes into the interface body, and is later searched for in the debug dump, where it must remain
// readable. The expected JSON texts repeat the keys as literals, so a changed constant needs the
// same change there.
constexpr const char* kPublicKey = "HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=";
// Differs from the interface's own public key, so a body that mixed up the two would not match.
constexpr const char* kPeerKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// Builds a peer with all the members that kOfficeJSON lists, so the two have to be changed
// together. Each call makes new objects, and a test that alters one does not affect another.
std::shared_ptr<Peer> office() {
  auto allowed = std::make_shared<Allowed>();
  // Set explicitly, because an unset Nat is not the same as false: it would be written as null.
  allowed->Nat = false;
  allowed->Network = "192.168.10.0/24";
  auto p = std::make_shared<Peer>();
  p->Name = "office";
  p->PublicKey = kPeerKey;
  p->Endpoint = "vpn.example.net:51820";
  // Nonzero so that it shows up in the JSON; a keep-alive of zero is left out, as the row that
  // replaces a peer shows.
  p->KeepAlive = 25;
  p->AllowedIps = std::vector<std::shared_ptr<Allowed>>{allowed};
  return p;
}

// A create body with nothing left at its default: MTU and port are nonzero and both keys are set,
// so the matching wg0JSON contains every optional member too.
std::shared_ptr<Create> wg0() {
  auto c = std::make_shared<Create>();
  c->Address = "10.8.0.1/24";
  c->Name = "wg0";
  c->Mtu = 1420;
  c->Port = 51820;
  c->PrivateKey = kPrivateKey;
  c->PublicKey = kPublicKey;
  c->Peers = std::vector<std::shared_ptr<Peer>>{office()};
  return c;
}

// Members appear in alphabetical order, not in the order office() sets them. The text has no
// closing newline because it is also placed inside the peers list of wg0JSON.
const std::string kOfficeJSON =
    R"({"allowed_ips":[{"nat":false,"network":"192.168.10.0/24"}],"endpoint":"vpn.example.net:51820",)"
    R"("keep_alive":25,"name":"office","public_key":"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="})";

// The peer operations address one interface of one cloudspace.
template <class P>
P at(P p) {
  // Works on its own copy and returns it, so callers can go on chaining With... setters on the
  // result. It fits any params type that has these three setters.
  p.SetCustomerID("c");
  p.SetCloudspaceID("s");
  p.SetInterfaceID("wg-1");
  return p;
}

// The rows cover the requests of the interface and peer operations. Bodies are given as complete
// text, with member order and the final newline, so a member that is wrongly added, dropped or
// turned into null shows up.
TEST_F(AreaWireguard, Requests) {
  // The peer text is nested here without a newline of its own; one newline closes the body as a
  // whole.
  const std::string wg0JSON =
      R"({"address":"10.8.0.1/24","mtu":1420,"name":"wg0","peers":[)" + kOfficeJSON +
      R"(],"port":51820,"private_key":"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=",)"
      R"("public_key":"HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw="})"
      "\n";
  // The same peer text as above, but now a body in its own right, which is why it gets the
  // newline.
  const std::string peerBody = kOfficeJSON + "\n";
  expectRequests({
      {"list",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewListRemoteWireguardConnectionsParams().WithCustomerID("c").WithCloudspaceID(
                 "s");
         return outcome(a.Customers.Wireguard->ListRemoteWireguardConnections(p, nullptr));
       },
       "GET", kWG},
      {"create without a body",
       [](client::CloudAPI& a) {
         auto p = cu::NewAddWireguardInterfaceParams().WithCustomerID("c").WithCloudspaceID("s");
         return outcome(a.Customers.Wireguard->AddWireguardInterface(p, nullptr));
       },
       "POST", kWG},
      {"create with its peers and key pair",
       [](client::CloudAPI& a) {
         auto p = cu::NewAddWireguardInterfaceParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithPayload(wg0());
         return outcome(a.Customers.Wireguard->AddWireguardInterface(p, nullptr));
       },
       "POST", kWG, wg0JSON.c_str()},
      {"create with zero MTU and port, no keys, peers never set",
       [](client::CloudAPI& a) {
         // Shows how optional and required members differ when unset. MTU, port and the two keys
         // disappear from the JSON, while peers, which validation requires, stays as null.
         auto body = std::make_shared<Create>();
         body->Address = "10.8.0.1/24";
         body->Name = "wg0";
         auto p = cu::NewAddWireguardInterfaceParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithPayload(body);
         return outcome(a.Customers.Wireguard->AddWireguardInterface(p, nullptr));
       },
       "POST", kWG, "{\"address\":\"10.8.0.1/24\",\"name\":\"wg0\",\"peers\":null}\n"},
      {"read one, the id one path segment",
       [](client::CloudAPI& a) {
         // The slash in "wg/1" must become %2F to keep the id in one path segment. The "name"
         // filter is expected as the X-Fields value and not in the query.
         auto p = cu::NewGetWireguardInterfaceParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithInterfaceID("wg/1")
                      .WithXFields("name");
         return outcome(a.Customers.Wireguard->GetWireguardInterface(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/wireguard/wg%2F1", "", "name"},
      {"replace the settings, SetDefaults keeping them",
       [](client::CloudAPI& a) {
         // The payload goes in first, at() then adds the ids, and SetDefaults runs last. The
         // request must still carry all of them, so neither step may replace what was set before
         // it.
         auto p = cu::NewUpdateWireguardInterfaceParams().WithPayload(wg0());
         p = at(p);
         p.SetDefaults();
         return outcome(a.Customers.Wireguard->UpdateWireguardInterface(p, nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/wireguard/wg-1", wg0JSON.c_str()},
      {"delete",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.Wireguard->DeleteWireguardInterface(
             at(cu::NewDeleteWireguardInterfaceParams()), nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/wireguard/wg-1"},
      {"add a peer: 201, never X-Fields",
       [](client::CloudAPI& a) {
         // The row sets its own answer, since this operation takes 201 as success and treats 200
         // as an API error. The lambda captures nothing, so it reaches the static answer() through
         // the class name.
         AreaClientTest::answer(openapi_test::json(201, ""));
         return outcome(a.Customers.Wireguard->AddWireguardPeer(
             at(cu::NewAddWireguardPeerParams()).WithPayload(office()), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/wireguard/wg-1/peers", peerBody.c_str()},
      {"add a peer without a body",
       [](client::CloudAPI& a) {
         AreaClientTest::answer(openapi_test::json(201, ""));
         return outcome(
             a.Customers.Wireguard->AddWireguardPeer(at(cu::NewAddWireguardPeerParams()), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/wireguard/wg-1/peers"},
      {"replace a peer: zero keep-alive and empty endpoint left out, allowed networks null",
       [](client::CloudAPI& a) {
         // Keep-alive and endpoint are optional and vanish at zero and empty. The allowed networks
         // are required, so the list that was not set is written as null.
         auto body = std::make_shared<Peer>();
         body->Name = "home";
         body->PublicKey = kPeerKey;
         // The peer name in the path differs from the one in the body, which shows that the path
         // takes WithPeerName and not the payload's "home". In a path the space becomes %20, not
         // the "+" used in a query.
         auto p =
             at(cu::NewUpdateWireguardPeerParams()).WithPeerName("home office").WithPayload(body);
         p.SetDefaults();
         return outcome(a.Customers.Wireguard->UpdateWireguardPeer(p, nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/wireguard/wg-1/peers/home%20office",
       "{\"allowed_ips\":null,\"name\":\"home\",\"public_key\":"
       "\"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\"}\n"},
      {"replace a peer without a body",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.Wireguard->UpdateWireguardPeer(
             at(cu::NewUpdateWireguardPeerParams()).WithPeerName("p"), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/wireguard/wg-1/peers/p"},
      {"remove a peer named with a slash",
       [](client::CloudAPI& a) {
         // Without the %2F the name "a/b" would add a path segment and address another route.
         auto p = at(cu::NewDeleteWireguardPeerParams()).WithPeerName("a/b").WithXFields("success");
         return outcome(a.Customers.Wireguard->DeleteWireguardPeer(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/wireguard/wg-1/peers/a%2Fb", "", "success"},
  });
}

// Runs the operations against chosen answers and compares the kind of outcome and its text. The
// params are null, because the texts hold the route pattern and not the ids of a request.
TEST_F(AreaWireguard, Answers) {
  const std::string wg = "/customers/{customer_id}/cloudspaces/{cloudspace_id}/wireguard";
  // A 400 has its own error type here. A 201 is an API error although the call creates something:
  // creating an interface succeeds with 200, while adding a peer below needs 201.
  expectStatuses(
      {{400, Outcome::Typed, "[POST " + wg + "][400] addWireguardInterfaceBadRequest ",
        typedAs<cu::AddWireguardInterfaceBadRequest>},
       {201, Outcome::APIError, apiErrorText("201 Created", 201)},
       {204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}},
      [&] { return api().Customers.Wireguard->AddWireguardInterface(nullptr, nullptr); });
  // Adding a peer reads no body, whatever its status.
  expectStatuses({{201, Outcome::Success,
                   "[POST " + wg + "/{interface_id}/peers][201] addWireguardPeerCreated "},
                  {400, Outcome::Typed,
                   "[POST " + wg + "/{interface_id}/peers][400] addWireguardPeerBadRequest ",
                   typedAs<cu::AddWireguardPeerBadRequest>},
                  {200, Outcome::APIError, apiErrorText("200 OK", 200)}},
                 [&] { return api().Customers.Wireguard->AddWireguardPeer(nullptr, nullptr); });
  // Replacing and removing a peer have no error type of their own for 400, so the same status that
  // is typed for adding a peer arrives as a general API error.
  expectStatuses({{400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}},
                 [&] { return api().Customers.Wireguard->UpdateWireguardPeer(nullptr, nullptr); });
  expectStatuses({{400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}},
                 [&] { return api().Customers.Wireguard->DeleteWireguardPeer(nullptr, nullptr); });

  // An empty body with status 200 is not a decoding error. The id just stays empty, so a caller
  // that needs it has to check for that.
  const AnswerCase created[] = {
      {"the new id", 200, R"({"interface_id":"wg-1"})",
       "ok: [POST " + wg + "][200] addWireguardInterfaceOK  &{InterfaceID:wg-1}"},
      {"empty body", 200, "",
       "ok: [POST " + wg + "][200] addWireguardInterfaceOK  &{InterfaceID:}"},
  };
  checkAnswers(created,
               [&] { return api().Customers.Wireguard->AddWireguardInterface(nullptr, nullptr); });
  const AnswerCase changed[] = {
      {"update", 200, R"({"success":true})",
       "ok: [PUT " + wg + "/{interface_id}][200] updateWireguardInterfaceOK  &{Success:true}"},
  };
  checkAnswers(changed, [&] {
    return api().Customers.Wireguard->UpdateWireguardInterface(nullptr, nullptr);
  });
  // Text that is not JSON fails to decode, in contrast to an empty body, which leaves the result
  // at its zero values.
  const AnswerCase peers[] = {
      {"update peer", 200, R"({"success":true})",
       "ok: [PUT " + wg +
           "/{interface_id}/peers/{peer_name}][200] updateWireguardPeerOK  &{Success:true}"},
      {"update peer, not JSON", 200, "no json <here>", "json: ..."},
  };
  checkAnswers(peers,
               [&] { return api().Customers.Wireguard->UpdateWireguardPeer(nullptr, nullptr); });
  // The call succeeds while Success prints as false. The flag is merely the default left by the
  // empty body and does not report a failed delete.
  const AnswerCase removed[] = {
      {"delete peer", 200, "",
       "ok: [DELETE " + wg +
           "/{interface_id}/peers/{peer_name}][200] deleteWireguardPeerOK  &{Success:false}"},
  };
  checkAnswers(removed,
               [&] { return api().Customers.Wireguard->DeleteWireguardPeer(nullptr, nullptr); });

  // An interface answer holds no private key, whatever the platform sends.
  answer(openapi_test::json(
      200, std::string(R"({"address":"10.8.0.1/24","interface_id":"wg-1","mtu":1420,)") +
               R"("name":"wg0","peers":[],"port":51820,"private_key":")" + kPrivateKey +
               R"(","public_key":"pk","type":"wireguard"})"));
  auto got = api().Customers.Wireguard->GetWireguardInterface(nullptr, nullptr);
  // Has to be an ASSERT: the next line dereferences the result, which holds no response if the
  // call failed.
  ASSERT_TRUE(got) << got.error().text();
  const auto& wgi = *(*got)->GetPayload();
  // The model keeps the id as an optional, so that a missing id can be told from an empty one.
  EXPECT_EQ(wgi.InterfaceID, std::optional<std::string>("wg-1"));
  // The empty peers list in the answer counts as present, so the check for required members
  // passes.
  EXPECT_EQ(validation(wgi), "ok");
  // Searches for the word "private" and not for the key, so a private_key member written as null
  // or empty would be caught as well.
  EXPECT_EQ(marshalled(wgi).find("private"), std::string::npos) << marshalled(wgi);
  // The response's text includes its payload, which makes it a second place where the key could
  // appear, for example in a log.
  EXPECT_EQ((*got)->Error().find(kPrivateKey), std::string::npos) << (*got)->Error();

  // An entry without a name or address is still read, so the check for required members is not
  // part of decoding an answer. A wrong type is refused: "1420" as text does not become a number.
  const AnswerCase listed[] = {
      {"a peer without its key", 200, R"({"result":[{"peers":[{"name":"p","allowed_ips":[]}]}]})",
       "ok: [GET " + wg + "][200] listRemoteWireguardConnectionsOK  &{Result:[0x..."},
      {"an MTU as text", 200, R"({"result":[{"mtu":"1420"}]})", "json: ..."},
  };
  checkAnswers(listed, [&] {
    return api().Customers.Wireguard->ListRemoteWireguardConnections(nullptr, nullptr);
  });
}

// Sends the key in a create and an update request, then receives it in an answer, and collects the
// debug output of the three calls in one string. The key must reach the server unchanged while the
// dump shows a mask in its place.
TEST_F(AreaWireguard, PrivateKeyStaysOutOfTheDebugDump) {
  // A client of its own, so the debug mode and the sink do not affect the client that api()
  // returns. It talks to the same test server.
  auto dumping = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  // The dump settings are on the Runtime class, while the client holds its transport through a
  // more general type. The cast gives null for another kind of transport, and the ASSERT then ends
  // the test.
  auto rt = std::dynamic_pointer_cast<sdk::openapi::Runtime>(dumping.Transport);
  ASSERT_NE(rt, nullptr);
  std::string dump;
  // The sink keeps a reference to dump, so this client must not be used once that string is gone.
  // The added newline keeps neighbouring pieces apart.
  rt->setDumpSink([&dump](std::string_view s) { dump += std::string(s) + "\n"; });
  // Switched on after the sink is set, so the output of the first call already goes into the
  // string.
  rt->setDebug(true);

  answer(openapi_test::json(200, R"({"interface_id":"wg-1"})"));
  auto add = dumping.Customers.Wireguard->AddWireguardInterface(
      cu::NewAddWireguardInterfaceParams().WithCustomerID("c").WithCloudspaceID("s").WithPayload(
          wg0()),
      nullptr);
  ASSERT_TRUE(add) << add.error().text();
  // Proves that the key was really sent. If masking changed the request itself, the dump would
  // look right but the interface would be created with a useless key.
  EXPECT_NE(server().last().body.find(kPrivateKey), std::string::npos);
  answer(openapi_test::json(200, R"({"success":true})"));
  auto update = dumping.Customers.Wireguard->UpdateWireguardInterface(
      at(cu::NewUpdateWireguardInterfaceParams()).WithPayload(wg0()), nullptr);
  ASSERT_TRUE(update) << update.error().text();
  // Here the key comes from the server, so the masking of answer bodies is tested too, not just
  // that of requests.
  answer(openapi_test::json(
      200, std::string(R"({"interface_id":"wg-1","private_key":")") + kPrivateKey + "\"}"));
  auto get = dumping.Customers.Wireguard->GetWireguardInterface(
      at(cu::NewGetWireguardInterfaceParams()), nullptr);
  ASSERT_TRUE(get) << get.error().text();

  // One check after the three calls covers their whole output; a single unmasked copy anywhere
  // makes it fail.
  EXPECT_EQ(dump.find(kPrivateKey), std::string::npos) << dump;
  // Guards the check above, which an empty dump would also pass: the member must be there, with
  // its value replaced by asterisks.
  EXPECT_NE(dump.find(R"("private_key":"********")"), std::string::npos) << dump;
  // Public keys and the rest of the body stay readable.
  EXPECT_NE(dump.find(kPublicKey), std::string::npos) << dump;
  // The create and update bodies have no interface_id, so finding this text shows that answers are
  // dumped as well.
  EXPECT_NE(dump.find(R"("interface_id":"wg-1")"), std::string::npos) << dump;
}

// Tests validation and JSON of the models without a server. Failures inside a list form a failure
// list of their own within the outer one, so the nesting of failureList follows the nesting of the
// data.
TEST(AreaWireguardModels, PeersAndAllowedNetworks) {
  // The address is missing, which gives the first failure. The first peer is complete, even with
  // an empty allowed_ips; the second lacks its public_key, which gives the inner list.
  auto partial = decoded<Create>(R"({"name":"wg0","peers":[
      {"allowed_ips":[],"name":"a","public_key":"k"},
      {"allowed_ips":[],"name":"b"},
      {"name":"c"}]})");
  // The second peer's own list, unprefixed; the third is never looked at.
  EXPECT_EQ(validation(partial),
            failureList({required("address"), failureList({required("public_key")})}));
  // An empty peers list is a value and passes, while the missing one in the next check is
  // reported.
  EXPECT_EQ(validation(decoded<Create>(R"({"address":"a","name":"n","peers":[]})")), "ok");
  EXPECT_EQ(validation(decoded<Create>(R"({"address":"a","name":"n"})")),
            failureList({required("peers")}));
  // Required means present, not filled: the empty network and the empty public_key both pass.
  EXPECT_EQ(
      validation(decoded<Create>(
          R"({"address":"a","name":"n","peers":[{"allowed_ips":[{"nat":false,"network":""}],"name":"p","public_key":""}]})")),
      "ok");
  // The missing nat sits two levels down, in an allowed network of the peer, hence the two nested
  // lists. It is reported as missing and not taken as false.
  EXPECT_EQ(
      validation(decoded<Peer>(R"({"allowed_ips":[{"network":"n"}],"name":"p","public_key":"k"})")),
      failureList({failureList({required("nat")})}));
  // Endpoint and keep-alive do not appear among the failures, which fits their being left out of
  // the JSON when empty or zero.
  EXPECT_EQ(validation(Peer{}),
            failureList({required("allowed_ips"), required("name"), required("public_key")}));
  // Compared with the create body, an interface as read must also have its interface_id and type.
  EXPECT_EQ(
      validation(models::TessmarStructsDrelmDataclassesRemoteCloudspaceWireguardInterfaceStruct{}),
      failureList({required("address"), required("interface_id"), required("name"),
                   required("peers"), required("type")}));
  // The null entry is skipped without a failure; the five missing members belong to the empty
  // object after it.
  EXPECT_EQ(validation(decoded<models::WireguardInterfaceStructs>(R"({"result":[null,{}]})")),
            failureList({failureList({required("address"), required("interface_id"),
                                      required("name"), required("peers"), required("type")})}));
  // An empty interface id is left out, whereas the unset members of an allowed network in the next
  // check are written as null.
  EXPECT_EQ(marshalled(models::InterfaceID{}), "{}");
  EXPECT_EQ(marshalled(Allowed{}), R"({"nat":null,"network":null})");
}

}  // namespace
}  // namespace area_test::wireguard_area
