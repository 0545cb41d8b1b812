/*
 * Holds what a call's request is gathered into and how an answer's body is drawn out again.
 * Setters on the request only store what they are given, except that header and path values are
 * checked first and can fail. An authentication writer goes through the same header setter, so a
 * token passes the same check as any other value. On the answer side one loop pulls chunks from
 * the body into a sink, and reading into memory is that loop with a sink that enforces the size
 * limit and the memory account.
 */
#include "sdk/openapi/runtime.h"

#include <fmt/format.h>

#include <algorithm>

#include "sdk/core/format.h"
#include "sdk/core/memory_budget.h"

namespace sdk::openapi {

namespace {

// Folds ASCII letters only, whatever the locale. The sizes are compared first because std::equal
// walks b for as long as a lasts.
bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

class BearerWriter : public ClientAuthInfoWriter {
 public:
  explicit BearerWriter(std::string token) : token_(std::move(token)) {}
  Result<void> AuthenticateRequest(ClientRequest& req, const Registry&,
                                   const Context&) const override {
    return req.SetHeaderParam("Authorization", "Bearer " + token_);
  }

 private:
  std::string token_;
};

}  // namespace

const Registry& defaultFormats() {
  static const Registry r;
  return r;
}

Result<void> ConsumeTarget::fromRaw(std::string_view mediaType, std::string_view) {
  return core::fail(fmt::format("cannot decode a {} answer into this payload", mediaType));
}

Result<void> BodyPayload::writeText(std::string&) const {
  return core::fail("only a text body can be sent as text/plain");
}

Result<void> ClientRequest::SetHeaderParam(std::string_view name, std::string value) {
  // One pass over the value: find_first_of scans the three characters for every byte of it, and
  // every request sends a bearer token of a few hundred.
  if (std::any_of(value.begin(), value.end(),
                  [](char c) { return c == '\r' || c == '\n' || c == '\0'; })) {
    return core::fail(fmt::format("invalid value for header {}: holds CR, LF or NUL", name));
  }
  // Setting a header again replaces it, as for any header map.
  auto it = std::find_if(headers_.begin(), headers_.end(),
                         [&](const auto& h) { return equalFold(h.first, name); });
  // A replaced header keeps its place and its first spelling: "authorization" set before
  // "Authorization" stays "authorization" with the new value.
  if (it != headers_.end()) {
    it->second = std::move(value);
  } else {
    headers_.emplace_back(std::string(name), std::move(value));
  }
  return {};
}

void ClientRequest::SetQueryParam(std::string name, std::string value) {
  query_[std::move(name)] = std::move(value);
}

Result<void> ClientRequest::SetPathParam(std::string name, std::string value) {
  if (value == "." || value == "..") {
    return core::fail(
        fmt::format("invalid value for path parameter {}: {}", name, core::quote(value)));
  }
  path_[std::move(name)] = std::move(value);
  return {};
}

void ClientRequest::SetBodyParam(std::shared_ptr<const BodyPayload> body) {
  body_ = std::move(body);
}

void ClientRequest::SetFormParam(std::string name, std::string value) {
  // Appends, so a repeated name yields several fields in call order, where a repeated query or
  // path name overwrites.
  form_.emplace_back(std::move(name), std::move(value));
}

void ClientRequest::SetFileParam(std::string name, std::shared_ptr<NamedReader> file) {
  files_.emplace_back(std::move(name), std::move(file));
}

void ClientRequest::SetTimeout(Duration timeout) { timeout_ = timeout; }

bool SecretMarks::wholeAnswer(int status) const {
  return std::find(answerStatuses.begin(), answerStatuses.end(), status) != answerStatuses.end();
}

// An absent header and one with an empty value look the same to the caller.
std::string ClientResponse::getHeader(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (equalFold(k, name)) return v;
  }
  return {};
}

namespace {

class MemoryBody final : public ResponseBody {
 public:
  explicit MemoryBody(std::string text) : text_(std::move(text)) {}
  Result<size_t> read(char* buf, size_t n) override {
    // off_ never passes the size, so the subtraction cannot wrap; once they are equal k is 0,
    // which readers take as the end.
    size_t k = std::min(n, text_.size() - off_);
    std::copy_n(text_.data() + off_, k, buf);
    off_ += k;
    return k;
  }

 private:
  std::string text_;
  size_t off_ = 0;
};

constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

std::shared_ptr<ResponseBody> memoryBody(std::string text) {
  return std::make_shared<MemoryBody>(std::move(text));
}

std::string AnswerTooLarge::message() const {
  // Whole MiB only: 33554432 reads "(32 MiB)", while 1000 is given in bytes alone, since the shift
  // would print 0.
  if (limit % (size_t{1} << 20) != 0) {
    return fmt::format("the answer is larger than {} bytes once inflated", limit);
  }
  return fmt::format("the answer is larger than {} bytes ({} MiB) once inflated", limit,
                     limit >> 20);
}

Result<void> ClientResponse::readAll(std::string& out) const {
  size_t room = maxBody;
  core::MemoryAccount* account = core::MemoryAccount::current();
  return copyTo([&](std::string_view chunk) -> Result<void> {
    const size_t take = std::min(chunk.size(), room);
    if (account != nullptr) {
      // Charged before the append, so a refused chunk never reaches out, and bodyCharged counts
      // only charges that succeeded.
      if (!account->charge(take)) return core::fail(*account->failure());
      if (bodyCharged != nullptr) *bodyCharged += take;
    }
    // A chunk that exactly fills the room passes; only a further byte fails. With 10 bytes of room
    // and a chunk of 25, 10 are charged and appended, then the read fails.
    if (chunk.size() > room) {
      out.append(chunk.substr(0, room));
      return core::fail(core::Error::typed(AnswerTooLarge(maxBody)));
    }
    room -= chunk.size();
    out.append(chunk);
    return {};
  });
}

Result<void> ClientResponse::copyTo(const ByteSink& sink) const {
  if (!body) return {};
  // Not zeroed: only what a read wrote is ever passed on, and zeroing 64 KiB cost every call.
  auto buf = std::make_unique_for_overwrite<char[]>(kReadChunk);
  for (;;) {
    auto n = body->read(buf.get(), kReadChunk);
    if (!n) return core::fail(n.error());
    if (*n == 0) return {};
    // The view points into a buffer the next read overwrites, so a sink must copy what it keeps.
    if (auto r = sink(std::string_view(buf.get(), *n)); !r) return r;
  }
}

AuthInfo BearerToken(std::string token) { return std::make_shared<BearerWriter>(std::move(token)); }

}  // namespace sdk::openapi
