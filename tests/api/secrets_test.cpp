// Secrets that travel in the platform's answers and requests by design: each reaches the platform
// (or the caller) unchanged, and none reaches the debug dump or an Error() text. Those whose names
// do not say so are marked in the description; the others are caught by their names. The values
// are real-looking secrets, so a leak shows as the plaintext itself.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "area_client.h"
#include "swagger/generated/client/admin/admin_audits_service.h"
#include "swagger/generated/client/admin/create_oidc_provider_parameters.h"
#include "swagger/generated/client/admin/create_oidc_provider_responses.h"
#include "swagger/generated/client/admin/demo_user_service.h"
#include "swagger/generated/client/admin/einvoicing_settings_service.h"
#include "swagger/generated/client/admin/get_audit_forwarding_config_parameters.h"
#include "swagger/generated/client/admin/get_audit_forwarding_config_responses.h"
#include "swagger/generated/client/admin/get_demo_user_parameters.h"
#include "swagger/generated/client/admin/get_demo_user_responses.h"
#include "swagger/generated/client/admin/oidc_providers_service.h"
#include "swagger/generated/client/admin/payment_config_service.h"
#include "swagger/generated/client/admin/set_audit_forwarding_config_parameters.h"
#include "swagger/generated/client/admin/set_audit_forwarding_config_responses.h"
#include "swagger/generated/client/admin/set_payment_config_parameters.h"
#include "swagger/generated/client/admin/set_payment_config_responses.h"
#include "swagger/generated/client/admin/update_einvoicing_settings_parameters.h"
#include "swagger/generated/client/admin/update_einvoicing_settings_responses.h"
#include "swagger/generated/client/alpha/get_management_cluster_kube_config_parameters.h"
#include "swagger/generated/client/alpha/get_management_cluster_kube_config_responses.h"
#include "swagger/generated/client/alpha/kubernetes_clusters_service.h"
#include "swagger/generated/client/alpha/poll_for_rancher_api_requests_parameters.h"
#include "swagger/generated/client/alpha/poll_for_rancher_api_requests_responses.h"
#include "swagger/generated/client/alpha/rancher_bridge_service.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_kube_config_parameters.h"
#include "swagger/generated/client/alpha/rancher_management_cluster_get_kubernetes_cluster_kube_config_responses.h"
#include "swagger/generated/client/alpha/rancher_management_clusters_service.h"
#include "swagger/generated/client/customers/backup_targets_service.h"
#include "swagger/generated/client/customers/cloudspace_proxy_service.h"
#include "swagger/generated/client/customers/create_customer_backup_target_parameters.h"
#include "swagger/generated/client/customers/create_customer_backup_target_responses.h"
#include "swagger/generated/client/customers/create_customer_certificate_parameters.h"
#include "swagger/generated/client/customers/create_customer_certificate_responses.h"
#include "swagger/generated/client/customers/create_virtual_machine_from_s3_parameters.h"
#include "swagger/generated/client/customers/create_virtual_machine_from_s3_responses.h"
#include "swagger/generated/client/customers/execute_command_parameters.h"
#include "swagger/generated/client/customers/execute_command_responses.h"
#include "swagger/generated/client/customers/export_virtual_machine_to_s3_with_payload_parameters.h"
#include "swagger/generated/client/customers/export_virtual_machine_to_s3_with_payload_responses.h"
#include "swagger/generated/client/customers/get_service_account_jwt_parameters.h"
#include "swagger/generated/client/customers/get_service_account_jwt_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_console_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_console_responses.h"
#include "swagger/generated/client/customers/read_file_parameters.h"
#include "swagger/generated/client/customers/read_file_responses.h"
#include "swagger/generated/client/customers/service_accounts_service.h"
#include "swagger/generated/client/customers/set_cloudspace_proxy_config_parameters.h"
#include "swagger/generated/client/customers/set_cloudspace_proxy_config_responses.h"
#include "swagger/generated/client/customers/ssl_certificates_service.h"
#include "swagger/generated/client/customers/vm_agent_service.h"
#include "swagger/generated/client/customers/vm_power_service.h"
#include "swagger/generated/client/customers/vm_s3_service.h"
#include "swagger/generated/client/customers/write_file_parameters.h"
#include "swagger/generated/client/customers/write_file_responses.h"
#include "swagger/generated/client/me/get_current_user_jwt_parameters.h"
#include "swagger/generated/client/me/get_current_user_jwt_responses.h"
#include "swagger/generated/client/me/me_service.h"

namespace area_test {
namespace {

namespace ad = client::admin;
namespace al = client::alpha;
namespace cu = client::customers;
using openapi_test::Answer;
using openapi_test::json;
using sdk::core::Result;

// The area client with the debug dump on, written into a buffer.
class Secrets : public AreaClientTest {
 protected:
  static void SetUpTestSuite() {
    AreaClientTest::SetUpTestSuite();
    auto* rt = dynamic_cast<sdk::openapi::Runtime*>(api().Transport.get());
    ASSERT_NE(rt, nullptr);
    rt->setDebug(true);
    rt->setDumpSink([](std::string_view text) {
      std::lock_guard l(mu_);
      dump_.append(text);
      dump_ += '\n';
    });
  }
  static std::string takeDump() {
    std::lock_guard l(mu_);
    return std::exchange(dump_, {});
  }

 private:
  static inline std::mutex mu_;
  static inline std::string dump_;
};

// The Error() text of a success, or the error's text.
template <class T>
std::string text(Result<T> r) {
  return r ? (*r)->Error() : r.error().text();
}

template <class M>
std::shared_ptr<M> from(std::string_view json) {
  auto m = std::make_shared<M>();
  EXPECT_TRUE(m->UnmarshalBinary(json)) << json;
  return m;
}

Answer plain(std::string body) {
  return Answer{200, "", {{"Content-Type", "text/plain"}}, std::move(body)};
}

const std::string kJWT = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJzYS0xIn0.c2lnbmF0dXJlLTI0";
std::string vm(const char* method, const char* rest) {
  return std::string("[") + method +
         " /customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/" + rest;
}
const std::string kKube =
    "[GET "
    "/alpha/customers/{customer_id}/kubernetes/rancher/management-clusters/"
    "{management_cluster_id}/";

struct Case {
  const char* name;
  std::function<std::string(client::CloudAPI&)> call;  // the Error() or error text
  Answer answer;
  std::vector<std::string> secrets;  // never in the dump nor in the text
  std::string text;                  // the whole text, where it is checked
  std::string sent;                  // reaches the platform as it is (target or body)
};

std::vector<Case> cases() {
  return {
      // Marked in the description: the names do not tell.
      {"S3 access key in the query",
       [](client::CloudAPI& api) {
         auto p = cu::NewCreateVirtualMachineFromS3Params()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1")
                      .WithBucket("b")
                      .WithKey("AKIAIOSFODNN7EXAMPLE")
                      .WithSecret("wJalrXUtnFEMI-K7MDENG-s3");
         return text(api.Customers.VMS3->CreateVirtualMachineFromS3(p, nullptr));
       },
       json(200, R"({"vm_id":5})"),
       {"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI-K7MDENG-s3"},
       "",
       "key=AKIAIOSFODNN7EXAMPLE"},
      {"S3 access key in the body",
       [](client::CloudAPI& api) {
         auto p =
             cu::NewExportVirtualMachineToS3WithPayloadParams()
                 .WithCustomerID("c1")
                 .WithCloudspaceID("cs1")
                 .WithVMID(5)
                 .WithPayload(from<models::ExportVMS3ArgsModel>(
                     R"({"bucket":"b","key":"AKIAI44QH8DHBEXAMPLE","secret":"je7MtGbClwBF-2Zp9Utk"})"));
         return text(api.Customers.VMS3->ExportVirtualMachineToS3WithPayload(p, nullptr));
       },
       json(200, R"({"success":true})"),
       {"AKIAI44QH8DHBEXAMPLE", "je7MtGbClwBF-2Zp9Utk"},
       "",
       R"("key":"AKIAI44QH8DHBEXAMPLE")"},
      {"command output",
       [](client::CloudAPI& api) {
         auto p =
             cu::NewExecuteCommandParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(5);
         return text(api.Customers.VMAgent->ExecuteCommand(p, nullptr));
       },
       json(200, R"({"result":"DB_PASSWORD=Tr0ub4dor-3\nAWS_SECRET=x9"})"),
       {"Tr0ub4dor-3", "AWS_SECRET=x9"},
       vm("POST", "exec][200] executeCommandOK  &{Result:********}")},
      {"file contents read",
       [](client::CloudAPI& api) {
         auto p = cu::NewReadFileParams()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1")
                      .WithVMID(5)
                      .WithFilepath("/root/.ssh/id_ed25519");
         return text(api.Customers.VMAgent->ReadFile(p, nullptr));
       },
       json(200, R"({"result":"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAA\n"})"),
       {"b3BlbnNzaC1rZXktdjEAAAA"},
       vm("GET", "file][200] readFileOK  &{Result:********}")},
      {"file contents written",
       [](client::CloudAPI& api) {
         auto p =
             cu::NewWriteFileParams()
                 .WithCustomerID("c1")
                 .WithCloudspaceID("cs1")
                 .WithVMID(5)
                 .WithPayload(from<models::TessmarStructsDrelmDataclassesVMVMWriteFileStruct>(
                     R"({"append":false,"content":"export API_TOKEN=ghp_16C7e42F292c6912E7710c8","filepath":"/etc/env"})"));
         return text(api.Customers.VMAgent->WriteFile(p, nullptr));
       },
       json(200, "{}"),
       {"ghp_16C7e42F292c6912E7710c8"},
       "",
       "ghp_16C7e42F292c6912E7710c8"},
      {"console URL with its access token",
       [](client::CloudAPI& api) {
         auto p = cu::NewGetVirtualMachineConsoleParams()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1")
                      .WithVMID(5);
         auto r = api.Customers.VMPower->GetVirtualMachineConsole(p, nullptr);
         // The caller still gets the URL itself.
         if (r) {
           EXPECT_EQ((*r)->GetPayload(), "https://console.example/vnc?access=Q2xvdWRDb25zb2xl");
         }
         return text(std::move(r));
       },
       json(200, R"("https://console.example/vnc?access=Q2xvdWRDb25zb2xl")"),
       {"Q2xvdWRDb25zb2xl"},
       vm("GET", "console][200] getVirtualMachineConsoleOK  ********")},
      {"proxy certificates with their private keys",
       [](client::CloudAPI& api) {
         auto p =
             cu::NewSetCloudspaceProxyConfigParams()
                 .WithCustomerID("c1")
                 .WithCloudspaceID("cs1")
                 .WithPayload(from<models::AddProxyInput>(
                     R"({"certificates":[{"certFile":"MIIBcert","keyFile":"MIIEvQIBADANBgkqhkiG9w0BAQEF"}]})"));
         return text(api.Customers.CloudspaceProxy->SetCloudspaceProxyConfig(p, nullptr));
       },
       Answer{204},
       {"MIIEvQIBADANBgkqhkiG9w0BAQEF"},
       "",
       "MIIEvQIBADANBgkqhkiG9w0BAQEF"},
      {"certificate private key",
       [](client::CloudAPI& api) {
         auto p = cu::NewCreateCustomerCertificateParams().WithCustomerID("c1").WithPayload(
             from<models::CreateCustomerCertificate>(
                 R"({"crt":"MIIBcert","key":"MIIEpAIBAAKCAQEA75-ssl"})"));
         return text(api.Customers.SslCertificates->CreateCustomerCertificate(p, nullptr));
       },
       json(200, R"({"domain":"d"})"),
       {"MIIEpAIBAAKCAQEA75-ssl"},
       "",
       "MIIEpAIBAAKCAQEA75-ssl"},
      {"kube-config as JSON",
       [](client::CloudAPI& api) {
         auto p = al::NewGetManagementClusterKubeConfigParams()
                      .WithCustomerID("c1")
                      .WithManagementClusterID("m1");
         return text(
             api.Alpha.RancherManagementClusters->GetManagementClusterKubeConfig(p, nullptr));
       },
       json(200, R"({"result":"apiVersion: v1\nusers:\n- user:\n    token: kubeconfig-u-4f8a2c"})"),
       {"kubeconfig-u-4f8a2c"},
       kKube + "kube-config][200] getManagementClusterKubeConfigOK  ********"},
      {"kube-config as text",
       [](client::CloudAPI& api) {
         auto p = al::NewRancherManagementClusterGetKubernetesClusterKubeConfigParams()
                      .WithCustomerID("c1")
                      .WithManagementClusterID("m1")
                      .WithKubernetesClusterID("k1");
         return text(
             api.Alpha.KubernetesClusters->RancherManagementClusterGetKubernetesClusterKubeConfig(
                 p, nullptr));
       },
       plain("apiVersion: v1\nusers:\n- user:\n    client-key-data: LS0tLS1CRUdJTi-kube\n"),
       {"LS0tLS1CRUdJTi-kube"}},
      {"audit forwarding headers read",
       [](client::CloudAPI& api) {
         return text(api.Admin.AdminAudits->GetAuditForwardingConfig(nullptr, nullptr));
       },
       json(200, R"({"headers":{"X-Siem-Key":"siem-7d2e91b0"},"url":"https://siem.example"})"),
       {"siem-7d2e91b0"}},
      {"audit forwarding headers sent",
       [](client::CloudAPI& api) {
         auto p = ad::NewSetAuditForwardingConfigParams().WithPayload(
             from<models::TessmarStructsDrelmDataclassesDrelmAuditLogForwardingConfig>(
                 R"({"headers":{"X-Siem-Key":"siem-0c44aa17"},"url":"https://siem.example"})"));
         return text(api.Admin.AdminAudits->SetAuditForwardingConfig(p, nullptr));
       },
       json(200, "{}"),
       {"siem-0c44aa17"},
       "",
       "siem-0c44aa17"},
      // Caught by their names.
      {"backup target credentials",
       [](client::CloudAPI& api) {
         auto p = cu::NewCreateCustomerBackupTargetParams().WithCustomerID("c1").WithPayload(
             from<models::TessmarStructsDrelmDataclassesDrelmBackupCreateTargetStruct>(
                 R"({"name":"t","restic_password":"restic-Zq81","s3":{"access_key":"AKIAJBACKUP1",
                     "secret_key":"bk-secret-55","url":"https://s3.example"}})"));
         return text(api.Customers.BackupTargets->CreateCustomerBackupTarget(p, nullptr));
       },
       json(200, "{}"),
       {"restic-Zq81", "AKIAJBACKUP1", "bk-secret-55"},
       "",
       "restic-Zq81"},
      {"Rancher bridge tokens",
       [](client::CloudAPI& api) {
         auto p =
             al::NewPollForRancherAPIRequestsParams().WithCustomerID("c1").WithManagementClusterID(
                 "m1");
         return text(api.Alpha.RancherBridge->PollForRancherAPIRequests(p, nullptr));
       },
       json(
           200,
           R"({"result":[{"id":"r1","method":"GET","token":"bridge-tok-9a1","token_id":"token-7b"}]})"),
       {"bridge-tok-9a1"}},
      {"demo user secret",
       [](client::CloudAPI& api) {
         return text(api.Admin.DemoUser->GetDemoUser(nullptr, nullptr));
       },
       json(200, R"({"app_id":"a1","secret_id":"demo-secret-31","username":"demo"})"),
       {"demo-secret-31"}},
      {"identity-provider client secret",
       [](client::CloudAPI& api) {
         auto p = ad::NewCreateOIDCProviderParams().WithPayload(
             from<models::TessmarStructsDrelmDataclassesOidcProviderOIDCProviderCreateStruct>(
                 R"({"clientId":"c","clientSecret":"oidc-cs-4410","issuer":"https://idp"})"));
         return text(api.Admin.OidcProviders->CreateOIDCProvider(p, nullptr));
       },
       json(200, R"({"id":"p1"})"),
       {"oidc-cs-4410"},
       "",
       "oidc-cs-4410"},
      {"payment gateway keys",
       [](client::CloudAPI& api) {
         auto p = ad::NewSetPaymentConfigParams().WithPaymentGateway("g").WithPayload(
             from<models::TessmarStructsDrelmDataclassesPaymentConfigPaymentConfig>(
                 R"({"api_key":"pk_live_51H","hmac_secret":"hmac-77","secret_api_key":"sk_live_51H"})"));
         return text(api.Admin.PaymentConfig->SetPaymentConfig(p, nullptr));
       },
       Answer{204},
       {"pk_live_51H", "hmac-77", "sk_live_51H"},
       "",
       "sk_live_51H"},
      {"e-invoicing API key",
       [](client::CloudAPI& api) {
         auto p = ad::NewUpdateEinvoicingSettingsParams().WithPayload(
             from<models::TessmarStructsDataclassesEInvoicingEInvoicingSettingsRequestStruct>(
                 R"({"config":{"administration_id":"a","api_key":"einv-key-62","domain":"d"},"provider":"p"})"));
         return text(api.Admin.EinvoicingSettings->UpdateEinvoicingSettings(p, nullptr));
       },
       json(200, "{}"),
       {"einv-key-62"},
       "",
       "einv-key-62"},
      {"service-account token as raw text",
       [](client::CloudAPI& api) {
         auto p =
             cu::NewGetServiceAccountJWTParams().WithCustomerID("c1").WithServiceAccountID("sa1");
         return text(api.Customers.ServiceAccounts->GetServiceAccountJWT(p, nullptr));
       },
       plain(kJWT + "\n"),
       {"c2lnbmF0dXJlLTI0"}},
      {"user token",
       [](client::CloudAPI& api) { return text(api.Me.Me->GetCurrentUserJWT(nullptr, nullptr)); },
       json(200, "\"" + kJWT + "\""),
       {"c2lnbmF0dXJlLTI0"},
       "[GET /me/jwt][200] getCurrentUserJWTOK  ********"},
  };
}

TEST_F(Secrets, NeverInTheDumpNorInErrorTexts) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    takeDump();
    answer(c.answer);
    const std::string got = c.call(api());
    const std::string dump = takeDump();
    if (!c.text.empty()) {
      EXPECT_EQ(got, c.text);
    }
    EXPECT_NE(dump.find("HTTP/1.1"), std::string::npos) << "no dump of the exchange";
    for (const auto& secret : c.secrets) {
      EXPECT_EQ(got.find(secret), std::string::npos) << secret << "\n" << got;
      EXPECT_EQ(dump.find(secret), std::string::npos) << secret << "\n" << dump;
    }
    if (!c.sent.empty()) {
      ASSERT_FALSE(server().requests().empty());
      const auto sent = server().last();
      EXPECT_NE((sent.target + "\n" + sent.body).find(c.sent), std::string::npos)
          << sent.target << "\n"
          << sent.body;
    }
  }
}

}  // namespace
}  // namespace area_test
