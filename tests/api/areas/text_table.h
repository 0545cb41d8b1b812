#pragma once
// A table of texts that calls produced (validation results, written JSON) beside the texts they
// should be, each row traced by its name.
#include <gtest/gtest.h>

#include <span>
#include <string>

namespace area_test {

struct TextCase {
  const char* name;
  std::string got;
  std::string want;
};

inline void expectTexts(std::span<const TextCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

}  // namespace area_test
