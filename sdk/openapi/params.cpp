/*
 * Turns typed parameter values into text and hands them to a ClientRequest as query, path, header,
 * form, file or body parts. Optional overloads unwrap the value and forward to the plain overload
 * of the same type, so the rule for leaving a value out sits in one place. Lists are joined with
 * commas first. A skipped value counts as success; failures come back in the Result.
 */
#include "sdk/openapi/params.h"

#include <cmath>

#include "sdk/core/format.h"

namespace sdk::openapi {

std::string formatInt(int64_t v) { return fmt::format("{}", v); }

std::string formatBool(bool v) { return v ? "true" : "false"; }

Result<std::string> formatFloat(double v) {
  // The platform reads the words it writes itself for the values without digits.
  if (std::isnan(v)) return std::string("NaN");
  if (std::isinf(v)) return std::string(v > 0 ? "+Inf" : "-Inf");
  // Only finite values get this far, because the two checks above have already returned for the
  // rest.
  return core::formatFloatPlain(v);
}

namespace {

template <class T, class F>
std::string join(const std::vector<T>& v, F&& text) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    // The comma goes before each element but the first, so {1, 2, 3} gives "1,2,3" and an empty
    // list gives "".
    if (i > 0) out += ',';
    out += text(v[i]);
  }
  return out;
}

template <class T>
Result<void> writeList(ClientRequest& req, std::string name,
                       const std::optional<std::vector<T>>& v) {
  // An absent list and an empty one both leave the parameter out. A list holding one empty string
  // is not empty, so the name is sent with an empty value.
  if (v && !v->empty()) req.SetQueryParam(std::move(name), joinCSV(*v));
  return {};
}

Result<void> writeFloat(ClientRequest& req, std::string name, double v) {
  auto text = formatFloat(v);
  // The name is moved only after this check, since the error message still needs it.
  if (!text)
    return core::fail(core::Error::wrap(fmt::format("query parameter {}", name), text.error()));
  req.SetQueryParam(std::move(name), std::move(*text));
  return {};
}

}  // namespace

std::string joinCSV(const std::vector<std::string>& v) {
  // The explicit reference return type keeps the lambda from copying each string before it is
  // appended.
  return join(v, [](const std::string& s) -> const std::string& { return s; });
}

std::string joinCSV(const std::vector<int64_t>& v) { return join(v, formatInt); }

Result<void> writeQuery(ClientRequest& req, std::string name, const std::string& v) {
  if (!v.empty()) req.SetQueryParam(std::move(name), v);
  return {};
}

Result<void> writeQuery(ClientRequest& req, std::string name, const std::optional<std::string>& v) {
  // A present but empty string is still dropped, by the overload called here.
  return v ? writeQuery(req, std::move(name), *v) : Result<void>{};
}

Result<void> writeQuery(ClientRequest& req, std::string name, int64_t v) {
  req.SetQueryParam(std::move(name), formatInt(v));
  return {};
}

Result<void> writeQuery(ClientRequest& req, std::string name, const std::optional<int64_t>& v) {
  return v ? writeQuery(req, std::move(name), *v) : Result<void>{};
}

Result<void> writeQuery(ClientRequest& req, std::string name, bool v) {
  req.SetQueryParam(std::move(name), formatBool(v));
  return {};
}

Result<void> writeQuery(ClientRequest& req, std::string name, const std::optional<bool>& v) {
  return v ? writeQuery(req, std::move(name), *v) : Result<void>{};
}

Result<void> writeQuery(ClientRequest& req, std::string name, double v) {
  return writeFloat(req, std::move(name), v);
}

Result<void> writeQuery(ClientRequest& req, std::string name, const std::optional<double>& v) {
  return v ? writeQuery(req, std::move(name), *v) : Result<void>{};
}

Result<void> writeQuery(ClientRequest& req, std::string name,
                        const std::optional<std::vector<std::string>>& v) {
  return writeList(req, std::move(name), v);
}

Result<void> writeQuery(ClientRequest& req, std::string name,
                        const std::optional<std::vector<int64_t>>& v) {
  return writeList(req, std::move(name), v);
}

Result<void> writePath(ClientRequest& req, std::string name, std::string v) {
  // The setter's result is passed on, so a refusal reaches the caller.
  return req.SetPathParam(std::move(name), std::move(v));
}

Result<void> writePath(ClientRequest& req, std::string name, int64_t v) {
  return req.SetPathParam(std::move(name), formatInt(v));
}

Result<void> writeHeader(ClientRequest& req, std::string_view name,
                         const std::optional<std::string>& v) {
  return v ? req.SetHeaderParam(name, *v) : Result<void>{};
}

Result<void> writeBody(ClientRequest& req, std::shared_ptr<const BodyPayload> body) {
  // A null body is no error here, unlike a null file in writeFile.
  if (body) req.SetBodyParam(std::move(body));
  return {};
}

Result<void> writeForm(ClientRequest& req, std::string name, const std::string& v) {
  if (!v.empty()) req.SetFormParam(std::move(name), v);
  return {};
}

Result<void> writeFile(ClientRequest& req, std::string name, std::shared_ptr<NamedReader> file) {
  // Without a file the part would go out empty and the upload could pass for a success.
  if (!file) return core::fail(fmt::format("file part {}: no file given", core::quote(name)));
  req.SetFileParam(std::move(name), std::move(file));
  return {};
}

}  // namespace sdk::openapi
