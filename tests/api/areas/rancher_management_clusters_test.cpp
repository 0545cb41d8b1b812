// Rancher management clusters: the list's defaults only after SetDefaults, the update's "latest"
// tag, a creation body whose physical_storage may be absent or an explicit false, the kube-config
// read that accepts JSON and text and sends no X-Fields, and vm_id kept as the type each record
// gives it.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/alpha/create_rancher_management_cluster_parameters.h"
#include "swagger/generated/client/alpha/create_rancher_management_cluster_responses.h"
#include "swagger/generated/client/alpha/delete_rancher_management_cluster_parameters.h"
#include "swagger/generated/client/alpha/delete_rancher_management_cluster_responses.h"
#include "swagger/generated/client/alpha/get_management_cluster_kube_config_parameters.h"
#include "swagger/generated/client/alpha/get_management_cluster_kube_config_responses.h"
#include "swagger/generated/client/alpha/get_management_clusters_parameters.h"
#include "swagger/generated/client/alpha/get_management_clusters_responses.h"
#include "swagger/generated/client/alpha/get_rancher_management_cluster_nodes_parameters.h"
#include "swagger/generated/client/alpha/get_rancher_management_cluster_nodes_responses.h"
#include "swagger/generated/client/alpha/get_rancher_management_cluster_parameters.h"
#include "swagger/generated/client/alpha/get_rancher_management_cluster_responses.h"
#include "swagger/generated/client/alpha/list_dangling_nodes_rancher_management_cluster_parameters.h"
#include "swagger/generated/client/alpha/list_dangling_nodes_rancher_management_cluster_responses.h"
#include "swagger/generated/client/alpha/list_rancher_management_cluster_supported_kubernetes_versions_parameters.h"
#include "swagger/generated/client/alpha/list_rancher_management_cluster_supported_kubernetes_versions_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_resources_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_resources_responses.h"
#include "swagger/generated/client/alpha/rancher_management_clusters_service.h"
#include "swagger/generated/client/alpha/update_rancher_management_cluster_jwt_parameters.h"
#include "swagger/generated/client/alpha/update_rancher_management_cluster_jwt_responses.h"
#include "swagger/generated/client/alpha/update_rancher_management_cluster_parameters.h"
#include "swagger/generated/client/alpha/update_rancher_management_cluster_responses.h"
#include "swagger/generated/client/alpha/vacuum_rancher_management_cluster_parameters.h"
#include "swagger/generated/client/alpha/vacuum_rancher_management_cluster_responses.h"
#include "swagger/generated/models/rancher_management_cluster_node_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_check_message_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_check_result_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_health_check_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_creation_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_node_status_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_node_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_simple_kubernetes_cluster_node_list_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_simple_kubernetes_cluster_node_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_update_cluster_jwt_result.h"
#include "text_table.h"

namespace area_test::rancher_management_clusters_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;
using Creation =
    models::TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterCreationStruct;
using Full = models::TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterStruct;
using Jwt = models::TessmarStructsDrelmDataclassesRkeClusterUpdateClusterJwtResult;

using AreaRancherManagementClusters = AreaClientTest;

// The path as it goes out: the /api/1 base is in front and the customer id c is filled in.
// AnswerCase texts further down use the path template instead, without the base and with
// {customer_id} left in braces.
constexpr const char* kMC = "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters";

// Each row makes one call and gives the method, the raw path with its query, and optionally the
// body and the X-Fields header that must come out of it. The comparison is exact, so the order of
// query keys and of JSON keys is part of what is checked.
TEST_F(AreaRancherManagementClusters, Requests) {
  expectRequests({
      {"list without defaults",
       [](client::CloudAPI& a) {
         // A new record holds no limit, sort direction or start. The target therefore ends at the
         // path, without even a question mark.
         return outcome(a.Alpha.RancherManagementClusters->GetManagementClusters(
             al::NewGetManagementClustersParams().WithCustomerID("c"), nullptr));
       },
       "GET", kMC},
      {"list after SetDefaults",
       [](client::CloudAPI& a) {
         auto p = al::NewGetManagementClustersParams();
         // This has to come before the customer is set, because applying defaults replaces the
         // whole record. With the two calls swapped the id would be lost and the path would
         // contain "customers//". The three query values in the target come from here: limit 25,
         // sort_direction 1 and start_after 0.
         p.SetDefaults();
         p.SetCustomerID("c");
         return outcome(a.Alpha.RancherManagementClusters->GetManagementClusters(p, nullptr));
       },
       "GET",
       "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters"
       "?limit=25&sort_direction=1&start_after=0"},
      {"update with the default tag",
       [](client::CloudAPI& a) {
         auto p = al::NewUpdateRancherManagementClusterParams();
         // The "?tag=latest" in the target comes from this call alone. Both path ids are set after
         // it, since they would not survive it.
         p.SetDefaults();
         p.SetCustomerID("c");
         p.SetManagementClusterID("m");
         return outcome(
             a.Alpha.RancherManagementClusters->UpdateRancherManagementCluster(p, nullptr));
       },
       "PUT", "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters/m?tag=latest"},
      {"create: an explicit false physical_storage is sent, empty optional texts are not",
       [](client::CloudAPI& a) {
         // The expected body is compared byte for byte: keys in alphabetical order, no spaces, and
         // a newline at the end. Optional fields not assigned here must not show up in it.
         auto body = std::make_shared<Creation>();
         body->CloudspaceID = "cs";
         body->ClusterType = "SINGLE";
         body->DomainName = "k.example.net";
         body->ExternalNetworkIP = "185.1.2.3";
         body->Name = "mc";
         // Setting false differs from not setting the field. Here the body carries
         // "physical_storage":false, while a body that never had the field leaves the key out,
         // which TypesAndChecks covers.
         body->PhysicalStorage = false;
         body->SslCertificateSource = "LETS_ENCRYPT";
         return outcome(a.Alpha.RancherManagementClusters->CreateRancherManagementCluster(
             al::NewCreateRancherManagementClusterParams().WithCustomerID("c").WithPayload(body),
             nullptr));
       },
       "POST", kMC,
       "{\"cloudspace_id\":\"cs\",\"cluster_type\":\"SINGLE\",\"domain_name\":\"k.example.net\","
       "\"external_network_ip\":\"185.1.2.3\",\"name\":\"mc\",\"physical_storage\":false,"
       "\"ssl_certificate_source\":\"LETS_ENCRYPT\"}\n"},
  });
}

// One management cluster's reads and changes: paths only, a body only when one is set, values
// set to zero or below sent as set, empty texts left out, and defaults that replace the record.
TEST_F(AreaRancherManagementClusters, ClusterRequests) {
  // The joined paths are named locals because rows take pointers into them with c_str(). They have
  // to live until the table has run, which a temporary string inside a row would not guarantee as
  // clearly.
  const std::string m = std::string(kMC) + "/m";
  // Zero and -1 are expected in the query as they were set. There is no search or sort_by key,
  // although the row sets both to an empty text.
  const std::string listed = std::string(kMC) + "?limit=0&sort_direction=-1&start_after=0";
  // Four rows share this path. Only the method tells them apart: GET lists the dangling nodes and
  // PUT cleans them up.
  const std::string vacuum = m + "/vacuum";
  const std::string jwt = m + "/jwt";
  const std::string nodes = m + "/provisioned-nodes";
  const std::string versions = m + "/kubernetes-versions";
  const std::string resources = m + "/resources";
  expectRequests({
      {"list: zero and negative numbers sent, empty texts not",
       [](client::CloudAPI& a) {
         // Numbers and texts follow different rules here. A number is sent once it has been set,
         // so WithLimit(0) gives limit=0, whereas a text that was set but is empty counts as
         // nothing to send.
         return outcome(a.Alpha.RancherManagementClusters->GetManagementClusters(
             al::NewGetManagementClustersParams()
                 .WithCustomerID("c")
                 .WithLimit(0)
                 .WithSearch("")
                 .WithSortBy("")
                 .WithSortDirection(-1)
                 .WithStartAfter(0),
             nullptr));
       },
       "GET", listed.c_str()},
      {"list: defaults drop the customer, mask and search set before",
       [](client::CloudAPI& a) {
         // WithDefaults comes last on purpose, after values it must wipe out. The customer c is
         // gone, which leaves the double slash in the path. The mask f is gone, so no X-Fields
         // header is expected, and search=s is gone from the query.
         auto p = al::NewGetManagementClustersParams()
                      .WithCustomerID("c")
                      .WithXFields("f")
                      .WithSearch("s")
                      .WithDefaults();
         return outcome(a.Alpha.RancherManagementClusters->GetManagementClusters(p, nullptr));
       },
       "GET",
       "/api/1/alpha/customers//kubernetes/rancher/"
       "management-clusters?limit=25&sort_direction=1&start_after=0"},
      {"read one with a mask",
       [](client::CloudAPI& a) {
         // An empty mask is still a mask. The last two values of this row are an empty body and an
         // X-Fields header that is present with an empty value, unlike the rows that omit it and
         // expect no header.
         return outcome(a.Alpha.RancherManagementClusters->GetRancherManagementCluster(
             al::NewGetRancherManagementClusterParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m")
                 .WithXFields(""),
             nullptr));
       },
       "GET", m.c_str(), "", ""},
      {"update: an empty tag left out, no body",
       [](client::CloudAPI& a) {
         // Without SetDefaults there is no "latest" to fall back on, and the empty tag is dropped
         // like the empty search text. The target has no query at all.
         return outcome(a.Alpha.RancherManagementClusters->UpdateRancherManagementCluster(
             al::NewUpdateRancherManagementClusterParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m")
                 .WithTag(""),
             nullptr));
       },
       "PUT", m.c_str()},
      {"update without a record: no tag",
       [](client::CloudAPI& a) {
         // A null record is accepted and behaves like an empty one, not like one with defaults.
         // Both ids come out empty, so the path has "customers//" and ends in a slash, and no
         // tag=latest is added.
         return outcome(
             a.Alpha.RancherManagementClusters->UpdateRancherManagementCluster(nullptr, nullptr));
       },
       "PUT", "/api/1/alpha/customers//kubernetes/rancher/management-clusters/"},
      {"JWT: a PUT without body or query",
       [](client::CloudAPI& a) {
         // Both ids travel in the path, so the PUT is expected with an empty body.
         return outcome(a.Alpha.RancherManagementClusters->UpdateRancherManagementClusterJwt(
             al::NewUpdateRancherManagementClusterJwtParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m"),
             nullptr));
       },
       "PUT", jwt.c_str()},
      {"delete",
       [](client::CloudAPI& a) {
         // The target is the same as for reading or updating one cluster, so the method is what
         // this row pins down.
         return outcome(a.Alpha.RancherManagementClusters->DeleteRancherManagementCluster(
             al::NewDeleteRancherManagementClusterParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m"),
             nullptr));
       },
       "DELETE", m.c_str()},
      {"provisioned nodes",
       [](client::CloudAPI& a) {
         // The last path segment is "provisioned-nodes", not the shorter "nodes" that the
         // operation name might suggest.
         return outcome(a.Alpha.RancherManagementClusters->GetRancherManagementClusterNodes(
             al::NewGetRancherManagementClusterNodesParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m"),
             nullptr));
       },
       "GET", nodes.c_str()},
      {"supported versions",
       [](client::CloudAPI& a) {
         // The long operation name maps to the short segment "kubernetes-versions" under the one
         // cluster, so the cluster id is needed as well as the customer.
         return outcome(
             a.Alpha.RancherManagementClusters
                 ->ListRancherManagementClusterSupportedKubernetesVersions(
                     al::NewListRancherManagementClusterSupportedKubernetesVersionsParams()
                         .WithCustomerID("c")
                         .WithManagementClusterID("m"),
                     nullptr));
       },
       "GET", versions.c_str()},
      {"connected resources",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.RancherManagementClusters->RancherManagementClusterGetResources(
             al::NewRancherManagementClusterGetResourcesParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m"),
             nullptr));
       },
       "GET", resources.c_str()},
      {"dangling nodes: GET of the clean-up path",
       [](client::CloudAPI& a) {
         // Listing must stay a GET: the same path with PUT is the clean-up itself.
         return outcome(
             a.Alpha.RancherManagementClusters->ListDanglingNodesRancherManagementCluster(
                 al::NewListDanglingNodesRancherManagementClusterParams()
                     .WithCustomerID("c")
                     .WithManagementClusterID("m"),
                 nullptr));
       },
       "GET", vacuum.c_str()},
      {"clean-up without nodes: no body",
       [](client::CloudAPI& a) {
         // With no payload set, the body is empty, neither "null" nor "{}". The next row shows
         // that an empty payload object is something else.
         return outcome(a.Alpha.RancherManagementClusters->VacuumRancherManagementCluster(
             al::NewVacuumRancherManagementClusterParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m"),
             nullptr));
       },
       "PUT", vacuum.c_str()},
      {"clean-up with a node list that was never filled",
       [](client::CloudAPI& a) {
         // A payload object whose list was never filled is still written. Its nodes key stays and
         // holds null, so this body differs from the empty body of the row before.
         return outcome(a.Alpha.RancherManagementClusters->VacuumRancherManagementCluster(
             al::NewVacuumRancherManagementClusterParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m")
                 .WithPayload(
                     std::make_shared<
                         models::
                             TessmarStructsDrelmDataclassesRkeClusterSimpleKubernetesClusterNodeListStruct>()),
             nullptr));
       },
       "PUT", vacuum.c_str(), "{\"nodes\":null}\n"},
      {"clean-up of one dangling node",
       [](client::CloudAPI& a) {
         // The list is decoded from JSON text and then placed in a shared pointer, the form
         // WithPayload is given. The vm_id of 0 has to survive both decoding and encoding: a zero
         // that was set must not be dropped as if it were unset.
         auto list = std::make_shared<
             models::TessmarStructsDrelmDataclassesRkeClusterSimpleKubernetesClusterNodeListStruct>(
             decoded<
                 models::
                     TessmarStructsDrelmDataclassesRkeClusterSimpleKubernetesClusterNodeListStruct>(
                 R"({"nodes":[{"cloudspace_id":"cs","name":"n1","vm_id":0}]})"));
         return outcome(a.Alpha.RancherManagementClusters->VacuumRancherManagementCluster(
             al::NewVacuumRancherManagementClusterParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m")
                 .WithPayload(list),
             nullptr));
       },
       "PUT", vacuum.c_str(),
       "{\"nodes\":[{\"cloudspace_id\":\"cs\",\"name\":\"n1\",\"vm_id\":0}]}\n"},
  });
}

// This operation cannot go through checkRequests, which expects an Accept header of exactly
// "application/json". Its request is therefore inspected by hand.
TEST_F(AreaRancherManagementClusters, KubeConfigAcceptsJSONAndText) {
  // The answer is put in place before the call, because the call is what consumes it.
  answer(openapi_test::json(200, R"({"result":"apiVersion: v1"})"));
  auto p =
      al::NewGetManagementClusterKubeConfigParams().WithCustomerID("c").WithManagementClusterID(
          "m");
  auto r = api().Alpha.RancherManagementClusters->GetManagementClusterKubeConfig(p, nullptr);
  // A failed call has to stop the test here, since the next line dereferences the result.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->Result, std::optional<std::string>("apiVersion: v1"));
  auto got = server().last();
  // Both media types go into one header value, JSON first, joined by a comma and a space.
  EXPECT_EQ(got.header("Accept"), "application/json, text/plain");
  // A nullopt means that the header was not sent at all; an empty value would fail here.
  EXPECT_EQ(got.header("X-Fields"), std::nullopt);
  EXPECT_EQ(got.target, std::string(kMC) + "/m/kube-config");
}

// Only the handling of the answer matters in this test, so the calls pass null parameters and the
// requests are not compared.
TEST_F(AreaRancherManagementClusters, Answers) {
  // A success's Error text names the path template, with the customer id in braces, rather than
  // the path that was sent.
  const std::string mc = "/alpha/customers/{customer_id}/kubernetes/rancher/management-clusters";
  // An expected text ending in "..." is compared as a prefix. The new id is printed as an address
  // that changes from run to run, so the first text stops after "0x". For the id 7 given as a
  // number, only the leading "json: " of the decoding error is fixed.
  const AnswerCase created[] = {
      {"the new id", 200, R"({"management_cluster_id":"m-1"})",
       "ok: [POST " + mc + "][200] createRancherManagementClusterOK  &{ManagementClusterID:0x..."},
      {"an id as a number", 200, R"({"management_cluster_id":7})", "json: ..."},
  };
  checkAnswers(created, [&] {
    return api().Alpha.RancherManagementClusters->CreateRancherManagementCluster(nullptr, nullptr);
  });
  // A 2xx status is not enough for success: 201 is turned into an API error for the update.
  expectStatuses({{201, Outcome::APIError, apiErrorText("201 Created", 201)}}, [&] {
    return api().Alpha.RancherManagementClusters->UpdateRancherManagementCluster(nullptr, nullptr);
  });
}

TEST_F(AreaRancherManagementClusters, CleanUpAnswers) {
  // The list and the clean-up print the same template, so the two tables differ in the method and
  // the operation name that surround it.
  const std::string v =
      "/alpha/customers/{customer_id}/kubernetes/rancher/management-clusters/"
      "{management_cluster_id}/vacuum";
  // The first text stops at "[0x" because list entries are printed as addresses. A vm_id of "7"
  // fails the whole answer, as these nodes carry it as a number. The 404 text has no trailing dots
  // and must match in full.
  const AnswerCase dangling[] = {
      {"the dangling nodes", 200, R"({"result":[{"cloudspace_id":"cs","name":"n1","vm_id":7}]})",
       "ok: [GET " + v + "][200] listDanglingNodesRancherManagementClusterOK  &{Result:[0x..."},
      {"a machine id as text", 200, R"({"result":[{"vm_id":"7"}]})", "json: ..."},
      {"404 is no typed answer", 404, "{}",
       "unexpected response: 404 Not Found: {} (status 404): {}"},
  };
  checkAnswers(dangling, [] {
    return api().Alpha.RancherManagementClusters->ListDanglingNodesRancherManagementCluster(
        nullptr, nullptr);
  });
  // Success is printed as a plain value and not as an address, so the whole line can be compared.
  const AnswerCase cleaned[] = {
      {"cleaned", 200, R"({"success":true})",
       "ok: [PUT " + v + "][200] vacuumRancherManagementClusterOK  &{Success:true}"},
  };
  checkAnswers(cleaned, [] {
    return api().Alpha.RancherManagementClusters->VacuumRancherManagementCluster(nullptr, nullptr);
  });
}

TEST(AreaRancherManagementClustersModels, NodeHealth) {
  using NodeList = models::RancherManagementClusterNodeStructs;
  using Node = models::TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterNodeStruct;
  using Status =
      models::TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterNodeStatusStruct;
  using Result = models::TessmarStructsDrelmDataclassesRkeClusterCheckResultStruct;
  // A check that passes on its own. It is placed around the bad ones in the status row, to show
  // that good entries before or after them add nothing to the failures.
  const std::string check = R"({"name":"etcd","next_run":1700000000,"schedule":"*/5 * * * *"})";
  // The allowed levels are in lower case, so "warning" passes and "Error" does not.
  const std::string levels = "level in body should be one of [info warning error critical]";
  // Each row holds a name, the text obtained and the text expected. Nested failureList calls
  // mirror the nesting of the data. An empty text counts as present, so the second row passes with
  // "" in required fields, and its health {} passes although a status checked by itself needs
  // health_checks. In the status row two checks lack next_run and schedule, yet one inner list is
  // expected. A missing level yields just the presence failure, not the allowed values too.
  const TextCase cases[] = {
      {"no list", validation(decoded<NodeList>("{}")), "ok"},
      {"a node's health is not looked into",
       validation(decoded<Node>(
           R"({"cloudspace_id":"","cloudspace_name":"","health":{},"vm_id":"12","vm_name":""})")),
       "ok"},
      {"node empty", validation(Node{}),
       failureList({required("cloudspace_id"), required("cloudspace_name"), required("vm_id"),
                    required("vm_name")})},
      {"status: a null check skipped, the second of two bad checks reported alone",
       validation(decoded<Status>(R"({"health_checks":[null,)" + check + R"(,{"name":"a"},)" +
                                  check + R"(,{}]})")),
       failureList({failureList({required("next_run"), required("schedule")})})},
      {"status without checks", validation(decoded<Status>(R"({"timestamp":5})")),
       failureList({required("health_checks")})},
      {"result: messages by level, case counts",
       validation(decoded<Result>(
           R"({"messages":[{"level":"warning","message":"","timestamp":0},{"level":"Error","message":"m","timestamp":1}]})")),
       failureList({failureList({levels}), required("success")})},
      {"message without level: only the presence failure",
       validation(
           decoded<Result>(R"({"messages":[{"message":"","timestamp":0}],"success":false})")),
       failureList({failureList({required("level")})})},
  };
  expectTexts(cases);
  EXPECT_EQ(marshalled(decoded<NodeList>(R"({"result":null})")), R"({"result":null})");
  // Fields that were never given are written as null instead of being left out, and health appears
  // as an object even though the input had none.
  EXPECT_EQ(
      marshalled(decoded<Node>(R"({"vm_id":"12"})")),
      R"({"cloudspace_id":null,"cloudspace_name":null,"health":{"health_checks":null},"vm_id":"12","vm_name":null})");
  // The two empty values are treated differently: the empty list stays as [], while a timestamp of
  // 0 is left out.
  EXPECT_EQ(marshalled(decoded<Status>(R"({"health_checks":[],"timestamp":0})")),
            R"({"health_checks":[]})");
  // UnmarshalBinary is called directly here because the failure is the result wanted. A
  // provisioned node keeps vm_id as text, so the number 12 is refused.
  Node n;
  EXPECT_FALSE(n.UnmarshalBinary(R"({"vm_id":12})"));
  Status st;
  // The timestamp is a whole number, and a fraction is refused rather than rounded.
  EXPECT_FALSE(st.UnmarshalBinary(R"({"timestamp":1.5})"));
}

TEST(AreaRancherManagementClustersModels, TypesAndChecks) {
  // A node entry's vm_id is a number, a JWT result entry's a text.
  Full bad;
  // One entry of the wrong type makes decoding of the whole cluster fail.
  EXPECT_FALSE(bad.UnmarshalBinary(R"({"management_cluster_nodes":[{"vm_id":"12"}]})"));
  Jwt badJwt;
  EXPECT_FALSE(badJwt.UnmarshalBinary(R"({"failed_vms":[{"vm_id":12}]})"));
  // The empty succeeded_vms list satisfies the presence check, so the single failure comes from
  // the failed entry, one level down.
  EXPECT_EQ(
      validation(decoded<Jwt>(R"({"failed_vms":[{"cloudspace_id":"c"}],"succeeded_vms":[]})")),
      failureList({failureList({required("vm_id")})}));
  // Both lists are reported together: a first missing field does not end the check.
  EXPECT_EQ(validation(Jwt{}), failureList({required("failed_vms"), required("succeeded_vms")}));

  // physical_storage is not among the required fields, which is why a body without it is valid.
  EXPECT_EQ(validation(Creation{}),
            failureList({required("cloudspace_id"), required("cluster_type"),
                         required("domain_name"), required("external_network_ip"), required("name"),
                         required("ssl_certificate_source")}));
  // The empty texts are enough for the required fields, which leaves "single" in lower case as the
  // one thing wrong.
  auto single = decoded<Creation>(
      R"({"cloudspace_id":"","cluster_type":"single","domain_name":"","external_network_ip":"","name":"","ssl_certificate_source":"LETS_ENCRYPT"})");
  EXPECT_EQ(
      validation(single),
      "validation failure list:\ncluster_type in body should be one of [HIGHLY_AVAILABLE SINGLE]");
  // npos means the key is nowhere in the output, not even with a null value.
  EXPECT_EQ(marshalled(decoded<Creation>(R"({"name":"n"})")).find("physical_storage"),
            std::string::npos);

  auto full = decoded<Full>(
      R"({"cloudspace_id":"c","cluster_type":"SINGLE","domain_name":"d","external_network_ip":"e","management_cluster_id":"m","management_cluster_nodes":[],"name":"n","ssl_certificate_source":"CERTIFICATE_STORE","status":"RUNNING"})");
  EXPECT_EQ(validation(full), "ok");
  // The input has no rancher_version, yet the output writes it as an object with null members.
  // Searching for this fragment keeps the check independent of the other fields.
  EXPECT_NE(marshalled(full).find(
                R"("rancher_version":{"supported_kubernetes_versions":null,"tag":null})"),
            std::string::npos)
      << marshalled(full);
}

}  // namespace
}  // namespace area_test::rancher_management_clusters_area
