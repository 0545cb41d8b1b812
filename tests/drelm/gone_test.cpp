// Which failures say that an object is gone: a 404, whichever form it arrives in. An operation
// that documents its 404 hands back its typed answer, one that does not the API error; a caller
// asks the same question of both and keeps the object on anything else.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "drelm/api_call.h"
#include "sdk/core/error.h"
#include "sdk/openapi/api_error.h"
#include "swagger/generated/client/customers/cloudspace_connections.h"

namespace {

using sdk::core::Error;
using sdk::core::Result;
namespace cust = drelm::api::client::customers;

Error apiError(int code) {
  sdk::openapi::ClientResponse resp;
  resp.code = code;
  return Error::typed(sdk::openapi::APIError("deleteDisk", resp, code));
}

TEST(Gone, A404InEitherFormAndNothingElse) {
  struct Case {
    const char* what;
    std::optional<Error> err;  // none: the call succeeded
    bool gone;
  };
  const std::vector<Case> cases = {
      {"undocumented 404: the API error", apiError(404), true},
      {"documented 404: its typed answer",
       Error::typed(cust::DeleteRemoteCloudspaceConnectionNotFound{}), true},
      {"typed 404 under a wrapping text",
       Error::wrap("deleting connection",
                   Error::typed(cust::DeleteRemoteCloudspaceConnectionNotFound{})),
       true},
      {"API error 404 under a wrapping text", Error::wrap("reading disk 7", apiError(404)), true},
      {"documented 403", Error::typed(cust::DeleteRemoteCloudspaceConnectionForbidden{}), false},
      {"undocumented 403", apiError(403), false},
      {"undocumented 410", apiError(410), false},
      {"undocumented 500", apiError(500), false},
      {"undocumented success", apiError(204), false},
      {"a text that only mentions 404", Error("proxy said: status 404"), false},
      {"no answer at all", Error("Couldn't connect to server"), false},
      {"success", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result<void> r;
    if (c.err) {
      r = sdk::core::fail(*c.err);
      EXPECT_EQ(drelm::isNotFound(*c.err), c.gone);
    }
    // A delete counts an object already gone as deleted and keeps every other failure as it was.
    auto done = drelm::deleted(r);
    EXPECT_EQ(bool(done), !c.err || c.gone);
    if (!done && c.err) {
      EXPECT_EQ(done.error().text(), c.err->text());
    }
  }
}

}  // namespace
