#include "drelm/operations.h"

#include <algorithm>
#include <deque>
#include <set>

namespace drelm {

namespace {

// Written only by the initializers of namespace-scope constants, which run before main on one
// thread; read afterwards.
std::set<std::string, std::less<>>& noted() {
  static std::set<std::string, std::less<>> ops;
  return ops;
}

// A deque: what declareReadOperation returns stays where it is as others are declared.
std::deque<ReadOperation>& declaredReads() {
  static std::deque<ReadOperation> reads;
  return reads;
}

}  // namespace

bool noteCalledOperation(std::string_view id) {
  noted().emplace(id);
  return true;
}

std::vector<std::string> calledOperations() { return {noted().begin(), noted().end()}; }

const ReadOperation& declareReadOperation(ReadOperation r) {
  return declaredReads().emplace_back(std::move(r));
}

const ReadOperation* readOperationOf(std::string_view type) {
  auto it = std::find_if(declaredReads().begin(), declaredReads().end(),
                         [&](const ReadOperation& r) { return r.type == type; });
  return it == declaredReads().end() ? nullptr : &*it;
}

}  // namespace drelm
