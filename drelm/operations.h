#pragma once
// The platform operations the provider's code calls, and the one each resource type's refresh
// sends, known before main: the tests build their tables of operations from these (through
// tests/drelm/provider_types.cpp) instead of keeping copies that a new type would leave behind.
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drelm {

namespace api::client {
template <class P>
struct Operation;
}  // namespace api::client

// Notes operation id as one the provider calls; returns true. Only called before main.
bool noteCalledOperation(std::string_view id);
// Every operation a call in the provider's code can send, sorted: made from the calls compiled
// in, not from those a run happened to make.
std::vector<std::string> calledOperations();

// The instantiation of call<P> odr-uses `noted`, which notes P's operation at start-up whether
// or not the call ever runs.
template <class P>
struct CalledOperation {
  static inline const bool noted = noteCalledOperation(api::client::Operation<P>::ID);
};

// The request a refresh of an object of resource type `type` sends: its read, which is also
// its existence check.
struct ReadOperation {
  std::string type;  // the resource type's key: "disk"
  std::string id;    // the operation ID: "getDiskInfo"
};

// What a type declares once (its read, its import format), kept for the life of the program. A
// second declaration for a type would otherwise be lost behind the first in start-up order, which
// the files' order decides: it is refused, and the refusal names both for the tests to report.
template <class T>
class OnePerType {
 public:
  // `what` names the declarations in a refusal: "reads".
  explicit OnePerType(std::string what) : what_(std::move(what)) {}

  // Keeps d, shown as `shown` in a refusal, and returns it; the one kept before when d's type
  // has one.
  const T& declare(T d, std::string shown) {
    for (const auto& [kept, keptShown] : kept_) {
      if (kept.type == d.type) {
        refused_.push_back(d.type + " declares two " + what_ + ": " + keptShown + " and " + shown);
        return kept;
      }
    }
    return kept_.emplace_back(std::move(d), std::move(shown)).first;
  }
  // The declaration of type `type`, or null.
  const T* of(std::string_view type) const {
    for (const auto& [kept, shown] : kept_) {
      if (kept.type == type) return &kept;
    }
    return nullptr;
  }
  // Every declaration kept, in the order of declaration.
  std::vector<const T*> all() const {
    std::vector<const T*> out;
    for (const auto& [kept, shown] : kept_) out.push_back(&kept);
    return out;
  }
  const std::vector<std::string>& refused() const { return refused_; }

 private:
  std::string what_;
  // A deque: what declare returns stays where it is as others are declared.
  std::deque<std::pair<T, std::string>> kept_;
  std::vector<std::string> refused_;
};

// Keeps the read for readOperationOf(), for the life of the program, and returns it (the one
// declared before, should the type have one). Meant for a namespace-scope constant of the
// resource's file, beside its import format.
const ReadOperation& declareReadOperation(ReadOperation r);
// The declared read of resource type `type`, or null.
const ReadOperation* readOperationOf(std::string_view type);
// Each second read a type declared, refused: "disk declares two reads: getDiskInfo and ...".
const std::vector<std::string>& refusedReadDeclarations();

// declareReadOperation for the operation that P is the parameter record of.
template <class P>
const ReadOperation& declareRead(std::string type) {
  return declareReadOperation({std::move(type), api::client::Operation<P>::ID});
}

}  // namespace drelm
