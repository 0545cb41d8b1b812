// The fixture's models through the table-driven codec: each rule's validation text, the
// request mark of read-only properties, key order, and a model that holds itself.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "sdk/openapi/json_codec.h"
#include "sdk/openapi/validate.h"
#include "swagger/generated/models/named.h"
#include "swagger/generated/models/ordered.h"
#include "swagger/generated/models/rules.h"
#include "swagger/generated/models/strict.h"
#include "swagger/generated/models/thing.h"
#include "swagger/generated/models/tree.h"

namespace fixture_test {
namespace {

namespace models = drelm::api::models;
using sdk::core::Context;
using sdk::openapi::defaultFormats;
using sdk::openapi::JsonValue;

// A pass becomes "ok", so success and failure can both be checked with one string comparison.
std::string text(const sdk::core::Result<void>& r) { return r ? "ok" : r.error().text(); }

// A Rules record that passes: every required key present.
models::Rules valid() {
  models::Rules r;
  // A default JsonValue is null and counts as absent, so a number is needed here; 0 will do, as
  // presence is what counts. Likewise emplace() below makes the list present though empty.
  r.Any = JsonValue::number("0");
  r.Kind = "LINUX";
  r.List.emplace();
  return r;
}

// With a name the record passes validation; with nullopt it fails with "name in body is required".
// That lets callers pick good and bad nested elements.
std::shared_ptr<models::Strict> strict(std::optional<std::string> name) {
  auto s = std::make_shared<models::Strict>();
  s->Name = std::move(name);
  return s;
}

TEST(FixtureModels, ValidationTextsPerRule) {
  // Each case changes one fresh valid() record, so the wanted text comes from that change alone.
  // The text is compared whole, which pins the order of the failures as well as their wording.
  struct Case {
    const char* name;
    std::function<void(models::Rules&)> change;
    std::string want;
  } cases[] = {
      {"valid", [](models::Rules&) {}, "ok"},
      {"required: presence, in field order; a plain flag always passes",
       [](models::Rules& r) { r = models::Rules{}; },
       "validation failure list:\nany in body is required\nkind in body is required\nlist in body "
       "is required"},
      {"a free-form null is absent", [](models::Rules& r) { r.Any = JsonValue(); },
       "validation failure list:\nany in body is required"},
      {"an empty list is present", [](models::Rules& r) { r.List = std::vector<std::string>{}; },
       "ok"},
      {"enum, exact and in order", [](models::Rules& r) { r.Kind = "linux"; },
       "validation failure list:\nkind in body should be one of [LINUX WINDOWS OTHER]"},
      {"required enum present but empty", [](models::Rules& r) { r.Kind = ""; },
       "validation failure list:\nkind in body should be one of [LINUX WINDOWS OTHER]"},
      {"optional enum empty passes", [](models::Rules& r) { r.Mode = ""; }, "ok"},
      {"optional enum", [](models::Rules& r) { r.Mode = "medium"; },
       "validation failure list:\nmode in body should be one of [fast slow]"},
      {"range: zero is not checked", [](models::Rules& r) { r.Port = 0; }, "ok"},
      {"range: bounds included", [](models::Rules& r) { r.Port = 65535; }, "ok"},
      {"range: above", [](models::Rules& r) { r.Port = 65536; },
       "validation failure list:\nport in body should be less than or equal to 65535"},
      {"range: below, minimum only", [](models::Rules& r) { r.Port = -1; },
       "validation failure list:\nport in body should be greater than or equal to 1"},
      {"embedded never validated", [](models::Rules& r) { r.Embedded.Name.reset(); }, "ok"},
      {"nested model: its composite inside", [](models::Rules& r) { r.Ref = strict(std::nullopt); },
       "validation failure list:\nvalidation failure list:\nname in body is required"},
      {"list of models: the first failing element only",
       [](models::Rules& r) {
         // The null element is skipped and "a" passes. The third fails and ends the walk, so the
         // fourth, equally bad, adds no second line. The heading appears twice because the
         // element's own failure list is nested in the outer one.
         r.Items = {{nullptr, strict("a"), strict(std::nullopt), strict(std::nullopt)}};
       },
       "validation failure list:\nvalidation failure list:\nname in body is required"},
      {"read-only is not Validate's", [](models::Rules& r) { r.Status = "RUNNING"; }, "ok"},
      {"all failures together",
       [](models::Rules& r) {
         // Three rules fail at once and are listed in field order: a missing kind, a mode outside
         // its enum, and 70000 above the port limit of 65535.
         r.Kind.reset();
         r.Mode = "x";
         r.Port = 70000;
       },
       "validation failure list:\nkind in body is required\nmode in body should be one of [fast "
       "slow]\n"
       "port in body should be less than or equal to 65535"},
  };
  for (const auto& c : cases) {
    auto r = valid();
    c.change(r);
    EXPECT_EQ(text(r.Validate(defaultFormats())), c.want) << c.name;
  }
}

TEST(FixtureModels, ReadOnlyFailsOnlyForARequest) {
  auto r = valid();
  r.Status = "RUNNING";
  // Marking returns a new context and leaves this one unmarked. The first check below runs after
  // the marked one exists, so it would fail if the mark leaked back.
  Context plain = Context::background();
  Context request = sdk::openapi::withOperationRequest(plain);
  EXPECT_EQ(text(r.ContextValidate(plain, defaultFormats())), "ok");
  EXPECT_EQ(text(r.ContextValidate(request, defaultFormats())),
            "validation failure list:\nstatus in body is readOnly");
  // The mark is inherited by children of the marked context; an empty value passes.
  Context child = Context::withTimeout(request, std::chrono::hours(1)).ctx;
  EXPECT_EQ(text(r.ContextValidate(child, defaultFormats())),
            "validation failure list:\nstatus in body is readOnly");
  // The context is still the marked child, so this pass comes from the empty value and not from a
  // lost mark.
  r.Status = "";
  EXPECT_EQ(text(r.ContextValidate(child, defaultFormats())), "ok");
}

TEST(FixtureModels, KeyOrderAndNames) {
  // Fields are assigned as alpha, mid, zeta but written as zeta, alpha, mid, so the order belongs
  // to the model, not to assignment or the alphabet.
  models::Ordered o;
  o.Alpha = "a";
  o.Mid = 1;
  o.Zeta = "z";
  EXPECT_EQ(*o.MarshalBinary(), R"({"zeta":"z","alpha":"a","mid":1})");
  models::Named n;
  n.IPAddress = "1.2.3.4";
  n.PageSize = 7;
  EXPECT_EQ(*n.MarshalBinary(), R"({"ip_addr":"1.2.3.4","page-size":7})");
  // 2147483648 is one more than an int32 can hold. The address comes earlier in the text, so a
  // decoder writing straight into the record could have changed it before the number failed.
  auto bad = n.UnmarshalBinary(R"({"IP_ADDR":"5.6.7.8","page-size":2147483648})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(),
            "json: cannot unmarshal number 2147483648 into field Named.page-size of type int32");
  EXPECT_EQ(n.IPAddress, "1.2.3.4");  // a failed read leaves the record as it was
}

// Runs f on a thread with a small stack (sanitized builds pad frames, so they get more).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallStack = size_t(8) << 20;
#else
// 1 << 20 is 1 MiB, small enough for recursion that uses too much stack per level to show up as a
// crash.
constexpr size_t kSmallStack = size_t(1) << 20;
#endif

// The thread gets a pointer to the parameter f, which stays valid because the join happens before
// this function returns. A fatal assertion inside f ends only f, not the calling test.
void onSmallStack(std::function<void()> f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSmallStack);
  pthread_t t;
  // A lambda without captures converts to the plain function pointer pthread_create needs, so the
  // callable travels through the void* argument.
  auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, run, &f), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// Wraps a leaf in depth objects, giving depth + 1 nested objects: parents(2) is
// {"parent":{"parent":{"name":"leaf"}}}.
std::string parents(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{\"parent\":";
  s += "{\"name\":\"leaf\"}";
  for (int i = 0; i < depth; ++i) s += "}";
  return s;
}

TEST(FixtureModels, ASelfRecursiveModelIsBoundedByTheDecoder) {
  onSmallStack([] {
    models::Tree t;
    ASSERT_TRUE(t.UnmarshalBinary(parents(sdk::openapi::kMaxDecodeDepth - 2)))
        << "within the limit";
    // Far past the limit, this must come back as an error from the decoder instead of running the
    // 1 MiB stack out.
    auto deep = t.UnmarshalBinary(parents(100000));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text(), "json: exceeded max depth of 10000");

    // As deep as the decoder lets an answer go, built in code: checked, written and freed.
    auto root = std::make_shared<models::Tree>();
    // A raw pointer is enough to walk down, since each new node is owned by the list of the node
    // above it.
    auto* at = root.get();
    for (int i = 0; i < sdk::openapi::kMaxDecodeDepth; ++i) {
      // Every level gets one child, which carries the chain on, and one parent, which is a leaf.
      // Both recursive fields are thus visited at each level without the tree doubling in size.
      at->Children = std::vector<std::shared_ptr<models::Tree>>{std::make_shared<models::Tree>()};
      at->Parent = std::make_shared<models::Tree>();
      at = (*at->Children)[0].get();
    }
    EXPECT_TRUE(root->Validate(defaultFormats()));
    EXPECT_TRUE(root->ContextValidate(sdk::openapi::withOperationRequest(Context::background()),
                                      defaultFormats()));
    auto written = root->MarshalBinary();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->starts_with(R"({"children":[{"children":[)"));
    // Dropping the last owner frees the whole chain here, while still on the small stack, so
    // destruction is tested at this depth too.
    root.reset();
  });
}

// A record the decoder makes for a row holds, in each field its row leaves out, what a record
// made in code holds: the decoder makes records without zeroing them first, which only a
// generated member without its initializer would show (ASan fills fresh blocks with 0xbe).
template <class M>
std::string freshRows() {
  // Records are compared by their written JSON, so a stray value shows when it changes that text.
  // A decoding error is returned as text as well, and fails the caller's comparison with "same".
  std::vector<std::shared_ptr<M>> rows;
  auto r = sdk::openapi::decodeJSON(sdk::openapi::typeOf<std::vector<std::shared_ptr<M>>>(), &rows,
                                    "[{},{},{}]");
  if (!r) return r.error().text();
  // The braces value-initialise the record, which makes it the baseline for rows decoded from {}.
  // The loop stops at the first row that differs and returns both texts for the failure message.
  const std::string want = *M{}.MarshalBinary();
  for (const auto& row : rows) {
    if (*row->MarshalBinary() != want) return *row->MarshalBinary() + " != " + want;
  }
  return "same";
}

TEST(FixtureModels, DecodedRowsStartAsRecordsMadeInCode) {
  // Each template instance has the same signature, so different models fit in one table, and the
  // name tells which one failed.
  const std::pair<const char*, std::function<std::string()>> cases[] = {
      {"Thing", freshRows<models::Thing>}, {"Rules", freshRows<models::Rules>},
      {"Named", freshRows<models::Named>}, {"Ordered", freshRows<models::Ordered>},
      {"Tree", freshRows<models::Tree>},
  };
  for (const auto& [name, run] : cases) EXPECT_EQ(run(), "same") << name;
}

}  // namespace
}  // namespace fixture_test
