#pragma once
// Table runners shared by the billing, pricing, licence and payment area tests: one table of
// exact requests and one of answers per area.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "area_client.h"
#include "sdk/openapi/api_error.h"
#include "sdk/openapi/model.h"

namespace area_test::billing {

using sdk::core::Result;
using sdk::openapi::defaultFormats;

// What a request must look like on the wire.
struct RequestCase {
  const char* name;
  std::function<Result<void>(client::CloudAPI&)> call;
  const char* method;
  const char* target;  // raw path and query under the host
  std::string body = "";
  int status = 200;  // the operation's documented success, answered with "{}" (204: no body)
  std::optional<std::string> xfields = std::nullopt;
  std::string accept = "application/json";
  // Expected Content-Type; unset: none for a GET, else "application/json".
  std::optional<std::string> contentType = std::nullopt;
  std::string answerBody = "{}";  // of the success answer (a 204 has none)
};

inline void checkRequests(const std::vector<RequestCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaClientTest::server().clearRequests();
    AreaClientTest::answer(openapi_test::json(c.status, c.status == 204 ? "" : c.answerBody));
    auto r = c.call(AreaClientTest::api());
    ASSERT_TRUE(r) << r.error().text();
    auto got = AreaClientTest::server().last();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.body, c.body);
    std::optional<std::string> contentType = c.contentType;
    if (!contentType && got.method != "GET") contentType = "application/json";
    EXPECT_EQ(got.header("Content-Type"), contentType);
    EXPECT_EQ(got.header("X-Fields"), c.xfields);
    EXPECT_EQ(got.header("Accept"), c.accept);
  }
}

// What one answer must turn into.
enum class Outcome { Success, Typed, APIError, Failure };

struct AnswerCase {
  const char* name;
  openapi_test::Answer answer;
  // Calls the operation; a success gives the success's Error() text.
  std::function<Result<std::string>(client::CloudAPI&)> call;
  Outcome outcome;
  std::string text;  // the success's Error() text, or the error's text (a decoding failure: empty,
                     // unchecked)
  bool (*isTyped)(const sdk::core::Error&) = nullptr;
};

template <class T>
bool typedAs(const sdk::core::Error& e) {
  return sdk::core::errorAs<T>(e) != nullptr;
}

// The success's Error() text, or the call's error.
template <class T>
Result<std::string> successText(Result<std::unique_ptr<T>> r) {
  if (!r) return sdk::core::fail(r.error());
  return (*r)->Error();
}

inline void checkAnswers(const std::vector<AnswerCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaClientTest::answer(c.answer);
    auto r = c.call(AreaClientTest::api());
    if (c.outcome == Outcome::Success) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(*r, c.text);
      continue;
    }
    ASSERT_FALSE(r) << *r;
    if (c.outcome != Outcome::Failure || !c.text.empty()) {
      EXPECT_EQ(r.error().text(), c.text);
    }
    switch (c.outcome) {
      case Outcome::Typed:
        EXPECT_TRUE(c.isTyped(r.error()));
        EXPECT_EQ(sdk::core::errorAs<sdk::openapi::APIError>(r.error()), nullptr);
        break;
      case Outcome::APIError:
        EXPECT_TRUE(sdk::openapi::isAPIErrorCode(r.error(), c.answer.status));
        break;
      default:  // a transport or decoding failure: neither typed nor the API error
        EXPECT_EQ(sdk::core::errorAs<sdk::openapi::APIError>(r.error()), nullptr);
        break;
    }
  }
}

// A JSON answer with a body the readers of payload-less statuses must never parse.
inline openapi_test::Answer unreadable(int status) {
  return openapi_test::Answer{status, "", {{"Content-Type", "application/json"}}, "no json <here>"};
}

inline std::string apiErrorText(const std::string& statusLine, const std::string& body) {
  auto sp = statusLine.find(' ');
  return "unexpected response: " + statusLine + ": " + body + " (status " +
         statusLine.substr(0, sp) + "): {}";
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

template <class M>
std::string validation(const M& m) {
  return failure(m.Validate(defaultFormats()));
}

// The currency code list, as the validation failure prints it.
inline constexpr const char* kCurrencyList =
    "[AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BOV BRL BSD BTN "
    "BWP BYR BYN BZD "
    "CAD CDF CHE CHF CHW CLF CLP CNY COP COU CRC CUC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR "
    "FJD FKP GBP GEL "
    "GHS GIP GMD GNF GTQ GYD HKD HNL HRK HTG HUF IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR "
    "KMF KPW KRW KWD "
    "KYD KZT LAK LBP LKR LRD LSL LTL LVL LYD MAD MDL MGA MKD MMK MNT MOP MRO MUR MVR MWK MXN MXV "
    "MYR MZN NAD NGN "
    "NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD SCR SDG SEK SGD "
    "SHP SLL SOS SRD "
    "SSP STD SVC SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD USN USS UYI UYU UZS VEF "
    "VND VUV WST XAF "
    "XAG XAU XBA XBB XBC XBD XCD XDR XFU XOF XPD XPF XPT XSU XTS XUA YER ZAR ZMW ZWL]";

}  // namespace area_test::billing
