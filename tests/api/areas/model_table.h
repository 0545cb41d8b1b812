#pragma once
// Table-driven checks of answer models: a JSON text read into a model, what Validate and
// ContextValidate say of it, and how MarshalBinary writes it back.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "sdk/core/context.h"
#include "sdk/openapi/model.h"
#include "sdk/openapi/runtime.h"

namespace area_test {

// The text of a failed Result, or "ok".
template <class R>
std::string failure(const R& r) {
  return r ? std::string("ok") : r.error().text();
}

struct ReadOutcome {
  std::string validation;
  std::string contextValidation;
  std::string written;
};

template <class M>
ReadOutcome readAs(std::string_view json) {
  M m;
  if (auto r = m.UnmarshalBinary(json); !r) return {"decode: " + r.error().text(), "", ""};
  auto written = m.MarshalBinary();
  return {
      failure(m.Validate(sdk::openapi::defaultFormats())),
      failure(m.ContextValidate(sdk::core::Context::background(), sdk::openapi::defaultFormats())),
      written ? *written : "marshal: " + written.error().text()};
}

struct ReadCase {
  const char* name;
  ReadOutcome (*read)(std::string_view);  // readAs<Model>
  std::string json;
  std::string validation;    // "ok", the failure text, or "decode: " and the start of the error
  std::string written = "";  // empty: not compared (a model is never written as nothing)
  std::string contextValidation = "ok";
};

inline void checkReadCases(std::span<const ReadCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.read(c.json);
    std::string_view want = c.validation;
    if (want.starts_with("decode: ")) {
      EXPECT_EQ(got.validation.rfind(want, 0), 0u) << got.validation;
      continue;
    }
    EXPECT_EQ(got.validation, want);
    EXPECT_EQ(got.contextValidation, c.contextValidation);
    if (!c.written.empty()) {
      EXPECT_EQ(got.written, c.written);
    }
  }
}

}  // namespace area_test
