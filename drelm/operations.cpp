#include "drelm/operations.h"

#include <set>

namespace drelm {

namespace {

// Written only by the initializers of namespace-scope constants, which run before main on one
// thread; read afterwards.
std::set<std::string, std::less<>>& noted() {
  static std::set<std::string, std::less<>> ops;
  return ops;
}

OnePerType<ReadOperation>& declaredReads() {
  static OnePerType<ReadOperation> reads("reads");
  return reads;
}

}  // namespace

bool noteCalledOperation(std::string_view id) {
  noted().emplace(id);
  return true;
}

std::vector<std::string> calledOperations() { return {noted().begin(), noted().end()}; }

const ReadOperation& declareReadOperation(ReadOperation r) {
  std::string shown = r.id;
  return declaredReads().declare(std::move(r), std::move(shown));
}

const ReadOperation* readOperationOf(std::string_view type) { return declaredReads().of(type); }

const std::vector<std::string>& refusedReadDeclarations() { return declaredReads().refused(); }

}  // namespace drelm
