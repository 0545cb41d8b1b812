#pragma once
// The two tables every area test here is made of: exact requests (method, raw target, body and
// the headers that depend on the operation) and answers by status (the success or typed error
// with its Error text, or the API error), plus the model helpers they share.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area_client.h"
#include "request_table.h"
#include "sdk/openapi/api_error.h"

namespace area_test::cases {

using sdk::core::Result;

using Request = RequestCase;

inline void expectRequests(const std::vector<Request>& cases) { checkRequests(cases); }

// What one answer must turn into: the success (its Error text), a typed error found by
// errorAs, or the API error with the answer's status.
enum class Outcome { Success, Typed, APIError };

struct Status {
  int status;
  Outcome outcome;
  std::string text;  // the success's Error text or the error's text
  bool (*isTyped)(const sdk::core::Error&) = nullptr;
};

template <class T>
bool typedAs(const sdk::core::Error& e) {
  return sdk::core::errorAs<T>(e) != nullptr;
}

// The body of every answer below: documented statuses without payload must not read it.
inline constexpr std::string_view kUnreadable = "no json <here>";

inline std::string apiErrorText(std::string_view statusLine, int code) {
  return "unexpected response: " + std::string(statusLine) + ": " + std::string(kUnreadable) +
         " (status " + std::to_string(code) + "): {}";
}

template <class Call>
void expectStatuses(const std::vector<Status>& cases, Call call) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    AreaClientTest::answer(openapi_test::Answer{
        c.status, "", {{"Content-Type", "application/json"}}, std::string(kUnreadable)});
    auto r = call();
    if (c.outcome == Outcome::Success) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ((*r)->Error(), c.text);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.text);
    if (c.outcome == Outcome::Typed) {
      ASSERT_NE(c.isTyped, nullptr);
      EXPECT_TRUE(c.isTyped(r.error()));
      EXPECT_EQ(sdk::core::errorAs<sdk::openapi::APIError>(r.error()), nullptr);
    } else {
      EXPECT_TRUE(sdk::openapi::isAPIErrorCode(r.error(), c.status));
    }
  }
}

// The text of a failed Result, or "ok".
template <class R>
std::string failure(const R& r) {
  return r ? "ok" : r.error().text();
}

template <class M>
M decoded(std::string_view json) {
  M m;
  auto r = m.UnmarshalBinary(json);
  EXPECT_TRUE(r) << failure(r);
  return m;
}

template <class M>
std::string marshalled(const M& m) {
  auto r = m.MarshalBinary();
  EXPECT_TRUE(r) << failure(r);
  return r ? *r : "";
}

// The validation text of a model: "ok" or the failure list.
template <class M>
std::string validation(const M& m) {
  return failure(m.Validate(sdk::openapi::defaultFormats()));
}

// "validation failure list" and its members, one per line.
inline std::string failureList(const std::vector<std::string>& members) {
  std::string out = "validation failure list";
  if (!members.empty()) out += ":";
  for (const auto& m : members) out += "\n" + m;
  return out;
}

inline std::string required(std::string_view key) {
  return std::string(key) + " in body is required";
}

}  // namespace area_test::cases
