#include "sdk/openapi/media.h"

#include <gtest/gtest.h>

#include "sdk/openapi/api_error.h"

namespace sdk::openapi {
namespace {

TEST(Media, ParseContentType) {
  struct Case {
    const char* in;
    const char* want;  // media type, or the error text
    bool ok;
  } cases[] = {
      {"application/json", "application/json", true},
      {"Application/JSON; charset=UTF-8", "application/json", true},
      {"text/plain;charset=\"utf-8\";", "text/plain", true},
      {"text", "text", true},
      {"", "mime: no media type", false},
      {"/json", "mime: no media type", false},
      {"text/", "mime: expected token after slash", false},
      {"text plain", "mime: expected slash after first token", false},
      {"text/plain x", "mime: unexpected content after media subtype", false},
      {"text/plain; charset", "mime: invalid media parameter", false},
      {"text/plain; a=\"open", "mime: invalid media parameter", false},
  };
  for (const auto& c : cases) {
    auto got = parseMediaType(c.in);
    ASSERT_EQ(bool(got), c.ok) << c.in;
    EXPECT_EQ(c.ok ? *got : got.error().text(), c.want) << c.in;
  }
}

TEST(Media, ConsumerSelection) {
  for (const char* t : {"application/json", "application/xml", "text/plain", "text/html",
                        "text/csv", "application/x-yaml", "application/octet-stream"}) {
    EXPECT_NE(consumerFor(t), nullptr) << t;
  }
  auto pdf = selectConsumer("application/pdf");
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().text(), "no consumer: \"application/pdf\"");
  auto withParams = selectConsumer("application/pdf; name=\"a\"");
  ASSERT_FALSE(withParams);
  EXPECT_EQ(withParams.error().text(), "no consumer: \"application/pdf; name=\\\"a\\\"\"");
  auto bad = selectConsumer("text/");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "parse content type: mime: expected token after slash");
}

struct Target : ConsumeTarget {
  std::string json, type, raw;
  int calls = 0;
  Result<void> fromJSON(std::string_view j) override {
    ++calls;
    json = j;
    return {};
  }
  Result<void> fromRaw(std::string_view t, std::string_view b) override {
    ++calls;
    type = t;
    raw = b;
    return {};
  }
};

TEST(Media, ConsumersHandOverOrLeaveEmpty) {
  Target t;
  ASSERT_TRUE(consumerFor("application/json")->consume(" \n", t));
  EXPECT_EQ(t.calls, 0);
  ASSERT_TRUE(consumerFor("application/json")->consume("{\"a\":1}", t));
  EXPECT_EQ(t.json, "{\"a\":1}");
  ASSERT_TRUE(consumerFor("text/csv")->consume("a,b\n", t));
  EXPECT_EQ(t.type, "text/csv");
  EXPECT_EQ(t.raw, "a,b\n");

  struct JSONOnly : ConsumeTarget {
    Result<void> fromJSON(std::string_view) override { return {}; }
  } jsonOnly;
  EXPECT_FALSE(consumerFor("text/plain")->consume("hello", jsonOnly));
  EXPECT_TRUE(consumerFor("text/plain")->consume("", jsonOnly));
}

TEST(Media, APIErrorText) {
  ClientResponse resp;
  resp.code = 404;
  resp.message = "404 Not Found";
  resp.body = memoryBody("gone");
  core::Error err = core::Error::wrap("deleting", newAPIError(resp));
  EXPECT_EQ(err.text(), "deleting: unexpected response: 404 Not Found: gone (status 404): {}");
  ASSERT_NE(core::errorAs<APIError>(err), nullptr);
  EXPECT_EQ(core::errorAs<APIError>(err)->Body, "gone");
  EXPECT_TRUE(isAPIErrorCode(err, 404));
  EXPECT_FALSE(isAPIErrorCode(err, 409));
  EXPECT_FALSE(isAPIErrorCode(core::Error("plain"), 404));
}

}  // namespace
}  // namespace sdk::openapi
