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
//
// What it counts is charged to the memory account of the call the thread runs as well (the
// process's budget), and stays charged when the budget ends: the values live on in the call.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/memory_budget.h"
#include "sdk/schema/value.h"

namespace sdk::schema {

class ValueBudget {
 public:
  // used: what was counted against the same limit before (the answer's decoded form).
  explicit ValueBudget(size_t limit, size_t used = 0)
      : limit_(limit),
        used_(used),
        passed_(used > limit),
        account_(core::MemoryAccount::current()) {}

  size_t limit() const { return limit_; }
  size_t used() const { return used_; }
  // True once anything counted took the count past the limit, even if a later exact count came
  // in under it: what was refused then was left out.
  bool passed() const { return passed_; }
  // Why the account of the call refused a count (its cap, or its context's end while it waited
  // for room), when it did.
  const std::optional<core::Error>& refused() const { return refused_; }

  // Counts bytes; false once the count has passed the limit.
  bool take(size_t bytes) {
    used_ = bytes > SIZE_MAX - used_ ? SIZE_MAX : used_ + bytes;
    if (used_ > limit_) passed_ = true;
    if (account_ != nullptr && !passed_) [[likely]] {
      if (account_->charge(bytes)) {
        charged_ += bytes;
      } else {
        passed_ = true;
        refused_ = account_->failure();
      }
    }
    return !passed_;
  }

  // Where the count stands before a value is built, for settle.
  size_t mark() const { return used_; }
  // Counts what was built since mark at bytes (its exact size, Value::footprint), in place of
  // what its lists were counted at while it was built; false once the count has passed the
  // limit.
  bool settle(size_t mark, size_t bytes) {
    if (account_ != nullptr && used_ > mark) {
      const size_t back = std::min(used_ - mark, charged_);
      account_->release(back);
      charged_ -= back;
    }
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
  core::MemoryAccount* account_;
  size_t charged_ = 0;  // what this budget charged account_
  std::optional<core::Error> refused_;
};

}  // namespace sdk::schema
