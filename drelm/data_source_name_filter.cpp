#include "drelm/data_source_name_filter.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "sdk/core/format.h"
#include "sdk/schema/diag.h"

namespace drelm::datasource {

sdk::core::Result<NameFilter> NameFilter::compile(const std::string& pattern) {
  NameFilter f;
  if (pattern.empty()) return f;
  RE2::Options options;
  // A bad pattern is the user's error, reported as the read's error; RE2 must not also write
  // it to the plugin's standard error.
  options.set_log_errors(false);
  auto re = std::make_shared<const RE2>(pattern, options);
  if (!re->ok()) {
    return sdk::core::fail(sdk::schema::diag::attributeProblem(
        {{sdk::schema::PathStep::Kind::Attr, "name_regex", 0}},
        fmt::format("invalid name_regex {}: {}", sdk::core::quote(pattern), re->error()), ""));
  }
  f.re_ = std::move(re);
  return f;
}

bool NameFilter::passes(std::string_view name) const {
  return !re_ || RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), *re_);
}

}  // namespace drelm::datasource
