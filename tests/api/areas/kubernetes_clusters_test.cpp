// Kubernetes clusters and node pools of a management cluster: three records without X-Fields,
// delete and upgrade answers that are never read, the kube-config read that accepts JSON and
// text, the scale size only in the query (zero and negative sizes included), install and
// uninstall of ingress on one path, the names in Error texts re-cased from the identifiers, and
// the count and machine-id type traps of the cluster, pool and node records.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/alpha/create_rancher_management_cluster_kubernetes_cluster_parameters.h"
#include "swagger/generated/client/alpha/create_rancher_management_cluster_kubernetes_cluster_responses.h"
#include "swagger/generated/client/alpha/get_management_cluster_kube_config_parameters.h"
#include "swagger/generated/client/alpha/get_management_cluster_kube_config_responses.h"
#include "swagger/generated/client/alpha/kubernetes_clusters_service.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_delete_kubernetes_cluster_node_pool_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_delete_kubernetes_cluster_node_pool_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_delete_kubernetes_cluster_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_delete_kubernetes_cluster_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_kube_config_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_kube_config_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_node_pool_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_node_pool_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_resources_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_resources_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_clusters_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_clusters_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_kubernetes_cluster_get_node_pool_nodes_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_kubernetes_cluster_get_node_pool_nodes_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_kubernetes_cluster_install_integration_components_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_kubernetes_cluster_install_integration_components_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_kubernetes_cluster_node_pool_install_ingress_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_kubernetes_cluster_node_pool_install_ingress_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_kubernetes_cluster_node_pool_uninstall_ingress_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_kubernetes_cluster_node_pool_uninstall_ingress_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_list_kubernetes_cluster_add_node_pool_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_list_kubernetes_cluster_add_node_pool_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_list_kubernetes_cluster_node_pools_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_list_kubernetes_cluster_node_pools_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_scale_kubernetes_cluster_node_pool_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_scale_kubernetes_cluster_node_pool_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_upgrade_kubernetes_cluster_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_upgrade_kubernetes_cluster_responses.h"
#include "swagger/generated/client/alpha/rancher_management_clusters_service.h"
#include "swagger/generated/models/rancher_management_cluster_kubernetes_cluster_node_pool_structs.h"
#include "swagger/generated/models/rancher_management_cluster_kubernetes_cluster_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_create_rancher_management_cluster_kubernetes_cluster_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_kubernetes_cluster_node_pool_definition_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_kubernetes_cluster_node_pool_node_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_kubernetes_cluster_node_pool_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_kubernetes_cluster_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_supported_kubernetes_cluster_version_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_simple_kubernetes_cluster_node_list_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_simple_kubernetes_cluster_node_struct.h"
#include "text_table.h"

namespace area_test::kubernetes_clusters_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;
using Definition = models::
    TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterKubernetesClusterNodePoolDefinitionStruct;
using Cluster =
    models::TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterKubernetesClusterStruct;
using Pool = models::
    TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterKubernetesClusterNodePoolStruct;
using PoolNode = models::
    TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterKubernetesClusterNodePoolNodeStruct;
using SimpleNode =
    models::TessmarStructsDrelmDataclassesRkeClusterSimpleKubernetesClusterNodeStruct;
using NodeList =
    models::TessmarStructsDrelmDataclassesRkeClusterSimpleKubernetesClusterNodeListStruct;
using Version =
    models::TessmarStructsDrelmDataclassesRkeClusterRancherSupportedKubernetesClusterVersionStruct;
using Create = models::
    TessmarStructsDrelmDataclassesRkeClusterCreateRancherManagementClusterKubernetesClusterStruct;

using AreaKubernetesClusters = AreaClientTest;

// The ids c and m in this path are the ones that cluster() sets; changing one side without the
// other breaks the expected targets.
constexpr const char* kKC =
    "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters/m/kubernetes-clusters";
// This is the path above followed by /k/node-pools/p, spelled out in full because two char
// pointers cannot be joined at compile time with +. Both texts have to change together.
constexpr const char* kPool =
    "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters/m/kubernetes-clusters/k/"
    "node-pools/p";
// Result texts name the path template, with its placeholders unfilled and without the /api/1
// prefix that real targets carry. This is why the answer tests can compare full texts while
// passing no parameters.
const std::string kTmpl =
    "/alpha/customers/{customer_id}/kubernetes/rancher/management-clusters/"
    "{management_cluster_id}/kubernetes-clusters";

// Most operations address one Kubernetes cluster; the pool operations one pool of it.
template <class P>
P cluster(P p) {
  // As a template this works for every parameter type that has these three setters. The record is
  // taken by value and returned, so a call can be wrapped directly around a New...Params()
  // expression and chained with further With... setters.
  p.SetCustomerID("c");
  p.SetManagementClusterID("m");
  p.SetKubernetesClusterID("k");
  return p;
}
template <class P>
P pool(P p) {
  // The cluster's three ids are filled in first and the pool id is added to the result, so a pool
  // operation needs just this one wrapper. The record is moved in and assigned back, so p is valid
  // again when the setter runs.
  p = cluster(std::move(p));
  p.SetNodePoolID("p");
  return p;
}

// Builds a definition that sets every required field, with a new record on each call, so rows do
// not share state. The argument varies the one field whose false value is treated differently on
// writing.
std::shared_ptr<Definition> workers(bool physicalStorage) {
  auto d = std::make_shared<Definition>();
  d->CloudspaceID = "cs";
  d->Cpus = 4;
  // Master and PinCpus are explicitly false, not unset: both are required, and false still counts
  // as present in validation and is written out.
  d->Master = false;
  d->Memory = 8192;
  d->Name = "workers";
  d->NodeCount = 3;
  // This flag is a plain bool without an unset state, so false is dropped from the JSON and only
  // true is written. A reader of the body sees no difference between "false" and "not given".
  d->PhysicalStorage = physicalStorage;
  d->PinCpus = false;
  return d;
}

TEST_F(AreaKubernetesClusters, Requests) {
  // The rows below keep only the char pointers of these strings, taken with c_str(). The strings
  // must therefore be named locals that outlive expectRequests; a temporary built inside a row
  // would leave a dangling pointer.
  const std::string k = std::string(kKC) + "/k";
  const std::string pools = k + "/node-pools";
  const std::string scale = std::string(kPool) + "/scale";
  const std::string ingress = std::string(kPool) + "/install-ingress";
  const std::string slashed = std::string(kKC) + "/k%2F1";
  const std::string upgrade = k + "/upgrade";
  const std::string resources = k + "/resources";
  const std::string integration = k + "/integration";
  const std::string scaleZero = scale + "?new_size=0";
  const std::string scaleNegative = scale + "?new_size=-2";
  const std::string nodes = std::string(kPool) + "/nodes";
  // A row is a name, the call, the method and the target, then optionally the expected body and
  // the X-Fields value. Targets are compared with their query, so an extra or absent parameter
  // shows up as a different target.
  expectRequests({
      {"create: body with its node pools",
       [](client::CloudAPI& a) {
         // The body is written with sorted keys, name, node_pools and version, and the nested pool
         // follows the same rule. Because its physical storage is false, physical_storage does not
         // appear in the pool, while master and pin_cpus do.
         auto body = std::make_shared<Create>();
         body->Name = "prod";
         body->Version = "v1.28.4";
         body->NodePools = std::vector<std::shared_ptr<Definition>>{workers(false)};
         auto p = al::NewCreateRancherManagementClusterKubernetesClusterParams()
                      .WithCustomerID("c")
                      .WithManagementClusterID("m")
                      .WithPayload(body);
         return outcome(a.Alpha.KubernetesClusters->CreateRancherManagementClusterKubernetesCluster(
             p, nullptr));
       },
       "POST", kKC,
       "{\"name\":\"prod\",\"node_pools\":[{\"cloudspace_id\":\"cs\",\"cpus\":4,\"master\":false,"
       "\"memory\":8192,\"name\":\"workers\",\"node_count\":3,\"pin_cpus\":false}],"
       "\"version\":\"v1.28.4\"}\n"},
      {"list with an empty field mask, still sent",
       [](client::CloudAPI& a) {
         // The mask is optional, and setting it to "" makes it present, so the header goes out
         // empty. Leaving out WithXFields is the way to send no header.
         auto p = al::NewRancherManagementClusterGetKubernetesClustersParams()
                      .WithCustomerID("c")
                      .WithManagementClusterID("m")
                      .WithXFields("");
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterGetKubernetesClusters(p, nullptr));
       },
       "GET", kKC, "", ""},
      {"read one, the id one path segment",
       [](client::CloudAPI& a) {
         // The wrapper fills in all three ids first, and the next line replaces the cluster id, so
         // the order of the two matters. The slash of k/1 becomes %2F and the id stays one
         // segment.
         auto p = cluster(al::NewRancherManagementClusterGetKubernetesClusterParams());
         p.SetKubernetesClusterID("k/1");
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterGetKubernetesCluster(p, nullptr));
       },
       "GET", slashed.c_str()},
      {"delete: no X-Fields member",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.KubernetesClusters->RancherManagementClusterDeleteKubernetesCluster(
             cluster(al::NewRancherManagementClusterDeleteKubernetesClusterParams()), nullptr));
       },
       "DELETE", k.c_str()},
      {"upgrade without a version: no body",
       [](client::CloudAPI& a) {
         // No payload is attached, so the PUT has no body at all, not an empty object. The client
         // does not insist on a version and leaves that decision to the server.
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterUpgradeKubernetesCluster(
                 cluster(al::NewRancherManagementClusterUpgradeKubernetesClusterParams()),
                 nullptr));
       },
       "PUT", upgrade.c_str()},
      {"upgrade to a version",
       [](client::CloudAPI& a) {
         auto v = std::make_shared<Version>();
         v->Version = "v1.29.0";
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterUpgradeKubernetesCluster(
                 cluster(al::NewRancherManagementClusterUpgradeKubernetesClusterParams())
                     .WithPayload(v),
                 nullptr));
       },
       "PUT", upgrade.c_str(), "{\"version\":\"v1.29.0\"}\n"},
      {"connected resources",
       [](client::CloudAPI& a) {
         // The mask is passed on as the text it is given and ends up in the header, not in the
         // query: the target stays the bare resources path.
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterGetKubernetesClusterResources(
                 cluster(al::NewRancherManagementClusterGetKubernetesClusterResourcesParams())
                     .WithXFields("vms"),
                 nullptr));
       },
       "GET", resources.c_str(), "", "vms"},
      {"integration components: a PUT without body or query",
       [](client::CloudAPI& a) {
         // All this operation needs is in its path: the three ids and the fixed last segment. The
         // row would catch a stray body or query, as it expects neither.
         return outcome(
             a.Alpha.KubernetesClusters
                 ->RancherManagementClusterKubernetesClusterInstallIntegrationComponents(
                     cluster(
                         al::NewRancherManagementClusterKubernetesClusterInstallIntegrationComponentsParams()),
                     nullptr));
       },
       "PUT", integration.c_str()},
      {"node pools",
       [](client::CloudAPI& a) {
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterListKubernetesClusterNodePools(
                 cluster(al::NewRancherManagementClusterListKubernetesClusterNodePoolsParams()),
                 nullptr));
       },
       "GET", pools.c_str()},
      {"add a pool without physical storage: the plain flag left out",
       [](client::CloudAPI& a) {
         // The pool definition is the whole body here, not an item of node_pools as in the create
         // call, but it is written by the same rules: seven keys, with the false storage flag left
         // out.
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterListKubernetesClusterAddNodePool(
                 cluster(al::NewRancherManagementClusterListKubernetesClusterAddNodePoolParams())
                     .WithPayload(workers(false)),
                 nullptr));
       },
       "POST", pools.c_str(),
       "{\"cloudspace_id\":\"cs\",\"cpus\":4,\"master\":false,\"memory\":8192,\"name\":\"workers\","
       "\"node_count\":3,\"pin_cpus\":false}\n"},
      {"add a pool on physical storage",
       [](client::CloudAPI& a) {
         // Only the argument differs from the row above. With true, physical_storage appears as an
         // eighth key in its alphabetical place, between node_count and pin_cpus.
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterListKubernetesClusterAddNodePool(
                 cluster(al::NewRancherManagementClusterListKubernetesClusterAddNodePoolParams())
                     .WithPayload(workers(true)),
                 nullptr));
       },
       "POST", pools.c_str(),
       "{\"cloudspace_id\":\"cs\",\"cpus\":4,\"master\":false,\"memory\":8192,\"name\":\"workers\","
       "\"node_count\":3,\"physical_storage\":true,\"pin_cpus\":false}\n"},
      {"add a pool without a body",
       [](client::CloudAPI& a) {
         // A missing payload is no local error even for a call that adds something: the POST is
         // sent with no body.
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterListKubernetesClusterAddNodePool(
                 cluster(al::NewRancherManagementClusterListKubernetesClusterAddNodePoolParams()),
                 nullptr));
       },
       "POST", pools.c_str()},
      {"read a pool",
       [](client::CloudAPI& a) {
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterGetKubernetesClusterNodePool(
                 pool(al::NewRancherManagementClusterGetKubernetesClusterNodePoolParams()),
                 nullptr));
       },
       "GET", kPool},
      {"delete a pool",
       [](client::CloudAPI& a) {
         // Deleting a pool does take a field mask, unlike deleting a cluster, because its answer
         // has a payload to which the mask can apply.
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterDeleteKubernetesClusterNodePool(
                 pool(al::NewRancherManagementClusterDeleteKubernetesClusterNodePoolParams())
                     .WithXFields("success"),
                 nullptr));
       },
       "DELETE", kPool, "", "success"},
      {"scale without a size: no query",
       [](client::CloudAPI& a) {
         // This row and the next form a pair: an unset size leaves the query away, while a size of
         // 0 is a real value and must be sent. Treating 0 as unset would turn "scale to zero" into
         // a request without a size.
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterScaleKubernetesClusterNodePool(
                 pool(al::NewRancherManagementClusterScaleKubernetesClusterNodePoolParams()),
                 nullptr));
       },
       "PUT", scale.c_str()},
      {"scale to zero",
       [](client::CloudAPI& a) {
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterScaleKubernetesClusterNodePool(
                 pool(al::NewRancherManagementClusterScaleKubernetesClusterNodePoolParams())
                     .WithNewSize(0),
                 nullptr));
       },
       "PUT", scaleZero.c_str()},
      {"scale to a negative size, passed on as it is",
       [](client::CloudAPI& a) {
         // The client checks no range, so -2 reaches the target as it stands. A caller that wants
         // to keep negative sizes from the server has to test for them itself.
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterScaleKubernetesClusterNodePool(
                 pool(al::NewRancherManagementClusterScaleKubernetesClusterNodePoolParams())
                     .WithNewSize(-2),
                 nullptr));
       },
       "PUT", scaleNegative.c_str()},
      {"nodes of a pool",
       [](client::CloudAPI& a) {
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterKubernetesClusterGetNodePoolNodes(
                 pool(al::NewRancherManagementClusterKubernetesClusterGetNodePoolNodesParams()),
                 nullptr));
       },
       "GET", nodes.c_str()},
      {"install ingress",
       [](client::CloudAPI& a) {
         // Installing and uninstalling share one expected path, and only the method, PUT here and
         // DELETE below, tells them apart. Checking the target alone would not notice a mix-up of
         // the two.
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterKubernetesClusterNodePoolInstallIngress(
                 pool(
                     al::NewRancherManagementClusterKubernetesClusterNodePoolInstallIngressParams()),
                 nullptr));
       },
       "PUT", ingress.c_str()},
      {"uninstall ingress: the same path with DELETE",
       [](client::CloudAPI& a) {
         return outcome(
             a.Alpha.KubernetesClusters->RancherManagementClusterKubernetesClusterNodePoolUninstallIngress(
                 pool(
                     al::NewRancherManagementClusterKubernetesClusterNodePoolUninstallIngressParams()),
                 nullptr));
       },
       "DELETE", ingress.c_str()},
  });
}

// Both kube-config reads, the management cluster's and a Kubernetes cluster's, take JSON and text.
TEST_F(AreaKubernetesClusters, KubeConfigAcceptsJSONAndText) {
  using KubeConfig = sdk::core::Result<std::optional<std::string>>;
  // The two operations return different result types, so this generic lambda folds both into one.
  // An error is passed through; a success yields the optional text of the payload. The outer
  // result thus tells whether the call worked, the inner optional whether a text was there.
  const auto result = [](auto r) -> KubeConfig {
    if (!r) return sdk::core::fail(r.error());
    return (*r)->GetPayload()->Result;
  };
  // The calls are kept as std::function because their lambdas capture by reference and so do not
  // convert to plain function pointers. They run only inside the loop, after the answer for the
  // round has been set.
  struct Operation {
    const char* name;
    std::function<KubeConfig()> call;
    std::string target;
  } operations[] = {
      {"management cluster",
       [&] {
         return result(api().Alpha.RancherManagementClusters->GetManagementClusterKubeConfig(
             al::NewGetManagementClusterKubeConfigParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m"),
             nullptr));
       },
       "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters/m/kube-config"},
      {"Kubernetes cluster",
       [&] {
         return result(
             api().Alpha.KubernetesClusters->RancherManagementClusterGetKubernetesClusterKubeConfig(
                 cluster(al::NewRancherManagementClusterGetKubernetesClusterKubeConfigParams()),
                 nullptr));
       },
       std::string(kKC) + "/k/kube-config"},
  };
  // In the JSON row the \n inside the raw string is a JSON escape, which decoding turns into the
  // real line breaks of the expected text. Both empty bodies succeed without a result whatever
  // their type, while a text that is not empty fails, because the payload is a record and cannot
  // hold plain text.
  struct Case {
    const char* name;
    const char* contentType;
    std::string body;
    std::optional<std::string> result;  // nullopt: no result; "!": the call fails
  } cases[] = {
      {"JSON", "application/json", R"({"result":"apiVersion: v1\nkind: Config\n"})",
       "apiVersion: v1\nkind: Config\n"},
      {"empty JSON body", "application/json", "", std::nullopt},
      {"empty text", "text/plain", "", std::nullopt},
      {"text has no place in the record", "text/plain", "apiVersion: v1\n", "!"},
  };
  // Every operation runs through every case, 2 times 4 rounds, so both calls are held to the same
  // behaviour. The trace names both parts, since a failure line alone would not tell which round
  // it came from.
  for (const auto& op : operations) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(op.name) + ": " + c.name);
      // Requests of earlier rounds are dropped, so last() below can only return the one sent in
      // this round.
      server().clearRequests();
      answer(openapi_test::Answer{200, "", {{"Content-Type", c.contentType}}, c.body});
      auto r = op.call();
      auto got = server().last();
      // The request is checked before the result, so its target and headers are also covered in
      // the round where the call is meant to fail.
      EXPECT_EQ(got.target, op.target);
      EXPECT_EQ(got.header("Accept"), "application/json, text/plain");
      EXPECT_EQ(got.header("X-Fields"), std::nullopt);
      // The mark is tested before the success path. An expected result of nullopt never equals
      // "!", so the two empty bodies go on to the checks below.
      if (c.result == "!") {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "cannot decode a text/plain answer into this payload");
        // A failed call has no value to read, so the round ends here instead of reaching the
        // dereference below.
        continue;
      }
      ASSERT_TRUE(r) << r.error().text();
      // Compares two optionals, so nullopt is a proper expected value here: the assert above
      // covers only the call, not the presence of a text.
      EXPECT_EQ(*r, c.result);
    }
  }
}

TEST_F(AreaKubernetesClusters, Answers) {
  // Delete and upgrade never read what comes with their 200; any other status is no success.
  expectStatuses(
      {{200, Outcome::Success,
        "[DELETE " + kTmpl +
            "/{kubernetes_cluster_id}][200] rancherManagementClusterDeleteKubernetesClusterOK "},
       {204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [] {
        // Null parameters are enough because these rows look only at the outcome and the text, and
        // the text shows the unfilled template instead of the ids.
        return api().Alpha.KubernetesClusters->RancherManagementClusterDeleteKubernetesCluster(
            nullptr, nullptr);
      });
  expectStatuses(
      {{200, Outcome::Success,
        "[PUT " + kTmpl +
            "/{kubernetes_cluster_id}/upgrade][200] "
            "rancherManagementClusterUpgradeKubernetesClusterOK "}},
      [] {
        return api().Alpha.KubernetesClusters->RancherManagementClusterUpgradeKubernetesCluster(
            nullptr, nullptr);
      });

  // Pool operations hang below this template; the scale row adds the pool id to it, while adding a
  // pool posts to it directly.
  const std::string pools = kTmpl + "/{kubernetes_cluster_id}/node-pools";
  // Expected texts start with "ok: " for a success and end in "..." where the rest is left open,
  // for instance after 0x, where the address of an item would differ between runs. A cluster's
  // node count is a text, so "3" decodes and the number 3 fails the whole call. An empty body
  // still succeeds, with an empty list.
  const AnswerCase listed[] = {
      {"empty body: no list", 200, "",
       "ok: [GET " + kTmpl +
           "][200] rancherManagementClusterGetKubernetesClustersOK  &{Result:[]}"},
      {"a count as text", 200, R"({"result":[{"node_count":"3"}]})",
       "ok: [GET " + kTmpl +
           "][200] rancherManagementClusterGetKubernetesClustersOK  &{Result:[0x..."},
      {"a count as a number", 200, R"({"result":[{"node_count":3}]})", "json: ..."},
      {"204 is no success", 204, "", "unexpected response: 204 No Content: ..."},
  };
  checkAnswers(listed, [] {
    return api().Alpha.KubernetesClusters->RancherManagementClusterGetKubernetesClusters(nullptr,
                                                                                         nullptr);
  });
  // Unlike delete and upgrade this call decodes its answer, so the text goes on after the
  // operation name with the printed record.
  const AnswerCase integration[] = {
      {"success", 200, R"({"success":true})",
       "ok: [PUT " + kTmpl +
           "/{kubernetes_cluster_id}/integration][200] "
           "rancherManagementClusterKubernetesClusterInstallIntegrationComponentsOK  "
           "&{Success:true}"},
  };
  checkAnswers(integration, [] {
    return api()
        .Alpha.KubernetesClusters
        ->RancherManagementClusterKubernetesClusterInstallIntegrationComponents(nullptr, nullptr);
  });
  // The body says success is false, yet the call counts as a success: only the status and the
  // decoding decide that. Callers have to look at the flag in the payload themselves.
  const AnswerCase scaled[] = {
      {"success", 200, R"({"success":false})",
       "ok: [PUT " + pools +
           "/{node_pool_id}/scale][200] rancherManagementClusterScaleKubernetesClusterNodePoolOK  "
           "&{Success:false}"},
  };
  checkAnswers(scaled, [] {
    return api().Alpha.KubernetesClusters->RancherManagementClusterScaleKubernetesClusterNodePool(
        nullptr, nullptr);
  });
  // For a pool the node count is a number, the reverse of the cluster above: 3 decodes and "3"
  // fails. The same key has two types in related records, so code cannot be shared between them
  // blindly.
  const AnswerCase pooled[] = {
      {"the new pool", 200, R"({"id":"p","node_count":3,"roles":[{"role":"worker"}]})",
       "ok: [POST " + pools +
           "][200] rancherManagementClusterListKubernetesClusterAddNodePoolOK  &{..."},
      {"a count as text", 200, R"({"node_count":"3"})", "json: ..."},
  };
  checkAnswers(pooled, [] {
    return api().Alpha.KubernetesClusters->RancherManagementClusterListKubernetesClusterAddNodePool(
        nullptr, nullptr);
  });
}

TEST(AreaKubernetesClustersModels, DecodingTraps) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // decodes into a new temporary record, so no row can see what another left behind.
    std::string (*read)(std::string_view);
    const char* json;
    // Says whether decoding alone should work. Required keys play no part in it: most inputs hold
    // a single key and would fail validation.
    bool decodes;
  } cases[] = {
      {"cluster count as text",
       [](std::string_view j) { return failure(Cluster{}.UnmarshalBinary(j)); },
       R"({"node_count":"3"})", true},
      {"cluster count as a number",
       [](std::string_view j) { return failure(Cluster{}.UnmarshalBinary(j)); },
       R"({"node_count":3})", false},
      {"pool count as text", [](std::string_view j) { return failure(Pool{}.UnmarshalBinary(j)); },
       R"({"node_count":"3"})", false},
      {"pool node id as text",
       [](std::string_view j) { return failure(PoolNode{}.UnmarshalBinary(j)); },
       R"({"vm_id":"12"})", false},
      {"simple node id as text",
       [](std::string_view j) { return failure(SimpleNode{}.UnmarshalBinary(j)); },
       R"({"vm_id":"12"})", false},
      {"definition count as text",
       [](std::string_view j) { return failure(Definition{}.UnmarshalBinary(j)); },
       R"({"node_count":"3"})", false},
      {"definition cpus with a fraction",
       [](std::string_view j) { return failure(Definition{}.UnmarshalBinary(j)); },
       R"({"cpus":2.5})", false},
      {"definition count as a number",
       [](std::string_view j) { return failure(Definition{}.UnmarshalBinary(j)); },
       R"({"node_count":3})", true},
  };
  // failure() gives "ok" when there was no error and the error's text otherwise, so comparing with
  // "ok" turns it into a yes or no. The exact wording of the errors is left open and is only
  // printed when a row fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.read(c.json);
    EXPECT_EQ(got == "ok", c.decodes) << got;
  }

  // A failed decode leaves the record as it was.
  Pool kept = decoded<Pool>(R"({"id":"p1"})");
  // The new id is valid and stands before the bad count, so a decoder that filled the fields as it
  // read them would already have stored p2. Finding p1 afterwards shows that the record changes
  // only if the whole input decodes.
  EXPECT_FALSE(kept.UnmarshalBinary(R"({"id":"p2","node_count":"3"})"));
  EXPECT_EQ(kept.ID, std::optional<std::string>("p1"));
}

TEST(AreaKubernetesClustersModels, Validation) {
  // This message is for a role that is present but not one of the two allowed values. The
  // comparison is case-sensitive: "Worker" fails while "worker" passes.
  const std::string roles = "role in body should be one of [control-plane worker]";
  // The keys stand without braces and without roles, so each row can close the object with its own
  // variant of roles. All values are empty or 0, which is enough, because these fields are checked
  // for presence only.
  const std::string poolBase =
      R"("cloudspace_id":"","driver":"","hostname_prefix":"","id":"","name":"","node_count":0,"status":"")";
  // Each row pairs a validation text, computed while the table is built, with the expected one.
  // Failures come in key order, and a nested list takes the place of its key: in the creation row
  // it stands between name and version. Lists stop at the first failing item, so {"name":"b"} is
  // reported with its six missing keys and the {} after it is not. Null items are skipped. An
  // empty roles list passes, but null roles count as missing.
  const TextCase cases[] = {
      {"cluster with empty values",
       validation(decoded<Cluster>(
           R"({"id":"","name":"","node_count":"","provider":"","status":"","version":""})")),
       "ok"},
      {"cluster empty", validation(Cluster{}),
       failureList({required("id"), required("name"), required("node_count"), required("provider"),
                    required("status"), required("version")})},
      {"pool with no roles", validation(decoded<Pool>("{" + poolBase + R"(,"roles":[]})")), "ok"},
      {"pool with null roles", validation(decoded<Pool>("{" + poolBase + R"(,"roles":null})")),
       failureList({required("roles")})},
      {"pool roles: null skipped, both roles pass",
       validation(decoded<Pool>("{" + poolBase +
                                R"(,"roles":[null,{"role":"worker"},{"role":"control-plane"}]})")),
       "ok"},
      {"pool roles: the first failing one only",
       validation(decoded<Pool>(
           R"({"driver":"","hostname_prefix":"","id":"","name":"","node_count":0,"status":"","roles":[{"role":"worker"},{"role":"Worker"},{}]})")),
       failureList({required("cloudspace_id"), failureList({roles})})},
      {"role missing: only the presence failure",
       validation(decoded<Pool>("{" + poolBase + R"(,"roles":[{}]})")),
       failureList({failureList({required("role")})})},
      {"pool node without machine id",
       validation(decoded<PoolNode>(R"({"id":"","name":"","phase":""})")), "ok"},
      {"pool node empty", validation(PoolNode{}),
       failureList({required("id"), required("name"), required("phase")})},
      {"simple node with machine id 0",
       validation(decoded<SimpleNode>(R"({"cloudspace_id":"","name":"","vm_id":0})")), "ok"},
      {"simple node without machine id",
       validation(decoded<SimpleNode>(R"({"cloudspace_id":"","name":""})")),
       failureList({required("vm_id")})},
      {"node list empty", validation(decoded<NodeList>(R"({"nodes":[]})")), "ok"},
      {"node list without nodes", validation(NodeList{}), failureList({required("nodes")})},
      {"definition with false flags", validation(*workers(false)), "ok"},
      {"definition empty", validation(Definition{}),
       failureList({required("cloudspace_id"), required("cpus"), required("master"),
                    required("memory"), required("name"), required("node_count"),
                    required("pin_cpus")})},
      {"creation: the first failing pool's own list",
       validation(decoded<Create>(
           R"({"node_pools":[null,{"cloudspace_id":"cs","cpus":1,"master":true,"memory":1,"name":"a","node_count":1,"pin_cpus":true},{"name":"b"},{}]})")),
       failureList({required("name"),
                    failureList({required("cloudspace_id"), required("cpus"), required("master"),
                                 required("memory"), required("node_count"), required("pin_cpus")}),
                    required("version")})},
      {"list without result",
       validation(models::RancherManagementClusterKubernetesClusterStructs{}), "ok"},
      {"pool list: first failing pool",
       validation(decoded<models::RancherManagementClusterKubernetesClusterNodePoolStructs>(
           "{\"result\":[{" + poolBase + R"(,"roles":[]},{}]})")),
       failureList({failureList({required("cloudspace_id"), required("driver"),
                                 required("hostname_prefix"), required("id"), required("name"),
                                 required("node_count"), required("roles"), required("status")})})},
  };
  expectTexts(cases);
  // In a pool node the machine id is a plain number and not required, so 0 is dropped on writing
  // and cannot be told from an absent id. In the simple node the id is required, and there 0
  // passes validation while an absent one fails.
  EXPECT_EQ(marshalled(decoded<PoolNode>(R"({"id":"n","name":"","phase":"","vm_id":0})")),
            R"({"id":"n","name":"","phase":""})");
  // An unset list is written as null although validation accepts it as absent, so "valid" does not
  // mean that a caller finds a list there.
  EXPECT_EQ(marshalled(models::RancherManagementClusterKubernetesClusterStructs{}),
            R"({"result":null})");
  // The seven keys written as null are the seven that validation reports as missing for an empty
  // definition. The plain storage flag appears in neither: it is never missing, and its false is
  // not written.
  EXPECT_EQ(
      marshalled(Definition{}),
      R"({"cloudspace_id":null,"cpus":null,"master":null,"memory":null,"name":null,"node_count":null,"pin_cpus":null})");
}

}  // namespace
}  // namespace area_test::kubernetes_clusters_area
