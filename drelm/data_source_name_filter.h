#pragma once
// The name filter of the image, images and location data sources: a regular expression over
// names, in RE2 syntax, compiled once per read and matched in linear time.
#include <memory>
#include <string>
#include <string_view>

#include "sdk/core/result.h"

namespace re2 {
class RE2;
}

namespace drelm::datasource {

class NameFilter {
 public:
  // An empty pattern lets every name pass without being applied. A pattern that does not
  // compile fails with "invalid name_regex %q: <reason>", pointing at name_regex.
  static sdk::core::Result<NameFilter> compile(const std::string& pattern);

  // True when the pattern matches anywhere in the name, an empty match included: "x*" keeps
  // "box" and "^" keeps every name.
  bool passes(std::string_view name) const;

 private:
  std::shared_ptr<const re2::RE2> re_;  // null: every name passes
};

}  // namespace drelm::datasource
