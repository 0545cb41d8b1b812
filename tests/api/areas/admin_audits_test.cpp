// Audit queries and forwarding: the list's defaults and floating-point filters, the forwarding
// configuration's free-form headers and the header check of the runtime.
#include <gtest/gtest.h>

#include <limits>

#include "case_tables.h"
#include "debug_dump.h"
#include "swagger/generated/client/admin/admin_audits_service.h"
#include "swagger/generated/client/admin/get_audit_forwarding_config_parameters.h"
#include "swagger/generated/client/admin/get_audit_forwarding_config_responses.h"
#include "swagger/generated/client/admin/get_audit_parameters.h"
#include "swagger/generated/client/admin/get_audit_responses.h"
#include "swagger/generated/client/admin/list_drelm_audit_logs_parameters.h"
#include "swagger/generated/client/admin/list_drelm_audit_logs_responses.h"
#include "swagger/generated/client/admin/set_audit_forwarding_config_parameters.h"
#include "swagger/generated/client/admin/set_audit_forwarding_config_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_audit_log_forwarding_config.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_audit_log_forwarding_status.h"

namespace area_test::admin_audits_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;
using Config = models::TessmarStructsDrelmDataclassesDrelmAuditLogForwardingConfig;

using AreaAdminAudits = AreaClientTest;

// Rows have the title, the call, the method and the path with query, then optionally the body and
// the X-Fields value. The null arguments show that each of these operations can be called without
// a parameter record.
TEST_F(AreaAdminAudits, Requests) {
  expectRequests({
      {"no record: no query",
       [](client::CloudAPI& a) {
         // A missing record does not stand for the defaults: limit, sort direction and the rest
         // are sent when WithDefaults was called, not otherwise.
         return outcome(a.Admin.AdminAudits->ListDRELMAuditLogs(nullptr, nullptr));
       },
       "GET", "/api/1/admin/audits"},
      {"defaults drop user name, path and mask",
       [](client::CloudAPI& a) {
         // WithDefaults runs last on purpose. It resets the whole record, so the three values set
         // before it vanish and just the four defaults remain.
         auto p = ad::NewListDRELMAuditLogsParams()
                      .WithUsername("u")
                      .WithPath("/p")
                      .WithXFields("f")
                      .WithDefaults();
         return outcome(a.Admin.AdminAudits->ListDRELMAuditLogs(p, nullptr));
       },
       "GET",
       "/api/1/admin/audits?include_get_requests=true&limit=25&sort_direction=1&start_after=0"},
      {"floats in plain decimal, zeros sent, empty texts not",
       [](client::CloudAPI& a) {
         // Numbers and flags count as set even at zero or false, so status_code=0 and
         // include_get_requests=false are sent, while the empty user name and sort key are left
         // out. Both times must appear without an exponent, the small one as 0.0000001.
         auto p = ad::NewListDRELMAuditLogsParams()
                      .WithEndTime(1e21)
                      .WithStartTime(0.0000001)
                      .WithIncludeGetRequests(false)
                      .WithStatusCode(0)
                      .WithUsername("")
                      .WithSortBy("")
                      .WithXFields("");
         return outcome(a.Admin.AdminAudits->ListDRELMAuditLogs(p, nullptr));
       },
       "GET",
       "/api/1/admin/"
       "audits?end_time=1000000000000000000000&include_get_requests=false&start_time=0.0000001"
       "&status_code=0",
       "", ""},
      {"a fraction and a whole number",
       [](client::CloudAPI& a) {
         // A whole number gets no decimal point: 100 stays "100", while 2.5 keeps its fraction.
         return outcome(a.Admin.AdminAudits->ListDRELMAuditLogs(
             ad::NewListDRELMAuditLogsParams().WithEndTime(100).WithStartTime(2.5), nullptr));
       },
       "GET", "/api/1/admin/audits?end_time=100&start_time=2.5"},
      {"one audit record, an empty id still in the path",
       [](client::CloudAPI& a) { return outcome(a.Admin.AdminAudits->GetAudit(nullptr, nullptr)); },
       "GET", "/api/1/admin/audits/"},
      {"forwarding config without payload: no body",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.AdminAudits->SetAuditForwardingConfig(nullptr, nullptr));
       },
       "POST", "/api/1/admin/audits/forwarding-config"},
      {"config without URL: url null, no headers",
       [](client::CloudAPI& a) {
         // An empty payload is not the same as none: it produces a body in which the required url
         // is null and the headers are left out.
         auto p = ad::NewSetAuditForwardingConfigParams().WithPayload(std::make_shared<Config>());
         return outcome(a.Admin.AdminAudits->SetAuditForwardingConfig(p, nullptr));
       },
       "POST", "/api/1/admin/audits/forwarding-config", "{\"url\":null}\n"},
  });
}

TEST_F(AreaAdminAudits, ForwardingModels) {
  // Whatever arrives under "headers" goes back out as it came, numbers with their own digits.
  for (std::string headers : {R"({"X-A":"1"})", R"(["a",1])", R"("text")", "12.50", "true",
                              R"({"a":[12.50,{"b":null}]})"}) {
    SCOPED_TRACE(headers);
    // The url is an empty string, which counts as present; the record therefore validates although
    // it names no target.
    const std::string json = R"({"headers":)" + headers + R"(,"url":""})";
    answer(openapi_test::json(200, json));
    auto r = api().Admin.AdminAudits->GetAuditForwardingConfig(nullptr, nullptr);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(validation(*(*r)->GetPayload()), "ok");
    // Comparing the text itself catches a change of digits: 12.50 must come back as 12.50, not
    // 12.5, also when nested in a list.
    EXPECT_EQ(marshalled(*(*r)->GetPayload()), json);
  }
  // A null under "headers" is treated as no headers and is dropped, whereas the missing url is
  // written as null.
  EXPECT_EQ(marshalled(decoded<Config>(R"({"headers":null})")), R"({"url":null})");
  EXPECT_EQ(validation(Config{}), failureList({required("url")}));
  EXPECT_EQ(validation(models::TessmarStructsDrelmDataclassesDrelmAuditLogForwardingStatus{}),
            failureList({required("body"), required("status_code"), required("status_message")}));
}

// An event collector token as a forwarding target takes it (made for this test, never issued).
constexpr const char* kHECToken = "7c1d0f3e-2a9b-4e58-b6d4-91a0c3e5f827";

// Forwarding headers travel by design; the ones named like credentials stay out of texts.
TEST_F(AreaAdminAudits, ForwardingSecretsAndHeaderValues) {
  // The token in this text must stay identical to kHECToken. If the two differed, the searches
  // below would find nothing and pass without testing anything.
  answer(openapi_test::json(
      200,
      R"({"headers":{"Authorization":"Splunk 7c1d0f3e-2a9b-4e58-b6d4-91a0c3e5f827"},"url":"https://siem"})"));
  auto r = api().Admin.AdminAudits->GetAuditForwardingConfig(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  auto text = (*r)->Error();
  EXPECT_EQ(text.find(kHECToken), std::string::npos) << text;

  // A client of its own records what it sends as text, so the request side can be searched for the
  // token as the answer side was above.
  DumpingClient dumping;
  auto sent = std::make_shared<Config>(decoded<Config>(
      R"({"headers":{"Authorization":"Splunk 7c1d0f3e-2a9b-4e58-b6d4-91a0c3e5f827"},"url":"u"})"));
  auto again = dumping.api().Admin.AdminAudits->SetAuditForwardingConfig(
      ad::NewSetAuditForwardingConfigParams().WithPayload(sent), nullptr);
  // This does not stop the test, so the dump is still examined when the call fails.
  EXPECT_TRUE(again) << again.error().text();
  const std::string& dump = dumping.dump();
  // The mask replaces the whole headers value, not just one entry. Finding it also proves that the
  // headers reached the dump, which gives the absence of the token its meaning.
  EXPECT_NE(dump.find(R"("headers":"********")"), std::string::npos) << dump;
  EXPECT_EQ(dump.find(kHECToken), std::string::npos) << dump;

  // The last value needs its length of 3: built from the literal alone, the string would end at
  // the NUL and be a plain "a".
  for (std::string bad :
       {std::string("a\r\nInjected: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
    // Requests from earlier calls are dropped first, so the emptiness check below speaks for this
    // value alone.
    server().clearRequests();
    auto refused = api().Admin.AdminAudits->GetAuditForwardingConfig(
        ad::NewGetAuditForwardingConfigParams().WithXFields(bad), nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "invalid value for header X-Fields: holds CR, LF or NUL");
    // The refusal has to come before anything is sent, not as an answer from the server.
    EXPECT_TRUE(server().requests().empty());
  }
}

}  // namespace
}  // namespace area_test::admin_audits_area
