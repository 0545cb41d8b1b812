// Rancher management clusters: the list's defaults only after SetDefaults, the update's "latest"
// tag, a creation body whose physical_storage may be absent or an explicit false, the kube-config
// read that accepts JSON and text and sends no X-Fields, and vm_id kept as the type each record
// gives it.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/alpha/create_rancher_management_cluster_parameters.h"
#include "swagger/generated/client/alpha/create_rancher_management_cluster_responses.h"
#include "swagger/generated/client/alpha/get_management_cluster_kube_config_parameters.h"
#include "swagger/generated/client/alpha/get_management_cluster_kube_config_responses.h"
#include "swagger/generated/client/alpha/get_management_clusters_parameters.h"
#include "swagger/generated/client/alpha/get_management_clusters_responses.h"
#include "swagger/generated/client/alpha/update_rancher_management_cluster_parameters.h"
#include "swagger/generated/client/alpha/update_rancher_management_cluster_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_creation_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_management_cluster_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_update_cluster_jwt_result.h"

namespace area_test::rancher_management_clusters_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;
using Creation = models::TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterCreationStruct;
using Full = models::TessmarStructsDrelmDataclassesRkeClusterRancherManagementClusterStruct;
using Jwt = models::TessmarStructsDrelmDataclassesRkeClusterUpdateClusterJwtResult;

using AreaRancherManagementClusters = AreaClientTest;

constexpr const char* kMC = "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters";

TEST_F(AreaRancherManagementClusters, Requests) {
  expectRequests({
      {"list without defaults",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha->GetManagementClusters(
             al::NewGetManagementClustersParams().WithCustomerID("c"), nullptr));
       },
       "GET", kMC},
      {"list after SetDefaults",
       [](client::CloudAPI& a) {
         auto p = al::NewGetManagementClustersParams();
         p.SetDefaults();
         p.SetCustomerID("c");
         return outcome(a.Alpha->GetManagementClusters(p, nullptr));
       },
       "GET",
       "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters"
       "?limit=25&sort_direction=1&start_after=0"},
      {"update with the default tag",
       [](client::CloudAPI& a) {
         auto p = al::NewUpdateRancherManagementClusterParams();
         p.SetDefaults();
         p.SetCustomerID("c");
         p.SetManagementClusterID("m");
         return outcome(a.Alpha->UpdateRancherManagementCluster(p, nullptr));
       },
       "PUT", "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters/m?tag=latest"},
      {"create: an explicit false physical_storage is sent, empty optional texts are not",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<Creation>();
         body->CloudspaceID = "cs";
         body->ClusterType = "SINGLE";
         body->DomainName = "k.example.net";
         body->ExternalNetworkIP = "185.1.2.3";
         body->Name = "mc";
         body->PhysicalStorage = false;
         body->SslCertificateSource = "LETS_ENCRYPT";
         return outcome(a.Alpha->CreateRancherManagementCluster(
             al::NewCreateRancherManagementClusterParams().WithCustomerID("c").WithPayload(body),
             nullptr));
       },
       "POST", kMC,
       "{\"cloudspace_id\":\"cs\",\"cluster_type\":\"SINGLE\",\"domain_name\":\"k.example.net\","
       "\"external_network_ip\":\"185.1.2.3\",\"name\":\"mc\",\"physical_storage\":false,"
       "\"ssl_certificate_source\":\"LETS_ENCRYPT\"}\n"},
  });
}

TEST_F(AreaRancherManagementClusters, KubeConfigAcceptsJSONAndText) {
  answer(openapi_test::json(200, R"({"result":"apiVersion: v1"})"));
  auto p = al::NewGetManagementClusterKubeConfigParams().WithCustomerID("c").WithManagementClusterID("m");
  auto r = api().Alpha->GetManagementClusterKubeConfig(p, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->Result, std::optional<std::string>("apiVersion: v1"));
  auto got = server().last();
  EXPECT_EQ(got.header("Accept"), "application/json, text/plain");
  EXPECT_EQ(got.header("X-Fields"), std::nullopt);
  EXPECT_EQ(got.target, std::string(kMC) + "/m/kube-config");
}

TEST_F(AreaRancherManagementClusters, Answers) {
  const std::string mc = "/alpha/customers/{customer_id}/kubernetes/rancher/management-clusters";
  const AnswerCase created[] = {
      {"the new id", 200, R"({"management_cluster_id":"m-1"})",
       "ok: [POST " + mc + "][200] createRancherManagementClusterOK  &{ManagementClusterID:0x..."},
      {"an id as a number", 200, R"({"management_cluster_id":7})", "json: ..."},
  };
  checkAnswers(created, [&] { return api().Alpha->CreateRancherManagementCluster(nullptr, nullptr); });
  expectStatuses({{201, Outcome::APIError, apiErrorText("201 Created", 201)}},
                 [&] { return api().Alpha->UpdateRancherManagementCluster(nullptr, nullptr); });
}

TEST(AreaRancherManagementClustersModels, TypesAndChecks) {
  // A node entry's vm_id is a number, a JWT result entry's a text.
  Full bad;
  EXPECT_FALSE(bad.UnmarshalBinary(R"({"management_cluster_nodes":[{"vm_id":"12"}]})"));
  Jwt badJwt;
  EXPECT_FALSE(badJwt.UnmarshalBinary(R"({"failed_vms":[{"vm_id":12}]})"));
  EXPECT_EQ(validation(decoded<Jwt>(R"({"failed_vms":[{"cloudspace_id":"c"}],"succeeded_vms":[]})")),
            failureList({failureList({required("vm_id")})}));
  EXPECT_EQ(validation(Jwt{}), failureList({required("failed_vms"), required("succeeded_vms")}));

  EXPECT_EQ(validation(Creation{}),
            failureList({required("cloudspace_id"), required("cluster_type"), required("domain_name"),
                         required("external_network_ip"), required("name"),
                         required("ssl_certificate_source")}));
  auto single = decoded<Creation>(
      R"({"cloudspace_id":"","cluster_type":"single","domain_name":"","external_network_ip":"","name":"","ssl_certificate_source":"LETS_ENCRYPT"})");
  EXPECT_EQ(validation(single),
            "validation failure list:\ncluster_type in body should be one of [HIGHLY_AVAILABLE SINGLE]");
  EXPECT_EQ(marshalled(decoded<Creation>(R"({"name":"n"})")).find("physical_storage"), std::string::npos);

  auto full = decoded<Full>(
      R"({"cloudspace_id":"c","cluster_type":"SINGLE","domain_name":"d","external_network_ip":"e","management_cluster_id":"m","management_cluster_nodes":[],"name":"n","ssl_certificate_source":"CERTIFICATE_STORE","status":"RUNNING"})");
  EXPECT_EQ(validation(full), "ok");
  EXPECT_NE(marshalled(full).find(R"("rancher_version":{"supported_kubernetes_versions":null,"tag":null})"),
            std::string::npos)
      << marshalled(full);
}

}  // namespace
}  // namespace area_test::rancher_management_clusters_area
