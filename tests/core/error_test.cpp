/*
 * Checks that an error keeps its payload and causes as context is added around it, and that a
 * Result holds either a value or an error. Wrapping puts a prefix before the cause's text, and
 * errorAs finds a payload by its type anywhere down the chain. The helper parse gives both
 * outcomes of a Result.
 */
#include <gtest/gtest.h>

#include "sdk/core/result.h"

using sdk::core::Error;
using sdk::core::Result;

namespace {
struct NotFound : sdk::core::ErrorPayload {
  int code = 404;
  std::string message() const override { return "not found"; }
};

Result<int> parse(bool ok) {
  if (!ok) return sdk::core::fail("bad");
  return 7;
}
}  // namespace

TEST(Error, WrapKeepsChainAndPayload) {
  Error leaf = Error::typed(NotFound{});
  Error mid = Error::wrap("reading cloudspace", leaf);
  Error top = Error::wrap("refresh", mid);
  EXPECT_EQ(top.text(), "refresh: reading cloudspace: not found");
  ASSERT_NE(sdk::core::errorAs<NotFound>(top), nullptr);
  EXPECT_EQ(sdk::core::errorAs<NotFound>(top)->code, 404);
  // An error made from text alone has no payload, so the lookup gives null.
  EXPECT_EQ(sdk::core::errorAs<NotFound>(Error("plain")), nullptr);
  ASSERT_NE(top.cause(), nullptr);
  EXPECT_EQ(top.cause()->text(), "reading cloudspace: not found");
  ASSERT_NE(top.cause()->cause(), nullptr);
  EXPECT_EQ(top.cause()->cause()->text(), "not found");
}

// A tag adds a payload to an error and changes nothing else: its text, and what its chain held.
TEST(Error, TaggedKeepsTextAndChain) {
  struct Mark : sdk::core::ErrorPayload {
    std::string message() const override { return "mark"; }
  };
  Error tagged = Error::tagged(Error::wrap("refresh", Error::typed(NotFound{})), Mark{});
  EXPECT_EQ(tagged.text(), "refresh: not found");
  EXPECT_NE(sdk::core::errorAs<Mark>(tagged), nullptr);
  EXPECT_NE(sdk::core::errorAs<NotFound>(tagged), nullptr);
  // The tag is still found under one more wrap, and its message stays apart from the error's text.
  EXPECT_EQ(sdk::core::errorAs<Mark>(Error::wrap("outer", tagged))->message(), "mark");
}

TEST(Result, ValueAndError) {
  auto ok = parse(true);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  auto bad = parse(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "bad");
}
