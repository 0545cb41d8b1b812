#pragma once
// The seam between generated operations and the client runtime: what a parameter record
// writes into, what a response reader reads from, the operation descriptor the transport
// submits, and the authentication writer. The names of the four roles (WriteToRequest,
// ReadResponse, AuthenticateRequest, Submit) are those of generated OpenAPI clients, so the
// generated code reads like any other.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/result.h"

namespace sdk::openapi {

using core::Context;
using core::Duration;
using core::Error;
using core::Result;

// The string-format registry. The API declares no named formats, so it carries nothing; it
// exists because every WriteToRequest and Validate receives it.
struct Registry {};
const Registry& defaultFormats();

// A request body that encodes itself as JSON (a model, a list of models, a primitive). The
// producer asks for the text without HTML escaping and appends the final newline itself. A
// text body also writes itself as plain text (a "text/plain" request); other bodies refuse.
class BodyPayload {
 public:
  virtual ~BodyPayload() = default;
  virtual Result<void> writeJSON(std::string& out, bool escapeHTML) const = 0;
  virtual Result<void> writeText(std::string& out) const;
};

// Something an answer body decodes into: a model, a list, text, or an output stream.
class ConsumeTarget {
 public:
  virtual ~ConsumeTarget() = default;
  // JSON text; never called with an empty body (an empty answer leaves the target empty).
  virtual Result<void> fromJSON(std::string_view json) = 0;
  // Raw bytes of a text, CSV, HTML, XML, YAML or octet-stream answer. Targets that only
  // understand JSON refuse.
  virtual Result<void> fromRaw(std::string_view mediaType, std::string_view bytes);
};

// A readable stream with a name: the file part of a multipart request.
class NamedReader {
 public:
  virtual ~NamedReader() = default;
  virtual std::string name() const = 0;
  // Reads up to n bytes into buf; 0 at the end.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

// The request being built. Parameter records and authentication writers fill it; the
// transport turns it into HTTP.
class ClientRequest {
 public:
  // Refuses a value holding CR, LF or NUL: it would split the header.
  Result<void> SetHeaderParam(std::string_view name, std::string value);
  void SetQueryParam(std::string name, std::string value);
  // Refuses "." and "..": even escaped they name another resource once a path is normalised.
  Result<void> SetPathParam(std::string name, std::string value);
  void SetBodyParam(std::shared_ptr<const BodyPayload> body);
  void SetFormParam(std::string name, std::string value);
  void SetFileParam(std::string name, std::shared_ptr<NamedReader> file);
  void SetTimeout(Duration timeout);

  // Read by the transport.
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  const std::map<std::string, std::string>& query() const { return query_; }
  const std::map<std::string, std::string>& pathParams() const { return path_; }
  const std::shared_ptr<const BodyPayload>& body() const { return body_; }
  const std::vector<std::pair<std::string, std::string>>& form() const { return form_; }
  const std::vector<std::pair<std::string, std::shared_ptr<NamedReader>>>& files() const {
    return files_;
  }
  std::optional<Duration> timeout() const { return timeout_; }

 private:
  std::vector<std::pair<std::string, std::string>> headers_;  // in order written; names as given
  std::map<std::string, std::string> query_;                  // byte order of keys
  std::map<std::string, std::string> path_;
  std::shared_ptr<const BodyPayload> body_;
  std::vector<std::pair<std::string, std::string>> form_;
  std::vector<std::pair<std::string, std::shared_ptr<NamedReader>>> files_;
  std::optional<Duration> timeout_;
};

// Where a download's bytes go: the caller's output stream, fed one chunk at a time.
using ByteSink = std::function<Result<void>(std::string_view chunk)>;

// An answer's body, pulled from the connection only as far as a reader asks. The transport runs
// the reader as soon as the status line and headers are in, so the status decides what happens
// to the body: a reader that does not need it never waits for it, and a body that is cut off or
// stalls fails only the reader that reads it. Reads are valid while ReadResponse runs; the
// transport closes the body when the reader returns.
class ResponseBody {
 public:
  virtual ~ResponseBody() = default;
  // Up to n bytes into buf, waiting for at least one; 0 at the end of the body. Fails when the
  // body is cut off, stalls past the call's deadline, the call's context ends, or the body is
  // already closed.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

// A body held in memory: scripted transports, tests.
std::shared_ptr<ResponseBody> memoryBody(std::string text);

// What one answer's body may occupy in memory once inflated. Far above any real answer (the
// listing of 5000 disks is about 1.3 MB), it keeps a broken or hostile platform from filling
// the provider's memory: 2 MB of gzip inflate to 2 GiB.
inline constexpr size_t kMaxAnswerBytes = size_t{32} << 20;

// The failure of a read that would hold more of a body than its limit: "the answer is larger
// than 33554432 bytes (32 MiB) once inflated".
class AnswerTooLarge : public core::ErrorPayload {
 public:
  explicit AnswerTooLarge(size_t limit) : limit(limit) {}
  std::string message() const override;
  size_t limit;
};

// An answer: status and headers as received, the body on demand.
struct ClientResponse {
  int code = 0;
  std::string message;  // the status line's code and reason: "404 Not Found"
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<ResponseBody> body;  // null: an empty body
  // What readAll holds of the body at most.
  size_t maxBody = kMaxAnswerBytes;
  // The secrets the request carried (its bearer token): a platform may quote them back, and no
  // text made of the answer shows them.
  std::vector<std::string> sentSecrets;
  // The values among them the request's query, form or body gave to secret keys: a JSON string
  // that quotes one is masked whole.
  std::vector<std::string> sentValues;
  // The keys the operation marks secret, in its request and its answers: an answer that echoes
  // the request shows them masked.
  std::vector<std::string_view> markedKeys;
  // When given, receives what the payload decoded from the body takes in memory, as the
  // decoded form's budget counts it (DecodeOptions::decoded).
  size_t* decoded = nullptr;
  // When given, counts what readAll charged the call's memory account for the body's bytes: the
  // transport releases it once the reader is done with the body.
  size_t* bodyCharged = nullptr;
  // Case-insensitive; the first value, or empty.
  std::string getHeader(std::string_view name) const;

  // Reads the rest of the body into out (appending). On a failure out keeps what arrived before
  // it, for readers that make do with part of a body (the API error's text). A body past
  // maxBody fails with AnswerTooLarge once maxBody bytes are in, without reading further. The
  // bytes are charged to the memory account of the call the thread runs, if any, as they come.
  Result<void> readAll(std::string& out) const;
  // Copies the rest of the body into sink chunk by chunk as it arrives, without holding it
  // whole: downloads into a caller's stream. The first failure of a read or of sink ends it.
  Result<void> copyTo(const ByteSink& sink) const;
};

// Decodes an answer body of one media type into a target.
class Consumer {
 public:
  virtual ~Consumer() = default;
  virtual Result<void> consume(std::string_view body, ConsumeTarget& target) const = 0;
};

// Base of every typed response (OK, Created, NotFound, ...). Documented error statuses are
// returned as errors: core::Error::typed() of the same record, which is also an ErrorPayload.
class TypedResponse {
 public:
  virtual ~TypedResponse() = default;
  virtual std::string Error() const = 0;
  // The HTTP status the answer came with, the one its type documents: a caller asks a typed
  // answer what it asks an API error (isAnswerStatus) without naming the operation's type.
  virtual int code() const = 0;

  // What the payload decoded from the answer takes in memory (0 for none): what a read builds
  // of it is counted on from there.
  size_t decodedBytes() const { return decodedBytes_; }
  void setDecodedBytes(size_t bytes) { decodedBytes_ = bytes; }

 private:
  size_t decodedBytes_ = 0;
};

class ClientRequestWriter {
 public:
  virtual ~ClientRequestWriter() = default;
  virtual Result<void> WriteToRequest(ClientRequest& req, const Registry& formats) const = 0;
};

class ClientResponseReader {
 public:
  virtual ~ClientResponseReader() = default;
  virtual Result<std::unique_ptr<TypedResponse>> ReadResponse(const ClientResponse& resp,
                                                              const Consumer& consumer) = 0;
};

class ClientAuthInfoWriter {
 public:
  virtual ~ClientAuthInfoWriter() = default;
  // ctx is the request's own bound: a writer that has to fetch a credential first (a token due
  // for renewal) does it within that bound, and its failure is the request's.
  virtual Result<void> AuthenticateRequest(ClientRequest& req, const Registry& formats,
                                           const Context& ctx) const = 0;
};
using AuthInfo = std::shared_ptr<const ClientAuthInfoWriter>;

// Sets "Authorization: Bearer <token>".
AuthInfo BearerToken(std::string token);

class HttpClient;  // the transport's connection pool; see transport.h

// What the API description marks secret in one operation beyond what the names tell
// (isSecretName): the debug dump masks these as well (error texts show no value of a query or
// body at all). The keys are static texts of the generated code.
struct SecretMarks {
  std::vector<std::string_view> requestKeys;  // query parameters, form fields, body members
  std::vector<std::string_view> answerKeys;   // members of an answer body, whatever its status
  bool requestBody = false;                   // the whole request body
  std::vector<int> answerStatuses;            // statuses whose whole answer body is secret

  bool wholeAnswer(int status) const;
};

// Built anew for each call by the operation method.
struct ClientOperation {
  std::string ID;  // exactly as in the API description: "getCloudspaceInfo"
  std::string Method;
  std::string PathPattern;  // under the base path, placeholders as {wire_name}
  std::vector<std::string> ProducesMediaTypes;
  std::vector<std::string> ConsumesMediaTypes;
  std::vector<std::string> Schemes;
  SecretMarks Secrets;
  const ClientRequestWriter* Params = nullptr;
  ClientResponseReader* Reader = nullptr;
  AuthInfo AuthInfoWriter;
  std::optional<Context> Ctx;
  std::shared_ptr<HttpClient> Client;
};

class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  virtual Result<std::unique_ptr<TypedResponse>> Submit(ClientOperation& op) = 0;
};

}  // namespace sdk::openapi
