#pragma once
// Table-driven models. A generated model is a plain struct plus one static table of its fields
// (ModelInfo); the JSON codec (json_codec.h) reads and writes every model from those tables, and
// the operations here validate, print and free them. The storage types a field may have are
// closed: text, int64, int32, float64, bool, a free-form JsonValue, std::optional of a
// primitive, std::shared_ptr of a model, a model held by value (embedded), and std::vector /
// std::optional<std::vector> of any of these. TypeOf<T> describes each such type with a few
// access functions, so the codec never needs to know the model's C++ type.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/result.h"
#include "sdk/openapi/json_value.h"
#include "sdk/openapi/runtime.h"

namespace sdk::openapi {

struct ModelInfo;
class DecodeArena;

enum class Kind : uint8_t {
  String,
  Int64,
  Int32,
  Float64,
  Bool,
  Any,       // JsonValue
  Model,     // std::shared_ptr<M>
  Embedded,  // M by value
  Optional,  // std::optional<T>
  List,      // std::vector<T>
};

struct TypeInfo {
  Kind kind;
  const TypeInfo* elem = nullptr;         // Optional: held type; List: element type
  const ModelInfo& (*model)() = nullptr;  // Model, Embedded
  // Optional, Model: the contents or null.
  const void* (*get)(const void* p) = nullptr;
  // Optional: fresh contents, returned. List: a default element appended, returned.
  void* (*emplace)(void* p) = nullptr;
  // Optional, Model: made empty. List: cleared.
  void (*reset)(void* p) = nullptr;
  // List only.
  size_t (*size)(const void* p) = nullptr;
  const void* (*at)(const void* p, size_t i) = nullptr;
  // Model only: a fresh record made in the decode's arena, returned.
  void* (*make)(void* p, DecodeArena& arena) = nullptr;
  // Model only: the reference moved into out, leaving p empty.
  void (*take)(void* p, std::vector<std::shared_ptr<void>>& out) = nullptr;
  // List only: the bytes of one element.
  size_t elemBytes = 0;
};

// What the codec knows of one field.
struct FieldInfo {
  std::string_view key;   // JSON key
  std::string_view name;  // field name as printed ("CloudspaceID")
  const TypeInfo* type;
  void* (*addr)(void* model);
  bool omitEmpty = false;  // left out when zero, absent or null
  bool required = false;   // checked for presence by Validate
  bool readOnly = false;
  bool secret = false;  // marked secret by the description: printed as the mask
  // Marked no secret by the description although its key names one (the access key a reset
  // answers beside its secret): printed as it is.
  bool notSecret = false;
  const std::string_view* enumValues = nullptr;
  size_t enumCount = 0;
  bool hasMinimum = false;
  bool hasMaximum = false;
  int64_t minimum = 0;
  int64_t maximum = 0;

  const void* at(const void* model) const { return addr(const_cast<void*>(model)); }
};

struct ModelInfo {
  std::string_view name;
  const FieldInfo* fields;
  size_t count;
};

// ---- where decoded records are made ----

// A list answer decodes into as many records as it has rows. Made one by one on the heap they
// were most of the decode (and as much again freeing them); the records of one decode are made
// one after another in a few blocks instead. Each record holds one share of its block and gives
// it back when its last owner lets go, on whatever thread that is; the last share frees the
// block. So a record kept alone keeps at most one block (kMaxBlock) alive, never the answer.
namespace detail {
struct DecodeBlock {
  // Records alive in the block, plus kHeld while the arena still makes records in it.
  std::atomic<size_t> shares;
  // Written by the decoding thread only, while the block is its arena's current one.
  char* next;
  size_t made = 0;
  char* end;

  static constexpr size_t kHeld = SIZE_MAX / 2;
  bool holds(const void* p) const {
    return static_cast<const char*>(p) >= reinterpret_cast<const char*>(this + 1) &&
           static_cast<const char*>(p) < end;
  }
  void* take(size_t bytes, size_t align) {
    auto at = (reinterpret_cast<uintptr_t>(next) + (align - 1)) & ~(uintptr_t{align} - 1);
    if (at + bytes > reinterpret_cast<uintptr_t>(end)) return nullptr;
    next = reinterpret_cast<char*>(at + bytes);
    ++made;
    return reinterpret_cast<void*>(at);
  }
  void release(size_t n) noexcept;
};

// The allocator of a record's shared owner: the record and its control block in one piece of
// the block, or on the heap if the block has no room left (never when room() was asked first).
template <class T>
struct BlockAllocator {
  using value_type = T;
  DecodeBlock* block;
  explicit BlockAllocator(DecodeBlock* b) noexcept : block(b) {}
  template <class U>
  BlockAllocator(const BlockAllocator<U>& o) noexcept : block(o.block) {}
  T* allocate(size_t n) {
    if (void* p = block->take(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (block->holds(p)) {
      block->release(1);
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }
  template <class U>
  bool operator==(const BlockAllocator<U>& o) const noexcept {
    return block == o.block;
  }
};
}  // namespace detail

// The blocks one decode makes its records in. Lives for one decode, on one thread; the blocks
// live as long as their records.
class DecodeArena {
 public:
  DecodeArena() = default;
  DecodeArena(const DecodeArena&) = delete;
  DecodeArena& operator=(const DecodeArena&) = delete;
  ~DecodeArena();

  // The current block, or a fresh one, with room for bytes.
  detail::DecodeBlock* room(size_t bytes) {
    if (block_ != nullptr && static_cast<size_t>(block_->end - block_->next) >= bytes) {
      return block_;
    }
    return grow(bytes);
  }
  // The bytes of the blocks made so far.
  size_t bytes() const { return bytes_; }

 private:
  detail::DecodeBlock* grow(size_t bytes);
  void leave();

  detail::DecodeBlock* block_ = nullptr;
  size_t nextSize_ = 0;
  size_t bytes_ = 0;
};

namespace detail {
template <class M>
void* ptrMake(void* p, DecodeArena& arena) {
  // Room for the control block beside the record, whatever the library puts in it.
  constexpr size_t kRoom = sizeof(M) + 64;
  auto& sp = *static_cast<std::shared_ptr<M>*>(p);
  // Default-initialized, not value-initialized: every member of a model has its initializer, and
  // value-initializing zeroed the whole record first, once for each row of a list.
  sp = std::allocate_shared_for_overwrite<M>(BlockAllocator<M>(arena.room(kRoom)));
  return sp.get();
}
}  // namespace detail

// ---- type descriptions ----

namespace detail {
template <class T>
const void* optGet(const void* p) {
  auto& o = *static_cast<const std::optional<T>*>(p);
  return o ? &*o : nullptr;
}
template <class T>
void* optEmplace(void* p) {
  return &static_cast<std::optional<T>*>(p)->emplace();
}
template <class T>
void optReset(void* p) {
  static_cast<std::optional<T>*>(p)->reset();
}
template <class M>
const void* ptrGet(const void* p) {
  return static_cast<const std::shared_ptr<M>*>(p)->get();
}
template <class M>
void ptrReset(void* p) {
  static_cast<std::shared_ptr<M>*>(p)->reset();
}
template <class M>
void ptrTake(void* p, std::vector<std::shared_ptr<void>>& out) {
  out.push_back(std::move(*static_cast<std::shared_ptr<M>*>(p)));
}
template <class T>
void* listEmplace(void* p) {
  return &static_cast<std::vector<T>*>(p)->emplace_back();
}
template <class T>
void listReset(void* p) {
  static_cast<std::vector<T>*>(p)->clear();
}
template <class T>
size_t listSize(const void* p) {
  return static_cast<const std::vector<T>*>(p)->size();
}
template <class T>
const void* listAt(const void* p, size_t i) {
  return &(*static_cast<const std::vector<T>*>(p))[i];
}
}  // namespace detail

template <class T>
struct TypeOf;

#define SDK_OPENAPI_PRIMITIVE(T, K)          \
  template <>                                \
  struct TypeOf<T> {                         \
    static constexpr TypeInfo info{Kind::K}; \
  }
SDK_OPENAPI_PRIMITIVE(std::string, String);
SDK_OPENAPI_PRIMITIVE(int64_t, Int64);
SDK_OPENAPI_PRIMITIVE(int32_t, Int32);
SDK_OPENAPI_PRIMITIVE(double, Float64);
SDK_OPENAPI_PRIMITIVE(bool, Bool);
SDK_OPENAPI_PRIMITIVE(JsonValue, Any);
#undef SDK_OPENAPI_PRIMITIVE

template <class T>
struct TypeOf<std::optional<T>> {
  static constexpr TypeInfo info{Kind::Optional,     &TypeOf<T>::info,       nullptr,
                                 &detail::optGet<T>, &detail::optEmplace<T>, &detail::optReset<T>};
};

template <class M>
struct TypeOf<std::shared_ptr<M>> {
  static constexpr TypeInfo info{
      Kind::Model,          nullptr, &M::info, &detail::ptrGet<M>,  nullptr,
      &detail::ptrReset<M>, nullptr, nullptr,  &detail::ptrMake<M>, &detail::ptrTake<M>};
};

template <class T>
struct TypeOf<std::vector<T>> {
  static constexpr TypeInfo info{Kind::List,
                                 &TypeOf<T>::info,
                                 nullptr,
                                 nullptr,
                                 &detail::listEmplace<T>,
                                 &detail::listReset<T>,
                                 &detail::listSize<T>,
                                 &detail::listAt<T>,
                                 nullptr,
                                 nullptr,
                                 sizeof(T)};
};

// A model held by value: the embedded ("all of" one model) property, and the target a payload
// is decoded into.
template <class M>
struct EmbeddedOf {
  static constexpr TypeInfo info{Kind::Embedded, nullptr, &M::info};
};

// ---- field tables ----

namespace detail {
template <class>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};
template <auto M>
void* memberAddr(void* obj) {
  using C = typename MemberOf<decltype(M)>::Class;
  return &(static_cast<C*>(obj)->*M);
}
}  // namespace detail

enum FieldFlags : unsigned {
  kOmitEmpty = 1,
  kRequired = 2,
  kReadOnly = 4,
  kSecret = 8,
  kNotSecret = 16,
};

constexpr FieldInfo makeField(std::string_view key, std::string_view name, const TypeInfo* type,
                              void* (*addr)(void*), unsigned flags) {
  return FieldInfo{key,
                   name,
                   type,
                   addr,
                   (flags & kOmitEmpty) != 0,
                   (flags & kRequired) != 0,
                   (flags & kReadOnly) != 0,
                   (flags & kSecret) != 0,
                   (flags & kNotSecret) != 0};
}

// One row of a model's table: `field<&CloudspaceInfoModel::Name>("name", "Name", kOmitEmpty)`.
template <auto M>
constexpr FieldInfo field(std::string_view key, std::string_view name, unsigned flags) {
  using T = typename detail::MemberOf<decltype(M)>::Type;
  return makeField(key, name, &TypeOf<T>::info, &detail::memberAddr<M>, flags);
}

// An embedded model: always written, never left out.
template <auto M>
constexpr FieldInfo embeddedField(std::string_view key, std::string_view name, unsigned flags) {
  using T = typename detail::MemberOf<decltype(M)>::Type;
  return makeField(key, name, &EmbeddedOf<T>::info, &detail::memberAddr<M>, flags & ~kOmitEmpty);
}

template <size_t N>
constexpr FieldInfo withEnum(FieldInfo f, const std::string_view (&values)[N]) {
  f.enumValues = values;
  f.enumCount = N;
  return f;
}

constexpr FieldInfo withRange(FieldInfo f, std::optional<int64_t> minimum,
                              std::optional<int64_t> maximum) {
  f.hasMinimum = minimum.has_value();
  f.minimum = minimum.value_or(0);
  f.hasMaximum = maximum.has_value();
  f.maximum = maximum.value_or(0);
  return f;
}

template <size_t N>
constexpr ModelInfo modelInfo(std::string_view name, const FieldInfo (&fields)[N]) {
  return ModelInfo{name, fields, N};
}
constexpr ModelInfo modelInfo(std::string_view name) { return ModelInfo{name, nullptr, 0}; }

// ---- model operations ----

// For the destructor of a record that can hold itself at any depth (a tree): the records it
// references leave it and are let go one after another, not each inside the destructor of the
// one above, so freeing a deep tree takes no deep stack.
void releaseNested(const ModelInfo& m, void* model) noexcept;

// Validate / ContextValidate of a model (composite failure "validation failure list").
// Read-only properties fail only when ctx carries the request mark (withOperationRequest).
Result<void> validateModel(const ModelInfo& m, const void* model, const Registry& formats);
Result<void> contextValidateModel(const ModelInfo& m, const void* model, const Context& ctx,
                                  const Registry& formats);

// The value as a record is printed with its field names: &{Name:value Other:value}; a list as
// its elements in brackets ([] when absent), a record a field holds by value under the name of
// its model ({Pagination:{Count:0 ...}}), a reference below the top as its address. A field
// whose JSON key names a secret (isSecretName), unless the description marks it no secret, or
// that the description marks secret prints as the mask, and so does a member of a free-form
// object with such a name.
std::string printValue(const TypeInfo& t, const void* src);

template <class T>
const TypeInfo& typeOf() {
  return TypeOf<T>::info;
}

// %+v of a value: a model reference prints as &{...}, a model by value as {...}.
template <class T>
std::string printPayload(const T& v) {
  return printValue(TypeOf<T>::info, &v);
}
// A download's payload, the caller's stream: its address, never what went into it.
std::string printPayload(std::ostream* writer);

}  // namespace sdk::openapi
