#pragma once
// The platform operations the provider's code calls, and the one each resource type's refresh
// sends, known before main: the tests build their tables of operations from these (through
// tests/drelm/provider_types.cpp) instead of keeping copies that a new type would leave behind.
#include <string>
#include <string_view>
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

// Keeps the read for readOperationOf(), for the life of the program, and returns it. Meant for
// a namespace-scope constant of the resource's file, beside its import format.
const ReadOperation& declareReadOperation(ReadOperation r);
// The declared read of resource type `type`, or null.
const ReadOperation* readOperationOf(std::string_view type);

// declareReadOperation for the operation that P is the parameter record of.
template <class P>
const ReadOperation& declareRead(std::string type) {
  return declareReadOperation({std::move(type), api::client::Operation<P>::ID});
}

}  // namespace drelm
