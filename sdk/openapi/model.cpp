// The operations on models that take no JSON: where decoded records are made, printing (%+v)
// and the release of deep trees.
#include "sdk/openapi/model.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sdk/core/format.h"
#include "sdk/openapi/redact.h"

namespace sdk::openapi {
namespace {

// ---- printing (%+v) ----

// A free-form value as %+v prints it: arrays in brackets, objects as map[key:value ...]. The
// containers being printed are kept in a stack of their own, not in frames.
void printAny(std::string& out, const JsonValue& top) {
  struct Open {
    const JsonValue* v;
    size_t next;
  };
  std::vector<Open> open;
  const JsonValue* v = &top;
  for (;;) {
    if (v != nullptr) {
      switch (v->type()) {
        case JsonValue::Type::Null:
          out += "<nil>";
          break;
        case JsonValue::Type::Bool:
          out += v->asBool() ? "true" : "false";
          break;
        case JsonValue::Type::Number:
        case JsonValue::Type::String:
          out += v->text();
          break;
        case JsonValue::Type::Array:
          out.push_back('[');
          open.push_back({v, 0});
          break;
        case JsonValue::Type::Object:
          out += "map[";
          open.push_back({v, 0});
          break;
      }
      v = nullptr;
    }
    if (open.empty()) return;
    Open& o = open.back();
    const bool array = o.v->type() == JsonValue::Type::Array;
    const size_t n = array ? o.v->items().size() : o.v->members().size();
    if (o.next == n) {
      out.push_back(']');
      open.pop_back();
      continue;
    }
    if (o.next != 0) out.push_back(' ');
    const size_t i = o.next++;
    if (array) {
      v = &o.v->items()[i];
      continue;
    }
    const auto& member = o.v->members()[i];
    out += member.first;
    out.push_back(':');
    if (isSecretName(member.first)) {
      out += kMask;
    } else {
      v = &member.second;
    }
  }
}

void print(std::string& out, const TypeInfo& t, const void* p, bool top);

void printStruct(std::string& out, const ModelInfo& m, const void* obj) {
  out.push_back('{');
  for (size_t i = 0; i < m.count; ++i) {
    if (i) out.push_back(' ');
    out += m.fields[i].name;
    out.push_back(':');
    const FieldInfo& f = m.fields[i];
    if (f.secret || (!f.notSecret && isSecretName(f.key))) {
      out += kMask;
      continue;
    }
    print(out, *m.fields[i].type, m.fields[i].at(obj), false);
  }
  out.push_back('}');
}

// Like fmt's %+v: a reference at the top prints what it points to, deeper ones their address; a
// list prints its elements in brackets ([] when absent), a record held by value inside another
// under its model's name ({Pagination:{Count:0 ...}}).
void print(std::string& out, const TypeInfo& t, const void* p, bool top) {
  switch (t.kind) {
    case Kind::String:
      out += *static_cast<const std::string*>(p);
      return;
    case Kind::Int64:
      fmt::format_to(std::back_inserter(out), "{}", *static_cast<const int64_t*>(p));
      return;
    case Kind::Int32:
      fmt::format_to(std::back_inserter(out), "{}", *static_cast<const int32_t*>(p));
      return;
    case Kind::Float64:
      out += core::formatFloat(*static_cast<const double*>(p));
      return;
    case Kind::Bool:
      out += *static_cast<const bool*>(p) ? "true" : "false";
      return;
    case Kind::Any:
      printAny(out, *static_cast<const JsonValue*>(p));
      return;
    case Kind::Embedded:
      // Held inside another record, it prints as Go prints an embedded struct: under the name
      // of the model whose keys it takes over.
      if (!top) {
        out.push_back('{');
        out += t.model().name;
        out.push_back(':');
      }
      printStruct(out, t.model(), p);
      if (!top) out.push_back('}');
      return;
    case Kind::Optional:
    case Kind::Model: {
      const void* inner = t.get(p);
      if (t.kind == Kind::Optional && t.elem->kind == Kind::List) {
        // A list prints its elements, an absent one as the empty list.
        if (inner == nullptr) {
          out += "[]";
        } else {
          print(out, *t.elem, inner, false);
        }
      } else if (inner == nullptr) {
        out += "<nil>";
      } else if (top && t.kind == Kind::Model) {
        out.push_back('&');
        printStruct(out, t.model(), inner);
      } else {
        out += fmt::format("{}", fmt::ptr(inner));
      }
      return;
    }
    case Kind::List: {
      out.push_back('[');
      size_t n = t.size(p);
      for (size_t i = 0; i < n; ++i) {
        if (i) out.push_back(' ');
        print(out, *t.elem, t.at(p, i), false);
      }
      out.push_back(']');
      return;
    }
  }
}

}  // namespace

// A first block fits a few records: most answers hold one record and little below it, and a
// block lives as long as any record in it.
constexpr size_t kFirstBlock = 1 << 10;
constexpr size_t kMaxBlock = 64 << 10;

void detail::DecodeBlock::release(size_t n) noexcept {
  if (shares.fetch_sub(n, std::memory_order_acq_rel) == n) {
    this->~DecodeBlock();
    ::operator delete(this);
  }
}

DecodeArena::~DecodeArena() { leave(); }

void DecodeArena::leave() {
  if (block_ != nullptr) block_->release(detail::DecodeBlock::kHeld - block_->made);
  block_ = nullptr;
}

detail::DecodeBlock* DecodeArena::grow(size_t bytes) {
  leave();
  const size_t size = std::max(nextSize_ == 0 ? kFirstBlock : nextSize_,
                               sizeof(detail::DecodeBlock) + bytes + alignof(std::max_align_t));
  nextSize_ = std::min(size * 2, kMaxBlock);
  bytes_ += size;
  char* raw = static_cast<char*>(::operator new(size));
  block_ = ::new (raw) detail::DecodeBlock{
      {detail::DecodeBlock::kHeld}, raw + sizeof(detail::DecodeBlock), 0, raw + size};
  return block_;
}

std::string printValue(const TypeInfo& t, const void* src) {
  std::string out;
  print(out, t, src, true);
  return out;
}
std::string printPayload(std::ostream* writer) { return fmt::format("{}", fmt::ptr(writer)); }

namespace {
// Moves every record reference held in the value at p (in lists, lists of lists and embedded
// records too) into out. The nesting of types is the schema's, never the document's.
void takeReferences(const TypeInfo& t, void* p, std::vector<std::shared_ptr<void>>& out) {
  switch (t.kind) {
    case Kind::Model:
      if (t.get(p) != nullptr) t.take(p, out);
      return;
    case Kind::Optional:
      if (t.elem->kind == Kind::List && t.get(p) != nullptr) {
        takeReferences(*t.elem, const_cast<void*>(t.get(p)), out);
      }
      return;
    case Kind::List:
      if (t.elem->kind == Kind::Model || t.elem->kind == Kind::List ||
          t.elem->kind == Kind::Embedded || t.elem->kind == Kind::Optional) {
        for (size_t i = 0, n = t.size(p); i < n; ++i) {
          takeReferences(*t.elem, const_cast<void*>(t.at(p, i)), out);
        }
      }
      return;
    case Kind::Embedded: {
      const ModelInfo& m = t.model();
      for (size_t i = 0; i < m.count; ++i)
        takeReferences(*m.fields[i].type, m.fields[i].addr(p), out);
      return;
    }
    default:
      return;
  }
}
}  // namespace

void releaseNested(const ModelInfo& m, void* model) noexcept {
  // The thread's records waiting to be let go; only the outermost release on a thread lets
  // them go, each one's own references joining the queue instead of going down a level.
  // The queue lives in the outermost release's frame: a thread_local with a destructor of its
  // own is run at thread exit, which mingw's threads do not always survive.
  thread_local std::vector<std::shared_ptr<void>>* pending = nullptr;
  if (pending != nullptr) {
    for (size_t i = 0; i < m.count; ++i) {
      takeReferences(*m.fields[i].type, m.fields[i].addr(model), *pending);
    }
    return;
  }
  std::vector<std::shared_ptr<void>> queue;
  pending = &queue;
  for (size_t i = 0; i < m.count; ++i) {
    takeReferences(*m.fields[i].type, m.fields[i].addr(model), queue);
  }
  while (!queue.empty()) {
    std::shared_ptr<void> next = std::move(queue.back());
    queue.pop_back();
    next.reset();
  }
  pending = nullptr;
}

}  // namespace sdk::openapi
