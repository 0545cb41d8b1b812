// SSL certificates: the source query that only the defaults install, the paged list, the one
// capitalised operation ID and its answer name, answers never read, and the source and status
// values of the three certificate shapes.
#include <gtest/gtest.h>

#include <memory>

#include "case_tables.h"
#include "debug_dump.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_customer_certificate_parameters.h"
#include "swagger/generated/client/customers/create_customer_certificate_responses.h"
#include "swagger/generated/client/customers/create_ssl_certificate_parameters.h"
#include "swagger/generated/client/customers/create_ssl_certificate_responses.h"
#include "swagger/generated/client/customers/delete_certificate_parameters.h"
#include "swagger/generated/client/customers/delete_certificate_responses.h"
#include "swagger/generated/client/customers/download_certificate_info_parameters.h"
#include "swagger/generated/client/customers/download_certificate_info_responses.h"
#include "swagger/generated/client/customers/get_certificate_info_parameters.h"
#include "swagger/generated/client/customers/get_certificate_info_responses.h"
#include "swagger/generated/client/customers/list_customer_certificates_parameters.h"
#include "swagger/generated/client/customers/list_customer_certificates_responses.h"
#include "swagger/generated/client/customers/ssl_certificates_service.h"
#include "swagger/generated/client/customers/update_certificate_parameters.h"
#include "swagger/generated/client/customers/update_certificate_responses.h"
#include "swagger/generated/models/certificate.h"
#include "swagger/generated/models/certificates.h"
#include "swagger/generated/models/create_customer_certificate.h"
#include "swagger/generated/models/customer_certificates.h"

namespace area_test::ssl_certificates_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaSSLCertificates = AreaClientTest;

TEST_F(AreaSSLCertificates, Requests) {
  expectRequests({
      {"read with defaults: the store is the source",
       [](client::CloudAPI& a) {
         auto p = cu::NewGetCertificateInfoParams().WithXFields("id").WithDefaults();
         p.SetCustomerID("c");
         p.SetDomain("www.example.org");
         return outcome(a.Customers.SslCertificates->GetCertificateInfo(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/certificates/ssl"
       "/www.example.org?source=CERTIFICATE_STORE"},
      {"read without defaults sends no source",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.SslCertificates->GetCertificateInfo(
             cu::NewGetCertificateInfoParams().WithCustomerID("c").WithDomain("d").WithXFields(
                 "id"),
             nullptr));
       },
       "GET",
       "/api/1/customers/c/certificates/ssl"
       "/d",
       "", "id"},
      {"delete with defaults",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewDeleteCertificateParams().WithDefaults().WithCustomerID("c").WithDomain("d");
         return outcome(a.Customers.SslCertificates->DeleteCertificate(p, nullptr));
       },
       "DELETE",
       "/api/1/customers/c/certificates/ssl"
       "/d?source=CERTIFICATE_STORE"},
      {"delete with an empty source",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.SslCertificates->DeleteCertificate(
             cu::NewDeleteCertificateParams().WithCustomerID("c").WithDomain("d").WithSource(""),
             nullptr));
       },
       "DELETE",
       "/api/1/customers/c/certificates/ssl"
       "/d"},
      {"delete with a source not in the list goes as it is",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.SslCertificates->DeleteCertificate(
             cu::NewDeleteCertificateParams().WithCustomerID("c").WithDomain("d").WithSource(
                 "lets_encrypt"),
             nullptr));
       },
       "DELETE",
       "/api/1/customers/c/certificates/ssl"
       "/d?source=lets_encrypt"},
      {"list with defaults",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewListCustomerCertificatesParams().WithSearch("x").WithDefaults().WithCustomerID(
                 "c");
         return outcome(a.Customers.SslCertificates->ListCustomerCertificates(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/certificates/ssl"
       "?limit=25&sort_direction=1&start_after=0"},
      {"list without a record",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.SslCertificates->ListCustomerCertificates(nullptr, nullptr));
       },
       "GET", "/api/1/customers//certificates/ssl"},
      {"ask the platform for a certificate: no body",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.SslCertificates->CreateSSLCertificate(
             cu::NewCreateSSLCertificateParams().WithCustomerID("c").WithDomain("a.example.org"),
             nullptr));
       },
       "POST",
       "/api/1/customers/c/certificates/ssl"
       "/a.example.org"},
      {"download: the certificate before the customer",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.SslCertificates->DownloadCertificateInfo(
             cu::NewDownloadCertificateInfoParams().WithCertificateID("cert-9").WithCustomerID("c"),
             nullptr));
       },
       "GET",
       "/api/1/customers/c/certificates/ssl"
       "/cert-9/download"},
      {"upload",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<models::CreateCustomerCertificate>();
         body->Crt = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
         body->Source = "CERTIFICATE_STORE";
         body->Notified = false;
         return outcome(a.Customers.SslCertificates->CreateCustomerCertificate(
             cu::NewCreateCustomerCertificateParams().WithCustomerID("c").WithPayload(body),
             nullptr));
       },
       "POST", "/api/1/customers/c/certificates/ssl",
       R"({"crt":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n","source":"CERTIFICATE_STORE"})"
       "\n"},
      {"upload without a body",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.SslCertificates->CreateCustomerCertificate(
             cu::NewCreateCustomerCertificateParams().WithCustomerID("c"), nullptr));
       },
       "POST", "/api/1/customers/c/certificates/ssl"},
      {"replace",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<models::CreateCustomerCertificate>();
         body->Status = "valid";
         return outcome(a.Customers.SslCertificates->UpdateCertificate(
             cu::NewUpdateCertificateParams().WithCustomerID("c").WithDomain("d").WithPayload(body),
             nullptr));
       },
       "PUT",
       "/api/1/customers/c/certificates/ssl"
       "/d",
       "{\"status\":\"valid\"}\n"},
  });
}

TEST_F(AreaSSLCertificates, Answers) {
  const AnswerCase requested[] = {
      {"requested", 200, R"({"success":true})",
       "ok: [POST /customers/{customer_id}/certificates/ssl/{domain}][200] createSSLCertificateOK  "
       "&{Success:true}"},
      {"not found", 404, "no such domain",
       "unexpected response: 404 Not Found: no such domain (status 404): {}"},
  };
  checkAnswers(requested, [] {
    return api().Customers.SslCertificates->CreateSSLCertificate(nullptr, nullptr);
  });

  const AnswerCase uploaded[] = {
      {"the summary drops the chain and the identifier", 200,
       R"({"id":"cert-1","crt":[{"content":"x"}],"domain":"d","source":"LETS_ENCRYPT"})",
       "ok: [POST /customers/{customer_id}/certificates/ssl][200] createCustomerCertificateOK  "
       "&{CreatedAt:0 "
       "CreatedBy: CustomerID: Domain:d ExpiresAt:0 Notified:false Source:LETS_ENCRYPT Status:}"},
  };
  checkAnswers(uploaded, [] {
    return api().Customers.SslCertificates->CreateCustomerCertificate(nullptr, nullptr);
  });

  const std::string dl =
      "[GET /customers/{customer_id}/certificates/ssl/{certificate_id}/download][200] "
      "downloadCertificateInfoOK ";
  const AnswerCase downloads[] = {
      {"the body is never read", 200, "-----BEGIN CERTIFICATE-----", "ok: " + dl},
      {"not found", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(downloads, [] {
    return api().Customers.SslCertificates->DownloadCertificateInfo(nullptr, nullptr);
  });
  expectStatuses(
      {{200, Outcome::Success,
        "[DELETE /customers/{customer_id}/certificates/ssl/{domain}][200] deleteCertificateOK "}},
      [] { return api().Customers.SslCertificates->DeleteCertificate(nullptr, nullptr); });

  const AnswerCase listed[] = {
      {"an empty body", 200, "",
       "ok: [GET /customers/{customer_id}/certificates/ssl][200] listCustomerCertificatesOK  "
       "&{Data:[] "
       "Pagination:{Pagination:{Count:0 Limit:0 Pages:0}}}"},
      {"the chain as one text", 200, R"({"data":[{"crt":"x"}]})", "ok: ..."},
      {"a chain entry as text", 200, R"({"data":[{"created_at":"yesterday"}]})",
       "json: cannot unmarshal string..."},
  };
  checkAnswers(listed, [] {
    return api().Customers.SslCertificates->ListCustomerCertificates(nullptr, nullptr);
  });

  const AnswerCase read[] = {
      {"a chain", 200, R"({"id":"cert-1","crt":[{"content":"MIIB","issuer":"R3"},null]})",
       "ok: [GET /customers/{customer_id}/certificates/ssl/{domain}][200] getCertificateInfoOK  "
       "&{CreatedAt:0 "
       "CreatedBy: Crt:[..."},
      {"the chain as one text", 200, R"({"crt":"MIIB"})", "json: cannot unmarshal string..."},
  };
  checkAnswers(
      read, [] { return api().Customers.SslCertificates->GetCertificateInfo(nullptr, nullptr); });
}

TEST_F(AreaSSLCertificates, ThePrivateKeyStaysOutOfTheDebugDump) {
  // An EC private key as an upload carries it (the key of a test fixture, never used anywhere).
  const std::string keyBody =
      "MHcCAQEEIBkg4LVWM9nuwNSk3yByxZpYRTBnVJk5oZbBa7ye1ZoGoAoGCCqGSM49"
      "AwEHoUQDQgAEx5kDOPRGbq2S5ZyA4xF3Uq6O0x4oAzGvKc3YxBz9j2T8aBDdS9Yq";
  auto body = std::make_shared<models::CreateCustomerCertificate>();
  body->Crt = "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUAm9\n-----END CERTIFICATE-----\n";
  body->Key = "-----BEGIN EC PRIVATE KEY-----\n" + keyBody + "\n-----END EC PRIVATE KEY-----\n";
  body->Source = "CERTIFICATE_STORE";

  DumpingClient dumping;
  answer(openapi_test::json(200, R"({"domain":"www.example.org","source":"CERTIFICATE_STORE"})"));
  auto created = dumping.api().Customers.SslCertificates->CreateCustomerCertificate(
      cu::NewCreateCustomerCertificateParams().WithCustomerID("c").WithPayload(body), nullptr);
  ASSERT_TRUE(created) << created.error().text();
  // The platform gets the key; nothing that is shown does.
  EXPECT_NE(server().last().body.find(keyBody), std::string::npos);
  auto updated =
      dumping.api().Customers.SslCertificates->UpdateCertificate(cu::NewUpdateCertificateParams()
                                                                     .WithCustomerID("c")
                                                                     .WithDomain("www.example.org")
                                                                     .WithPayload(body),
                                                                 nullptr);
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_NE(server().last().body.find(keyBody), std::string::npos);

  EXPECT_EQ(dumping.dump().find(keyBody.substr(0, 24)), std::string::npos) << dumping.dump();
  EXPECT_EQ(dumping.dump().find("PRIVATE KEY"), std::string::npos) << dumping.dump();
  // The certificate itself is public and stays readable.
  EXPECT_NE(dumping.dump().find("MIIBszCCAVmgAwIBAgIUAm9"), std::string::npos) << dumping.dump();
  EXPECT_NE(dumping.dump().find(R"("key":"********")"), std::string::npos) << dumping.dump();
}

TEST(AreaSSLCertificateModels, SourcesAndStatuses) {
  const std::string sources = "source in body should be one of [CERTIFICATE_STORE LETS_ENCRYPT]";
  const std::string statuses = "status in body should be one of [valid invalid expired]";
  struct Case {
    const char* source;
    const char* status;
    std::string validation;
  };
  const Case cases[] = {
      {"LETS_ENCRYPT", "valid", "ok"},
      {"CERTIFICATE_STORE", "expired", "ok"},
      {"", "", "ok"},
      {"lets_encrypt", "invalid", failureList({sources})},
      {"", "Valid", failureList({statuses})},
      {"ACME", "revoked", failureList({sources, statuses})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + "/" + c.status);
    models::Certificate full;
    full.Source = c.source;
    full.Status = c.status;
    EXPECT_EQ(validation(full), c.validation);
    models::Certificates summary;
    summary.Source = c.source;
    summary.Status = c.status;
    EXPECT_EQ(validation(summary), c.validation);
    models::CreateCustomerCertificate body;
    body.Source = c.source;
    body.Status = c.status;
    EXPECT_EQ(validation(body), c.validation);
  }

  EXPECT_EQ(marshalled(models::Certificate{}), R"({"crt":null})");
  EXPECT_EQ(marshalled(decoded<models::Certificate>(R"({"crt":[]})")), R"({"crt":[]})");
  EXPECT_EQ(marshalled(models::CustomerCertificates{}), R"({"data":null,"pagination":{}})");
  EXPECT_EQ(marshalled(models::CreateCustomerCertificate{}), "{}");

  // The first and third entries are bad: only the first is reported.
  auto page = decoded<models::CustomerCertificates>(
      R"({"data":[{"status":"VALID"},null,{"status":"gone"}],"pagination":{"count":3}})");
  EXPECT_EQ(validation(page), failureList({failureList({statuses})}));
}

}  // namespace
}  // namespace area_test::ssl_certificates_area
