#pragma once
// Inside the transport: a descriptor turned into the exact bytes of an HTTP request, and the
// text forms (escaping, path joining, dumps) that go with it. Separate from transport.cpp so
// tests can check each rule without a network.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/openapi/transport.h"

namespace sdk::openapi {

// url.PathEscape: everything but letters, digits and -_.~$&+:=@ as %XX ("/" becomes %2F).
std::string pathEscape(std::string_view s);
// url.QueryEscape: everything but letters, digits and -_.~ as %XX, a blank as "+".
std::string queryEscape(std::string_view s);
// Base path and pattern joined and cleaned (duplicate "/" dropped, "." and ".." resolved); a
// pattern that ends in "/" keeps it.
std::string joinPath(std::string_view basePath, std::string_view pattern);
// Placeholders {name} replaced by their escaped values; unknown ones stay as written.
std::string expandPath(std::string_view path, const std::map<std::string, std::string>& params);
// Keys in byte order, "k=v" joined with "&", both query-escaped.
std::string encodeQuery(const std::map<std::string, std::string>& q);
// The transport's own schemes first (https preferred), then the operation's, else http.
std::string pickScheme(const std::vector<std::string>& own, const std::vector<std::string>& op);
// "404 Not Found" from a status line; the standard reason when the line has none (HTTP/2).
std::string statusMessage(std::string_view statusLine, int code);

// The media type of a file part, from its first kSniffLength bytes by the standard sniffing
// rules (markup, PDF, images, archives, ...; text without binary bytes is text/plain, anything
// else application/octet-stream).
inline constexpr size_t kSniffLength = 512;
std::string sniffContentType(std::string_view data);

// The streamed body of a multipart upload: form fields, then the file parts. Each part is named
// after its parameter; its file name is the last element of the reader's name and its type is
// sniffed from its first bytes.
class MultipartSource {
 public:
  MultipartSource(std::string boundary, std::vector<std::pair<std::string, std::string>> fields,
                  std::vector<std::pair<std::string, std::shared_ptr<NamedReader>>> files);
  // Up to n bytes; 0 at the end; none on a read failure (see error()).
  std::optional<size_t> read(char* buf, size_t n);
  const std::optional<core::Error>& error() const { return error_; }

 private:
  bool nextChunk();
  std::string boundary_;
  std::vector<std::pair<std::string, std::string>> fields_;
  std::vector<std::pair<std::string, std::shared_ptr<NamedReader>>> files_;
  size_t nextFile_ = 0;
  bool headDone_ = false;
  bool closed_ = false;
  std::shared_ptr<NamedReader> current_;
  std::string pending_;  // bytes made but not yet handed out
  size_t pendingOff_ = 0;
  std::optional<core::Error> error_;
};

struct BuiltRequest {
  std::string method;
  std::string operation;  // the operation's ID, which error texts name
  std::string scheme;
  std::string host;
  std::string path;   // escaped, as sent
  std::string query;  // encoded, without "?"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // in order sent
  bool hasBody = false;
  std::string body;  // the whole body, unless multipart
  std::function<std::unique_ptr<MultipartSource>()> multipart;
  Duration timeout = kDefaultTimeout;
  SecretMarks secrets;  // the operation's, for the dump
  // The values of its secret headers, the bearer token alone too: masked in every text made of
  // the answer.
  std::vector<std::string> sentSecrets;
  // The values among them the request's query, form or body gave to secret keys, in each form
  // an answer may quote them: a JSON string of an answer quoting one is masked whole.
  std::vector<std::string> sentValues;

  // The URL for error texts: scheme, host and path, which name the object, and no query. Any
  // value of a query or a body may be one the user keeps secret, whatever its name, and the
  // transport cannot know which: a text that needs one names it itself.
  std::string textURL() const;
  // When set, what textURL gives: an address the caller has masked itself.
  std::string shownURL;
};

Result<BuiltRequest> buildRequest(const Runtime& rt, ClientOperation& op);
// The secret values among headers (by their names), for BuiltRequest::sentSecrets.
std::vector<std::string> secretValues(const std::vector<std::pair<std::string, std::string>>& h);

std::string dumpRequest(const BuiltRequest& b);
// The answer's head and the body bytes that arrived (a reader may have left part of it unread),
// masked by the names and by the operation's marks.
std::string dumpResponse(const ClientResponse& r, std::string_view body,
                         const SecretMarks& marks = {});
// Writes one dump record, cut to the bound of a log record.
void writeDump(const DumpSink& sink, const std::string& text);

}  // namespace sdk::openapi
