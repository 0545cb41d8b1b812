// Validation failures and the generic Validate / ContextValidate walk over model tables.
#include "sdk/openapi/validate.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "sdk/core/format.h"
#include "sdk/openapi/model.h"

namespace sdk::openapi {

std::string CompositeError::message() const {
  if (Errors.empty()) return Message;
  std::string out = Message + ":";
  for (const auto& e : Errors) {
    out.push_back('\n');
    out += e.text();
  }
  return out;
}

namespace {
core::Error single(int code, std::string_view name, std::string_view in, std::string value,
                   std::string message, std::vector<std::string> values = {}) {
  ValidationError v;
  v.Code = code;
  v.Name = name;
  v.In = in;
  v.Value = std::move(value);
  v.Values = std::move(values);
  v.Message = std::move(message);
  return core::Error::typed(std::move(v));
}
}  // namespace

core::Error requiredError(std::string_view name, std::string_view in) {
  return single(kCodeRequired, name, in, "", fmt::format("{} in {} is required", name, in));
}

core::Error enumError(std::string_view name, std::string_view in, std::string_view value,
                      const std::vector<std::string>& allowed) {
  return single(kCodeEnum, name, in, std::string(value),
                fmt::format("{} in {} should be one of [{}]", name, in, fmt::join(allowed, " ")),
                allowed);
}

core::Error maximumError(std::string_view name, std::string_view in, int64_t value, int64_t max) {
  return single(kCodeMaximum, name, in, std::to_string(value),
                fmt::format("{} in {} should be less than or equal to {}", name, in,
                            core::formatFloat(static_cast<double>(max))));
}

core::Error minimumError(std::string_view name, std::string_view in, int64_t value, int64_t min) {
  return single(kCodeMinimum, name, in, std::to_string(value),
                fmt::format("{} in {} should be greater than or equal to {}", name, in,
                            core::formatFloat(static_cast<double>(min))));
}

core::Error readOnlyError(std::string_view name, std::string_view in) {
  return single(kCodeReadOnly, name, in, "", fmt::format("{} in {} is readOnly", name, in));
}

core::Error compositeError(std::vector<core::Error> errs) {
  CompositeError c;
  c.Errors = std::move(errs);
  return core::Error::typed(std::move(c));
}

namespace {
const char kOperationRequestKey = 0;
}  // namespace

core::Context withOperationRequest(const core::Context& parent) {
  static const auto kMark = std::make_shared<bool>(true);
  return core::Context::withValue(parent, &kOperationRequestKey, kMark);
}

bool isOperationRequest(const core::Context& ctx) {
  return ctx.value(&kOperationRequestKey) != nullptr;
}

namespace {

constexpr std::string_view kBody = "body";

// Present as the presence check of a required property understands it.
bool presentRequired(const TypeInfo& t, const void* p) {
  switch (t.kind) {
    case Kind::Optional:
    case Kind::Model:
      return t.get(p) != nullptr;
    case Kind::Any:
      return !static_cast<const JsonValue*>(p)->isNull();
    default:
      return true;  // plain values are always there
  }
}

// Whether an optional property is there to be checked at all.
bool presentOptional(const TypeInfo& t, const void* p) {
  if (t.kind == Kind::String) return !static_cast<const std::string*>(p)->empty();
  return presentRequired(t, p);
}

// The value behind an optional, or p itself.
std::pair<const TypeInfo*, const void*> unwrap(const TypeInfo& t, const void* p) {
  if (t.kind == Kind::Optional) return {t.elem, t.get(p)};
  return {&t, p};
}

// The records a field holds (a nested record, or the present records of a list of them, lists
// of lists included) in order, all of the one model. The nesting of types is the schema's.
void collectNested(const TypeInfo& t, const void* p, std::vector<const void*>& out,
                   const ModelInfo*& model) {
  auto [vt, vp] = unwrap(t, p);
  if (vp == nullptr) return;
  if (vt->kind == Kind::Model) {
    if (const void* m = vt->get(vp)) {
      model = &vt->model();
      out.push_back(m);
    }
    return;
  }
  if (vt->kind == Kind::List) {
    for (size_t i = 0, n = vt->size(vp); i < n; ++i) {
      collectNested(*vt->elem, vt->at(vp, i), out, model);
    }
  }
}

// What a walk checks of a field itself, beside what its nested records report.
struct Rules {
  bool context = false;           // ContextValidate: only the read-only rule
  bool operationRequest = false;  // ContextValidate: the context marks a request
};

// The field's own failure, if any; nested is set when its nested records are to be walked.
std::optional<core::Error> checkOwn(const FieldInfo& f, const void* p, const Rules& rules,
                                    bool& nested) {
  const TypeInfo& t = *f.type;
  nested = false;
  if (rules.context) {
    if (f.readOnly && rules.operationRequest && presentOptional(t, p)) {
      return readOnlyError(f.key, kBody);
    }
    nested = t.kind != Kind::Embedded;
    return std::nullopt;
  }
  if (t.kind == Kind::Embedded) return std::nullopt;  // the embedded model is its own business
  if (f.required) {
    if (!presentRequired(t, p)) return requiredError(f.key, kBody);
  } else if (!presentOptional(t, p)) {
    return std::nullopt;
  }
  auto [vt, vp] = unwrap(t, p);
  if (f.enumCount > 0 && vt->kind == Kind::String) {
    const auto& s = *static_cast<const std::string*>(vp);
    bool ok = false;
    std::vector<std::string> allowed;
    for (size_t i = 0; i < f.enumCount; ++i) {
      ok = ok || f.enumValues[i] == s;
      allowed.emplace_back(f.enumValues[i]);
    }
    if (!ok) return enumError(f.key, kBody, s, allowed);
  }
  if ((f.hasMinimum || f.hasMaximum) && (vt->kind == Kind::Int64 || vt->kind == Kind::Int32)) {
    int64_t v = vt->kind == Kind::Int64 ? *static_cast<const int64_t*>(vp)
                                        : *static_cast<const int32_t*>(vp);
    if (v != 0 && f.hasMinimum && v < f.minimum) return minimumError(f.key, kBody, v, f.minimum);
    if (v != 0 && f.hasMaximum && v > f.maximum) return maximumError(f.key, kBody, v, f.maximum);
  }
  nested = true;
  return std::nullopt;
}

// Checks a record: its fields in order, each with at most one failure, a nested record's own
// failure list taken up whole, and in a list of records only the first that fails. The records
// under check are kept in a stack of the walk's own, so a tree as deep as a document may be is
// checked without a frame per level.
Result<void> walk(const ModelInfo& m, const void* model, const Rules& rules) {
  struct Frame {
    const ModelInfo* model;
    const void* obj;
    size_t field = 0;
    std::vector<core::Error> errs;
    // The current field's records, while they are walked.
    bool walking = false;
    const ModelInfo* nestedModel = nullptr;
    std::vector<const void*> nested;
    size_t nestedNext = 0;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&m, model});
  for (;;) {
    Frame& f = stack.back();
    if (f.walking) {
      if (f.nestedNext < f.nested.size()) {
        const void* child = f.nested[f.nestedNext++];
        const ModelInfo* childModel = f.nestedModel;
        stack.push_back(Frame{childModel, child});
        continue;
      }
      f.walking = false;
      ++f.field;
      continue;
    }
    if (f.field < f.model->count) {
      const FieldInfo& fi = f.model->fields[f.field];
      const void* p = fi.at(f.obj);
      bool nested = false;
      if (auto e = checkOwn(fi, p, rules, nested)) {
        f.errs.push_back(std::move(*e));
      } else if (nested) {
        f.nested.clear();
        f.nestedNext = 0;
        collectNested(*fi.type, p, f.nested, f.nestedModel);
        f.walking = !f.nested.empty();
        if (f.walking) continue;
      }
      ++f.field;
      continue;
    }
    std::optional<core::Error> failure;
    if (!f.errs.empty()) failure = compositeError(std::move(f.errs));
    stack.pop_back();
    if (stack.empty()) {
      if (failure) return core::fail(std::move(*failure));
      return {};
    }
    if (failure) {
      // The first failing record ends the walk of its field.
      Frame& parent = stack.back();
      parent.errs.push_back(std::move(*failure));
      parent.walking = false;
      ++parent.field;
    }
  }
}

}  // namespace

Result<void> validateModel(const ModelInfo& m, const void* model, const Registry&) {
  return walk(m, model, Rules{});
}

Result<void> contextValidateModel(const ModelInfo& m, const void* model, const Context& ctx,
                                  const Registry&) {
  return walk(m, model, Rules{true, isOperationRequest(ctx)});
}

}  // namespace sdk::openapi
