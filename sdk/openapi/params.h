#pragma once
// How a parameter record writes its fields into a request. One overload per kind of field, so
// that a generated WriteToRequest is a flat list of `if (auto r = writeQuery(req, "name",
// Name); !r) return r;` lines whatever the field's type. Every writer returns Result<void>,
// even those that cannot fail, to keep that list uniform.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/openapi/runtime.h"

namespace sdk::openapi {

// Text forms of parameter values.
std::string formatInt(int64_t v);  // decimal, "-" before negatives
std::string formatBool(bool v);    // "true" / "false"
// Shortest decimal that reads back to v, never with an exponent; NaN and infinities have no
// text form and are refused.
Result<std::string> formatFloat(double v);
// Elements joined with "," into one value.
std::string joinCSV(const std::vector<std::string>& v);
std::string joinCSV(const std::vector<int64_t>& v);

// Query parameters. Required text is sent only when not empty; optional text only when present
// and not empty; integers, booleans and floats always when required and whenever present when
// optional (zero and false included); a list when it exists and holds at least one element.
Result<void> writeQuery(ClientRequest& req, std::string name, const std::string& v);
Result<void> writeQuery(ClientRequest& req, std::string name, const std::optional<std::string>& v);
Result<void> writeQuery(ClientRequest& req, std::string name, int64_t v);
Result<void> writeQuery(ClientRequest& req, std::string name, const std::optional<int64_t>& v);
Result<void> writeQuery(ClientRequest& req, std::string name, bool v);
Result<void> writeQuery(ClientRequest& req, std::string name, const std::optional<bool>& v);
Result<void> writeQuery(ClientRequest& req, std::string name, double v);
Result<void> writeQuery(ClientRequest& req, std::string name, const std::optional<double>& v);
Result<void> writeQuery(ClientRequest& req, std::string name,
                        const std::optional<std::vector<std::string>>& v);
Result<void> writeQuery(ClientRequest& req, std::string name,
                        const std::optional<std::vector<int64_t>>& v);
// A string literal would otherwise pick the bool overload.
Result<void> writeQuery(ClientRequest& req, std::string name, const char* v) = delete;

// Path parameters: always written; the transport escapes the value as one path segment.
Result<void> writePath(ClientRequest& req, std::string name, std::string v);
Result<void> writePath(ClientRequest& req, std::string name, int64_t v);

// A header from an optional field: written when present, even when empty.
Result<void> writeHeader(ClientRequest& req, std::string_view name,
                         const std::optional<std::string>& v);

// The body: written when present.
Result<void> writeBody(ClientRequest& req, std::shared_ptr<const BodyPayload> body);

// A form field: written only when not empty. A file part: always; no file is an error, before
// anything is sent.
Result<void> writeForm(ClientRequest& req, std::string name, const std::string& v);
Result<void> writeFile(ClientRequest& req, std::string name, std::shared_ptr<NamedReader> file);

}  // namespace sdk::openapi
