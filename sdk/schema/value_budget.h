#pragma once
// ValueBudget: values built from outside input, counted as they are built. A value made of an
// answer can take far more memory than the answer (a one-digit number in a list is two bytes of
// text and a whole Value in memory), and counting a value once it is built comes too late for a
// list of millions: whatever builds from an answer takes its lists through the budget, which
// counts each list before it makes it and makes none once the count has passed the limit.
//
//   ValueBudget budget(limit);
//   ValueMap record{{"disks", budget.list(row.Disks)}, ...};
//   budget.settle(mark, Value(record).footprint());  // its exact size replaces the estimates
//   if (budget.passed()) return fail(...);
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/schema/value.h"

namespace sdk::schema {

class ValueBudget {
 public:
  // used: what was counted against the same limit before (the answer's decoded form).
  explicit ValueBudget(size_t limit, size_t used = 0)
      : limit_(limit), used_(used), passed_(used > limit) {}

  size_t limit() const { return limit_; }
  size_t used() const { return used_; }
  // True once anything counted took the count past the limit, even if a later exact count came
  // in under it: what was refused then was left out.
  bool passed() const { return passed_; }

  // Counts bytes; false once the count has passed the limit.
  bool take(size_t bytes) {
    used_ = bytes > SIZE_MAX - used_ ? SIZE_MAX : used_ + bytes;
    if (used_ > limit_) passed_ = true;
    return !passed_;
  }

  // Where the count stands before a value is built, for settle.
  size_t mark() const { return used_; }
  // Counts what was built since mark at bytes (its exact size, Value::footprint), in place of
  // what its lists were counted at while it was built; false once the count has passed the
  // limit.
  bool settle(size_t mark, size_t bytes) {
    used_ = mark;
    return take(bytes);
  }

  // A list of the values of elems, counted before any is built; an empty list once the count
  // has passed the limit.
  template <class T>
  Value list(const std::vector<T>& elems) {
    size_t bytes = kListBytes + elems.size() * sizeof(Value);
    if constexpr (std::same_as<T, std::string>) {
      for (const auto& s : elems) bytes += textBytes(s);
    }
    if (!take(bytes)) return Value(ValueList{});
    return Value(elems);
  }
  // An absent list is an empty one.
  template <class T>
  Value list(const std::optional<std::vector<T>>& elems) {
    return elems ? list(*elems) : Value(ValueList{});
  }

 private:
  // A list's own blocks beside its elements, and what a text Value holds beside itself: about
  // what Value::footprint counts for them.
  static constexpr size_t kListBytes = 128;
  static size_t textBytes(const std::string& s) {
    return 64 + (s.size() > 15 ? s.size() + 1 + 16 : 0);
  }

  size_t limit_;
  size_t used_;
  bool passed_;
};

}  // namespace sdk::schema
