// Validation failures and the generic Validate / ContextValidate walk over model tables.
#include "sdk/openapi/validate.h"

#include <fmt/format.h>

#include <functional>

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

using ModelCheck = std::function<Result<void>(const ModelInfo&, const void*)>;

// A nested model, or the first failing element of a list of models (lists of lists included).
std::optional<core::Error> walkNested(const TypeInfo& t, const void* p, const ModelCheck& check) {
  auto [vt, vp] = unwrap(t, p);
  if (vp == nullptr) return std::nullopt;
  if (vt->kind == Kind::Model) {
    const void* m = vt->get(vp);
    if (m == nullptr) return std::nullopt;
    if (auto r = check(vt->model(), m); !r) return r.error();
    return std::nullopt;
  }
  if (vt->kind == Kind::List) {
    size_t n = vt->size(vp);
    for (size_t i = 0; i < n; ++i) {
      if (auto e = walkNested(*vt->elem, vt->at(vp, i), check)) return e;
    }
  }
  return std::nullopt;
}

std::optional<core::Error> checkField(const FieldInfo& f, const void* p, const Registry& formats) {
  const TypeInfo& t = *f.type;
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
  return walkNested(
      t, p, [&](const ModelInfo& m, const void* o) { return validateModel(m, o, formats); });
}

Result<void> finish(std::vector<core::Error> errs) {
  if (errs.empty()) return {};
  return core::fail(compositeError(std::move(errs)));
}

}  // namespace

Result<void> validateModel(const ModelInfo& m, const void* model, const Registry& formats) {
  std::vector<core::Error> errs;
  for (size_t i = 0; i < m.count; ++i) {
    if (auto e = checkField(m.fields[i], m.fields[i].at(model), formats)) errs.push_back(*e);
  }
  return finish(std::move(errs));
}

namespace {

Result<void> contextWalk(const ModelInfo& m, const void* model, const Context& ctx,
                         const Registry& formats, bool operationRequest) {
  std::vector<core::Error> errs;
  for (size_t i = 0; i < m.count; ++i) {
    const FieldInfo& f = m.fields[i];
    const void* p = f.at(model);
    if (f.readOnly && operationRequest && presentOptional(*f.type, p)) {
      errs.push_back(readOnlyError(f.key, kBody));
      continue;
    }
    if (f.type->kind == Kind::Embedded) continue;
    auto nested = walkNested(*f.type, p, [&](const ModelInfo& nm, const void* o) {
      return contextWalk(nm, o, ctx, formats, operationRequest);
    });
    if (nested) errs.push_back(*nested);
  }
  return finish(std::move(errs));
}

}  // namespace

Result<void> contextValidateModel(const ModelInfo& m, const void* model, const Context& ctx,
                                  const Registry& formats) {
  return contextWalk(m, model, ctx, formats, isOperationRequest(ctx));
}

}  // namespace sdk::openapi
