#include "sdk/openapi/request_build.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

#include "sdk/core/format.h"
#include "sdk/openapi/redact.h"

namespace sdk::openapi {

namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string escape(std::string_view s, std::string_view keep, bool blankAsPlus) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (isAlnum(c) || keep.find(c) != std::string_view::npos) {
      out += c;
    } else if (c == ' ' && blankAsPlus) {
      out += '+';
    } else {
      auto u = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  return out;
}

std::string cleanPath(std::string_view p) {
  bool rooted = !p.empty() && p.front() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = std::min(p.find('/', start), p.size());
    std::string_view seg = p.substr(start, slash - start);
    if (seg == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(seg);
      }
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "/" : out;
}

constexpr std::array<std::pair<int, std::string_view>, 62> kReasons = {{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

std::string_view reasonPhrase(int code) {
  for (const auto& [c, text] : kReasons) {
    if (c == code) return text;
  }
  return {};
}

std::string randomBoundary() {
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 30; ++i) {
    auto b = static_cast<unsigned>(rd()) & 0xff;
    out += fmt::format("{:02x}", b);
  }
  return out;
}

// A quoted-string value of a part header: no way to close the quote or start a new line.
std::string partHeaderText(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

std::string encodeForm(std::vector<std::pair<std::string, std::string>> fields) {
  std::stable_sort(fields.begin(), fields.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += queryEscape(k) + "=" + queryEscape(v);
  }
  return out;
}

// A text/plain body is the text itself; every other body is JSON.
bool isPlainText(std::string_view mediaType) {
  auto semi = mediaType.find(';');
  std::string base = lower(mediaType.substr(0, semi));
  base.erase(0, base.find_first_not_of(" \t"));
  base.erase(base.find_last_not_of(" \t") + 1);
  return base == "text/plain";
}

// The file name a part carries: the last element of the reader's name.
std::string baseName(std::string_view name) {
  auto slash = name.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

bool methodCarriesContentType(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

std::string contentTypeOf(const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& [k, v] : headers) {
    if (lower(k) == "content-type") return v;
  }
  return {};
}

std::string headerBlock(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out;
  for (const auto& [k, v] : headers) out += fmt::format("{}: {}\r\n", k, maskHeader(k, v));
  return out;
}

}  // namespace

namespace {

bool startsWithFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool isSniffSpace(char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }

}  // namespace

std::string sniffContentType(std::string_view data) {
  data = data.substr(0, kSniffLength);
  std::string_view text = data;
  while (!text.empty() && isSniffSpace(text.front())) text.remove_prefix(1);
  // Markup: a known tag, then a blank or ">".
  static constexpr std::string_view kHTML[] = {"<!DOCTYPE HTML",
                                               "<HTML",
                                               "<HEAD",
                                               "<SCRIPT",
                                               "<IFRAME",
                                               "<H1",
                                               "<DIV",
                                               "<FONT",
                                               "<TABLE",
                                               "<A",
                                               "<STYLE",
                                               "<TITLE",
                                               "<B",
                                               "<BODY",
                                               "<BR",
                                               "<P",
                                               "<!--"};
  for (auto tag : kHTML) {
    if (startsWithFold(text, tag) && text.size() > tag.size() &&
        (text[tag.size()] == ' ' || text[tag.size()] == '>')) {
      return "text/html; charset=utf-8";
    }
  }
  if (text.starts_with("<?xml")) return "text/xml; charset=utf-8";
  struct Magic {
    std::string_view prefix;
    const char* type;
  };
  static constexpr Magic kMagic[] = {
      {"%PDF-", "application/pdf"},
      {"%!PS-Adobe-", "application/postscript"},
      {"\xFE\xFF", "text/plain; charset=utf-16be"},
      {"\xFF\xFE", "text/plain; charset=utf-16le"},
      {"\xEF\xBB\xBF", "text/plain; charset=utf-8"},
      {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
      {std::string_view("\x00\x00\x02\x00", 4), "image/x-icon"},
      {"BM", "image/bmp"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"\x89PNG\x0D\x0A\x1A\x0A", "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {std::string_view("OggS\x00", 5), "application/ogg"},
      {"\x1F\x8B\x08", "application/x-gzip"},
      {"PK\x03\x04", "application/zip"},
      {std::string_view("Rar!\x1A\x07\x00", 7), "application/x-rar-compressed"},
      {std::string_view("Rar!\x1A\x07\x01\x00", 8), "application/x-rar-compressed"},
      {std::string_view("\x00\x61\x73\x6D", 4), "application/wasm"},
  };
  for (const auto& m : kMagic) {
    if (data.starts_with(m.prefix)) return m.type;
  }
  if (data.size() >= 14 && data.starts_with("RIFF") && data.substr(8, 6) == "WEBPVP")
    return "image/webp";
  for (char ch : data) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

std::string pathEscape(std::string_view s) { return escape(s, "-_.~$&+:=@", false); }

std::string queryEscape(std::string_view s) { return escape(s, "-_.~", true); }

std::string joinPath(std::string_view basePath, std::string_view pattern) {
  std::string joined = fmt::format("{}/{}", basePath, pattern);
  if (basePath.empty()) joined = std::string(pattern);
  std::string out = cleanPath(joined);
  if (!pattern.empty() && pattern.back() == '/' && out.back() != '/') out += '/';
  return out;
}

std::string expandPath(std::string_view path, const std::map<std::string, std::string>& params) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    size_t open = path.find('{', i);
    size_t close = open == std::string_view::npos ? open : path.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(path.substr(i, open - i));
    auto it = params.find(std::string(path.substr(open + 1, close - open - 1)));
    out += it != params.end() ? pathEscape(it->second)
                              : std::string(path.substr(open, close - open + 1));
    i = close + 1;
  }
  out.append(path.substr(std::min(i, path.size())));
  return out;
}

std::string encodeQuery(const std::map<std::string, std::string>& q) {
  std::string out;
  for (const auto& [k, v] : q) {
    if (!out.empty()) out += '&';
    out += queryEscape(k) + "=" + queryEscape(v);
  }
  return out;
}

std::string pickScheme(const std::vector<std::string>& own, const std::vector<std::string>& op) {
  for (const auto* list : {&own, &op}) {
    if (list->empty()) continue;
    if (std::find(list->begin(), list->end(), "https") != list->end()) return "https";
    return list->front();
  }
  return "http";
}

std::string statusMessage(std::string_view statusLine, int code) {
  auto sp = statusLine.find(' ');
  std::string_view rest =
      sp == std::string_view::npos ? std::string_view() : statusLine.substr(sp + 1);
  auto sp2 = rest.find(' ');
  if (sp2 != std::string_view::npos && sp2 + 1 < rest.size()) return std::string(rest);
  return fmt::format("{} {}", code, reasonPhrase(code));
}

MultipartSource::MultipartSource(
    std::string boundary, std::vector<std::pair<std::string, std::string>> fields,
    std::vector<std::pair<std::string, std::shared_ptr<NamedReader>>> files)
    : boundary_(std::move(boundary)), fields_(std::move(fields)), files_(std::move(files)) {}

bool MultipartSource::nextChunk() {
  pending_.clear();
  pendingOff_ = 0;
  auto partStart = [this] {
    pending_ += (headDone_ || !pending_.empty()) ? "\r\n--" : "--";
    pending_ += boundary_ + "\r\n";
  };
  if (!headDone_) {
    for (const auto& [name, value] : fields_) {
      partStart();
      pending_ +=
          fmt::format("Content-Disposition: form-data; name=\"{}\"\r\n\r\n", partHeaderText(name));
      pending_ += value;
    }
  }
  if (nextFile_ < files_.size()) {
    const auto& [name, file] = files_[nextFile_++];
    // The part's type comes from its first bytes, so those are read before its header.
    std::string head;
    char buf[kSniffLength];
    while (file && head.size() < kSniffLength) {
      auto got = file->read(buf, kSniffLength - head.size());
      if (!got) {
        error_ = got.error();
        return false;
      }
      if (*got == 0) break;
      head.append(buf, *got);
    }
    partStart();
    pending_ += fmt::format(
        "Content-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n"
        "Content-Type: {}\r\n\r\n",
        partHeaderText(name), partHeaderText(file ? baseName(file->name()) : std::string()),
        sniffContentType(head));
    pending_ += head;
    current_ = head.size() < kSniffLength ? nullptr : file;
    headDone_ = true;
    return true;
  }
  if (!closed_) {
    closed_ = true;
    headDone_ = true;
    pending_ += "\r\n--" + boundary_ + "--\r\n";
    return true;
  }
  return false;
}

std::optional<size_t> MultipartSource::read(char* buf, size_t n) {
  for (;;) {
    if (pendingOff_ < pending_.size()) {
      size_t k = std::min(n, pending_.size() - pendingOff_);
      std::copy_n(pending_.data() + pendingOff_, k, buf);
      pendingOff_ += k;
      return k;
    }
    if (current_) {
      auto got = current_->read(buf, n);
      if (!got) {
        error_ = got.error();
        return std::nullopt;
      }
      if (*got > 0) return *got;
      current_.reset();
    }
    if (!nextChunk()) return error_ ? std::nullopt : std::optional<size_t>(0);
  }
}

std::string BuiltRequest::textURL() const {
  if (!shownURL.empty()) return shownURL;
  return fmt::format("{}://{}{}", scheme, host, path);
}

Result<BuiltRequest> buildRequest(const Runtime& rt, ClientOperation& op) {
  BuiltRequest b;
  b.method = upper(op.Method);
  b.operation = op.ID;
  ClientRequest req;
  if (!op.ProducesMediaTypes.empty()) {
    std::string accept;
    for (const auto& t : op.ProducesMediaTypes) accept += (accept.empty() ? "" : ", ") + t;
    if (auto r = req.SetHeaderParam("Accept", accept); !r) return core::fail(r.error());
  }
  if (op.Params != nullptr) {
    if (auto r = op.Params->WriteToRequest(req, defaultFormats()); !r) return core::fail(r.error());
  }
  b.timeout = req.timeout().value_or(kDefaultTimeout);
  b.secrets = op.Secrets;

  std::string mediaType = "application/json";
  for (const auto& t : op.ConsumesMediaTypes) {
    if (!t.empty()) {
      mediaType = t;
      break;
    }
  }
  std::string contentType;
  if (!req.files().empty() || !req.form().empty()) {
    b.hasBody = true;
    if (!req.files().empty() || lower(mediaType).starts_with("multipart/form-data")) {
      std::string boundary = randomBoundary();
      contentType = "multipart/form-data; boundary=" + boundary;
      b.multipart = [boundary, fields = req.form(), files = req.files()] {
        return std::make_unique<MultipartSource>(boundary, fields, files);
      };
    } else {
      contentType = mediaType;
      b.body = encodeForm(req.form());
    }
  } else if (req.body()) {
    b.hasBody = true;
    contentType = mediaType;
    if (isPlainText(mediaType)) {
      if (auto r = req.body()->writeText(b.body); !r) return core::fail(r.error());
    } else {
      if (auto r = req.body()->writeJSON(b.body, /*escapeHTML=*/false); !r)
        return core::fail(r.error());
      b.body += '\n';
    }
  } else if (methodCarriesContentType(b.method)) {
    contentType = mediaType;
  }
  if (!contentType.empty()) {
    if (auto r = req.SetHeaderParam("Content-Type", contentType); !r) return core::fail(r.error());
  }
  if (op.AuthInfoWriter) {
    // The request's bound as the transport applies it: its context, else its timeout.
    Context bound = op.Ctx ? *op.Ctx : Context::withTimeout(Context::background(), b.timeout).ctx;
    if (auto r = op.AuthInfoWriter->AuthenticateRequest(req, defaultFormats(), bound); !r) {
      return core::fail(r.error());
    }
  }
  b.headers = req.headers();
  b.sentSecrets = secretValues(b.headers);
  // A refusal may quote what it refused: the values the operation keeps secret are masked in
  // every text made of the answer, in each form an answer may quote them.
  const auto& keys = b.secrets.requestKeys;
  auto secret = [&](const std::string& k) {
    return isSecretName(k) || std::find(keys.begin(), keys.end(), k) != keys.end();
  };
  auto keep = [&](std::string_view value) {
    for (auto& form : valueForms(value)) b.sentValues.push_back(std::move(form));
  };
  for (const auto& [k, v] : req.query())
    if (!v.empty() && secret(k)) keep(v);
  for (const auto& [k, v] : req.form())
    if (!v.empty() && secret(k)) keep(v);
  if (b.secrets.requestBody && !b.body.empty()) {
    b.sentValues.push_back(b.body);
  } else if (!b.body.empty() && req.form().empty()) {
    for (const auto& v : secretMemberValues(b.body, keys)) keep(v);
  }
  b.sentSecrets.insert(b.sentSecrets.end(), b.sentValues.begin(), b.sentValues.end());
  b.scheme = pickScheme(rt.schemes(), op.Schemes);
  b.host = rt.host();
  b.path = expandPath(joinPath(rt.basePath(), op.PathPattern), req.pathParams());
  b.query = encodeQuery(req.query());
  b.url = fmt::format("{}://{}{}", b.scheme, b.host, b.path);
  if (!b.query.empty()) {
    b.url += '?';
    b.url += b.query;
  }
  return b;
}

std::vector<std::string> secretValues(const std::vector<std::pair<std::string, std::string>>& h) {
  std::vector<std::string> out;
  for (const auto& [name, value] : h) {
    if (!isSecretName(name) || value.empty()) continue;
    out.push_back(value);
    // "Bearer <token>": the token is quoted without its scheme.
    if (auto sp = value.find(' '); sp != std::string::npos && sp + 1 < value.size()) {
      out.push_back(value.substr(sp + 1));
    }
  }
  return out;
}

std::string dumpRequest(const BuiltRequest& b) {
  const auto& keys = b.secrets.requestKeys;
  std::string out = fmt::format("{} {}{}{} HTTP/1.1\r\nHost: {}\r\n", b.method, b.path,
                                b.query.empty() ? "" : "?", maskQuery(b.query, keys), b.host);
  out += headerBlock(b.headers) + "\r\n";
  if (b.multipart) {
    out += "[multipart body not shown]";
  } else if (b.secrets.requestBody && !b.body.empty()) {
    out += kMask;
  } else if (lower(contentTypeOf(b.headers)).starts_with("application/x-www-form-urlencoded")) {
    out += maskQuery(b.body, keys);
  } else {
    out += maskBody(b.body, keys, b.sentSecrets);
  }
  return out;
}

std::string dumpResponse(const ClientResponse& r, std::string_view body, const SecretMarks& marks) {
  std::string out = fmt::format("HTTP/1.1 {}\r\n", r.message) + headerBlock(r.headers) + "\r\n";
  if (marks.wholeAnswer(r.code) && !body.empty()) return out + std::string(kMask);
  // An answer may echo the request: the request's marked keys are masked in it too.
  std::vector<std::string_view> keys = marks.answerKeys;
  keys.insert(keys.end(), marks.requestKeys.begin(), marks.requestKeys.end());
  out += maskBody(body, keys, r.sentSecrets, r.sentValues);
  return out;
}

void writeDump(const DumpSink& sink, const std::string& whole) {
  // Cut once masked: a cut through a token would leave a part of it the mask no longer knows.
  const std::string text = core::cutText(whole, core::kLogTextBound);
  if (sink) {
    sink(text);
    return;
  }
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace sdk::openapi
