// The UI error log: its answer name differs from its ID, and its answer is never read.
#include "swagger/generated/models/ui_error_log.h"

#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/logs/log_ui_error_parameters.h"
#include "swagger/generated/client/logs/log_ui_error_responses.h"
#include "swagger/generated/client/logs/ui_error_log_service.h"

namespace area_test::ui_error_log_area {
namespace {

using namespace area_test::cases;

using AreaUIErrorLog = AreaClientTest;

TEST_F(AreaUIErrorLog, RequestAndAnswer) {
  auto log = [](const char* text) {
    auto l = std::make_shared<models::UIErrorLog>();
    l->Logs = text;
    return client::logs::NewLogUIErrorParams().WithPayload(l);
  };
  expectRequests({{"no body",
                   [](client::CloudAPI& a) {
                     return outcome(a.Logs.UIErrorLog->LogUIError(nullptr, nullptr));
                   },
                   "POST", "/api/1/logs"},
                  {"an empty log",
                   [&](client::CloudAPI& a) {
                     return outcome(a.Logs.UIErrorLog->LogUIError(log(""), nullptr));
                   },
                   "POST", "/api/1/logs", "{}\n"},
                  {"a log",
                   [&](client::CloudAPI& a) {
                     return outcome(
                         a.Logs.UIErrorLog->LogUIError(log("TypeError: x is undefined"), nullptr));
                   },
                   "POST", "/api/1/logs", "{\"logs\":\"TypeError: x is undefined\"}\n"}});
  expectStatuses({{200, Outcome::Success, "[POST /logs][200] logUiErrorOK "},
                  {400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}},
                 [] { return api().Logs.UIErrorLog->LogUIError(nullptr, nullptr); });
}

}  // namespace
}  // namespace area_test::ui_error_log_area
