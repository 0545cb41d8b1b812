// What a management or Kubernetes cluster has connected: machine ids as numbers beside DNS
// record ids as text, ingress configurations embedded in a service and never validated through
// it, empty embedded records still written as objects, and free-form back-end options that come
// back with every digit.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/alpha/kubernetes_clusters_service.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_resources_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_resources_responses.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_resources_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_resources_responses.h"
#include "swagger/generated/client/alpha/rancher_management_clusters_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_ingress_cloudspace_ingress_config_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_ingress_load_balancer.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_ingress_reverse_proxy.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_ingress_reverse_proxy_back_end.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_ingress_reverse_proxy_back_end_options.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_ingress_reverse_proxy_front_end.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_ingress_server_pool.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_cluster_connected_resources.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_load_balancer_service_struct.h"
#include "text_table.h"

namespace area_test::cluster_connected_resources_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;
using Resources = models::TessmarStructsDrelmDataclassesRkeClusterClusterConnectedResources;
using Service = models::TessmarStructsDrelmDataclassesRkeClusterLoadBalancerServiceStruct;
using IngressConfig = models::TessmarStructsDrelmDataclassesIngressCloudspaceIngressConfigStruct;
using LoadBalancer = models::TessmarStructsDrelmDataclassesIngressLoadBalancer;
using ProxyFrontEnd = models::TessmarStructsDrelmDataclassesIngressReverseProxyFrontEnd;
using ServerPool = models::TessmarStructsDrelmDataclassesIngressServerPool;

using AreaClusterConnectedResources = AreaClientTest;

// A DNS record complete but for its machine id, which the test gives in either form.
std::string dnsRecord(std::string_view vmID) {
  // vmID is inserted as raw JSON, so the caller decides its type through the quotes: R"("12")"
  // yields the text "12", while "12" yields the number 12, which the decoder refuses.
  return R"({"caa_domain":"","cloudspace_id":"cs","domain_name":"k.example.net","flag":"","nic_ip":"10.0.0.5",)"
         R"("port":"","priority":"","protocol":"","service":"","tag":"","type":"A","value":"185.1.2.3","vm_id":)" +
         std::string(vmID) + R"(,"weight":""})";
}
// Holds every member a service requires, but its one load balancer has no name. That gap is
// deliberate: the service must still validate, while the same configuration checked by itself must
// fail.
const std::string kService =
    R"({"cloudspace_id":"cs","external_network_id":7,"external_network_ip":"185.1.2.3",)"
    R"("ingress_config":{"load_balancers":[{"description":"no name"}],"reverse_proxies":[],"server_pools":[]},)"
    R"("loadbalancer_ids":[],"node_pool_ids":["p1"],"serverpool_id":"sp","service_uid":"u1"})";

// Checks which types the decoder accepts, then an empty answer, and last a deeply nested one.
// Decoding and validation are separate steps throughout: a call can succeed and still yield a
// payload that fails validation.
TEST_F(AreaClusterConnectedResources, Answers) {
  struct Case {
    const char* name;
    // An owning string, because several bodies are joined from pieces when the table is built and
    // a bare pointer to such a temporary would dangle.
    std::string body;
    std::string outcome;  // "ok" plus the validation, or the start of the decoding error
  } cases[] = {
      {"machine id a number, DNS machine id text",
       R"({"dns_records":[)" + dnsRecord(R"("12")") + R"(],"ingress_resources":[)" + kService +
           R"(],"vms":[{"cs_id":"cs","vm_id":12,"vm_name":"node-1"}]})",
       "ok"},
      {"machine id as text", R"({"vms":[{"vm_id":"12"}]})", "json: "},
      {"DNS machine id as a number", R"({"dns_records":[)" + dnsRecord("12") + "]}", "json: "},
      {"a list where the embedded configuration belongs",
       R"({"ingress_resources":[{"ingress_config":[]}]})", "json: "},
  };
  for (const auto& c : cases) {
    // Adds the row's name to any failure message; the rows share the same checks and could not be
    // told apart otherwise.
    SCOPED_TRACE(c.name);
    answer(openapi_test::json(200, c.body));
    auto r = api().Alpha.RancherManagementClusters->RancherManagementClusterGetResources(nullptr,
                                                                                         nullptr);
    // A failed call has no payload, so these rows compare the error and move on before anything is
    // dereferenced. rfind with position 0 can match only at the start, which makes it a prefix
    // test that ignores the rest of the decoder's message.
    if (c.outcome != "ok") {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text().rfind(c.outcome, 0), 0u) << r.error().text();
      continue;
    }
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(validation(*(*r)->GetPayload()), "ok");
  }

  // The Kubernetes cluster's resources are the same record, read by the same rules.
  answer(openapi_test::json(200, ""));
  // An empty 200 body is not an error: it gives a payload with nothing set, and the missing
  // members come to light only in the validation below.
  auto empty =
      api().Alpha.KubernetesClusters->RancherManagementClusterGetKubernetesClusterResources(
          nullptr, nullptr);
  ASSERT_TRUE(empty) << empty.error().text();
  // Compares the start alone, up to the two spaces after the operation name; the printed payload
  // that follows is left open.
  EXPECT_EQ((*empty)->Error().rfind(
                "[GET /alpha/customers/{customer_id}/kubernetes/rancher/management-clusters/"
                "{management_cluster_id}/kubernetes-clusters/{kubernetes_cluster_id}/resources]"
                "[200] rancherManagementClusterGetKubernetesClusterResourcesOK  ",
                0),
            0u)
      << (*empty)->Error();
  EXPECT_EQ(validation(*(*empty)->GetPayload()),
            failureList({required("dns_records"), required("ingress_resources"), required("vms")}));

  // A back end's free-form options keep their digits when read from an answer.
  answer(openapi_test::json(
      200,
      R"({"ingress_resources":[{"ingress_config":{"reverse_proxies":[{"back_end":{"options":)"
      R"({"health_check":{"interval":12345678901234567890,"path":"/healthz"},"sticky_session_cookie":"s"}}}]}}]})"));
  // The interval 12345678901234567890 lies above the signed 64-bit maximum of 9223372036854775807
  // and has more digits than a double can hold exactly. It comes back unchanged only if the
  // number's text is kept.
  auto deep =
      api().Alpha.RancherManagementClusters->RancherManagementClusterGetResources(nullptr, nullptr);
  ASSERT_TRUE(deep) << deep.error().text();
  // Entries of the lists are reached through pointers, while IngressConfig and BackEnd are
  // embedded values and cannot be null. The first-element accesses rely on the answer above having
  // one service and one reverse proxy. The reference points into deep.
  const auto& options = (*(*deep)->GetPayload()->IngressResources)[0]
                            ->IngressConfig.ReverseProxies->at(0)
                            ->BackEnd.Options;
  EXPECT_EQ(
      marshalled(options),
      R"({"health_check":{"interval":12345678901234567890,"path":"/healthz"},"sticky_session_cookie":"s"})");
}

TEST(AreaClusterConnectedResourcesModels, Validation) {
  // Each row pairs a computed text with the expected one, and the computing happens while the
  // table is built. In the second row the null service is passed over, the next one reports seven
  // missing members, its null loadbalancer_ids among them, and the missing vms follows after that
  // nested list.
  const TextCase cases[] = {
      {"empty lists",
       validation(decoded<Resources>(R"({"dns_records":[],"ingress_resources":[],"vms":[]})")),
       "ok"},
      {"no machines, and the first failing service",
       validation(decoded<Resources>(
           R"({"dns_records":[],"ingress_resources":[null,{"loadbalancer_ids":null}]})")),
       failureList({failureList({required("cloudspace_id"), required("external_network_id"),
                                 required("external_network_ip"), required("loadbalancer_ids"),
                                 required("node_pool_ids"), required("serverpool_id"),
                                 required("service_uid")}),
                    required("vms")})},
      {"a service's configuration is not validated through it",
       validation(decoded<Service>(kService)), "ok"},
      {"the same configuration by itself",
       validation(decoded<IngressConfig>(
           R"({"load_balancers":[{"description":"no name"}],"reverse_proxies":[],"server_pools":[]})")),
       failureList({failureList({required("name")})})},
      {"a load balancer does not reach its ends",
       validation(
           decoded<LoadBalancer>(R"({"back_end":{"target_port":80},"front_end":{},"name":"lb"})")),
       "ok"},
      {"front end ports zero and negative",
       validation(decoded<ProxyFrontEnd>(
           R"({"domain":"","http_port":0,"https_port":-1,"scheme":"gopher"})")),
       "ok"},
      {"server pool: hosts first, then its own keys",
       validation(decoded<ServerPool>(R"({"hosts":[{"address":""},{}]})")),
       failureList(
           {failureList({required("host_id")}), required("name"), required("serverpool_id")})},
  };
  // Compares the finished rows. Two of them also show the order in server pools and the limits of
  // checking: a host's failure precedes the pool's own, and ports of 0 and -1 or the scheme
  // "gopher" pass.
  expectTexts(cases);
  // A port of 0 is left out just like the unset https_port, so a zero does not survive being read
  // and written again. The embedded letsencrypt was not given and still appears as {}.
  EXPECT_EQ(marshalled(decoded<ProxyFrontEnd>(R"({"domain":"d","http_port":0,"scheme":"http"})")),
            R"({"domain":"d","letsencrypt":{},"scheme":"http"})");
  // Unset required members are written as null, but the embedded configuration has no null form:
  // it comes out as an object whose three lists are null.
  EXPECT_EQ(
      marshalled(Service{}),
      R"({"cloudspace_id":null,"external_network_id":null,"external_network_ip":null,)"
      R"("ingress_config":{"load_balancers":null,"reverse_proxies":null,"server_pools":null},)"
      R"("loadbalancer_ids":null,"node_pool_ids":null,"serverpool_id":null,"service_uid":null})");
  // The same holds one level further down: front_end is written as an object, and so is the tls
  // inside it, which has nothing to show and becomes {}.
  EXPECT_EQ(
      marshalled(LoadBalancer{}),
      R"({"back_end":{"serverpool_id":null,"target_port":null},"front_end":{"port":null,"tls":{}},"name":null})");
  // For an optional free-form member null is the same as absence, so it is dropped on writing and
  // does not come back as null.
  EXPECT_EQ(
      marshalled(decoded<models::TessmarStructsDrelmDataclassesIngressReverseProxyBackEndOptions>(
          R"({"health_check":null})")),
      "{}");
}

}  // namespace
}  // namespace area_test::cluster_connected_resources_area
