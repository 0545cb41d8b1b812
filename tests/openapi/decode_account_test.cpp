// What decoding answers holds on the calling call's memory account, against what it keeps.
#include <gtest/gtest.h>

#include <string>

#include "sdk/core/context.h"
#include "sdk/core/memory_budget.h"
#include "sdk/openapi/json_codec.h"
#include "sdk/openapi/model.h"

namespace {

using sdk::core::Context;
using sdk::core::MemoryAccount;
using sdk::core::MemoryBudget;
using sdk::openapi::JsonValue;

constexpr size_t kMiB = size_t{1} << 20;

// A call that decodes many small answers one after another, keeping none of them (the polls of
// a create, the pages of a walk), holds on its account about what one of them takes, whatever
// their count: past its cap only if what it keeps passes it.
TEST(DecodeAccount, SmallAnswersDecodedOneAfterAnotherDoNotAddUp) {
  struct Case {
    const char* name;
    std::string doc;
  };
  const Case cases[] = {
      {"object", R"({"id":"vm-1","status":"RUNNING"})"},
      {"list", R"([{"id":"a"},{"id":"b"},{"id":"c"}])"},
      {"scalar list", "[1,2,3,4]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBudget budget(64 * kMiB);  // each call may hold 32 MiB
    MemoryAccount account(budget, Context::background());
    MemoryAccount::Scope scope(account);
    for (int i = 0; i < 100; ++i) {
      JsonValue v;
      auto r = sdk::openapi::decodeJSON(sdk::openapi::typeOf<JsonValue>(), &v, c.doc);
      if (!r) {
        ADD_FAILURE() << "decode " << i << ": " << r.error().text();
        break;
      }
    }
    // The last answer is kilobytes; what the account still holds of the hundred is at most
    // a slab or two.
    EXPECT_LE(account.held(), 2 * kMiB);
  }
}

}  // namespace
