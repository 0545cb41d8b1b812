// The transport against a local HTTPS server: exact requests on the wire, deadlines and
// cancellation, answer handling, connection reuse, trust, proxies and the debug dump.
#include "sdk/openapi/transport.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#ifndef _WIN32
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "background.h"
#include "loopback.h"
#include "sdk/core/format.h"
#include "sdk/core/log.h"
#include "sdk/openapi/api_error.h"
#include "sdk/openapi/params.h"
#ifndef _WIN32
#include "sdk/openapi/trust_store.h"
#endif
#include "test_server.h"

namespace sdk::openapi {
namespace {

using openapi_test::Answer;
using openapi_test::ConnectProxy;
using openapi_test::Recorded;
using openapi_test::ScopedEnv;
using openapi_test::TestServer;
using std::chrono::milliseconds;

struct Payload : ConsumeTarget {
  std::string json, type, raw;
  Result<void> fromJSON(std::string_view j) override {
    json = j;
    return {};
  }
  Result<void> fromRaw(std::string_view t, std::string_view b) override {
    type = t;
    raw = b;
    return {};
  }
};

struct OK : TypedResponse {
  Payload payload;
  std::string Error() const override { return "[GET /x][200] testOK"; }
  int code() const override { return 200; }
};

struct Created : TypedResponse {
  std::string Error() const override { return "[GET /x][201] testCreated "; }
  int code() const override { return 201; }
};

struct BadRequest : TypedResponse, core::ErrorPayload {
  std::string Error() const override { return "[GET /x][400] testBadRequest "; }
  int code() const override { return 400; }
  std::string message() const override { return Error(); }
};

struct Conflict : TypedResponse, core::ErrorPayload {
  std::string Error() const override { return "[GET /x][409] testConflict "; }
  int code() const override { return 409; }
  std::string message() const override { return Error(); }
};

// A body that runs a step of the test once its first bytes are in.
struct Watched : ResponseBody {
  Watched(std::shared_ptr<ResponseBody> b, std::function<void()> f)
      : inner(std::move(b)), then(std::move(f)) {}
  Result<size_t> read(char* buf, size_t n) override {
    auto got = inner->read(buf, n);
    if (got && *got > 0 && then) std::exchange(then, nullptr)();
    return got;
  }
  std::shared_ptr<ResponseBody> inner;
  std::function<void()> then;
};

// Documents 200 (with payload), 201 (without) and the errors 400 and 409; everything else is
// the API error. With a sink, the 200 payload is streamed into it instead.
struct Reader : ClientResponseReader {
  ByteSink sink;
  std::function<void()> afterFirstBytes;  // run once the body's first bytes are read
  std::optional<ClientResponse> kept;     // a reader that holds on to the answer
  Result<std::unique_ptr<TypedResponse>> ReadResponse(const ClientResponse& answer,
                                                      const Consumer& consumer) override {
    kept = answer;
    ClientResponse resp = answer;
    if (afterFirstBytes && resp.body) {
      resp.body = std::make_shared<Watched>(resp.body, afterFirstBytes);
    }
    if (resp.code == 200) {
      auto ok = std::make_unique<OK>();
      if (sink) {
        if (auto r = resp.copyTo(sink); !r) return core::fail(r.error());
        return ok;
      }
      std::string body;
      if (auto r = resp.readAll(body); !r) return core::fail(r.error());
      if (auto r = consumer.consume(body, ok->payload); !r) return core::fail(r.error());
      return ok;
    }
    if (resp.code == 201) return std::make_unique<Created>();
    if (resp.code == 400) return core::fail(core::Error::typed(BadRequest{}));
    if (resp.code == 409) return core::fail(core::Error::typed(Conflict{}));
    return core::fail(newAPIError(resp));
  }
};

using WriteFn = std::function<Result<void>(ClientRequest&)>;

struct Params : ClientRequestWriter {
  WriteFn write;
  Result<void> WriteToRequest(ClientRequest& req, const Registry&) const override {
    // Only ends a hang: far above what any call here takes on a loaded machine. A test whose
    // subject is a deadline sets its own.
    req.SetTimeout(std::chrono::seconds(60));
    return write ? write(req) : Result<void>{};
  }
};

struct JSONBody : BodyPayload {
  std::string text;
  explicit JSONBody(std::string t) : text(std::move(t)) {}
  Result<void> writeJSON(std::string& out, bool escapeHTML) const override {
    if (escapeHTML) return core::fail("the producer must not escape HTML");
    out += text;
    return {};
  }
};

struct Op {
  std::string method = "GET";
  std::string pattern = "/customers/{customer_id}";
  WriteFn write;
  std::vector<std::string> consumes = {"application/json"};
  std::vector<std::string> produces = {"application/json"};
  std::optional<Context> ctx;
  bool noParams = false;
  std::shared_ptr<HttpClient> client;
  Reader* reader = nullptr;  // none: a fresh one
};

class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TestServer>(TestServer::Options{{"localhost", "api.drelm.test"}});
    ca_ = std::make_unique<ScopedEnv>("SSL_CERT_FILE", server_->caFile());
    proxy_ = std::make_unique<ScopedEnv>("HTTPS_PROXY", std::nullopt);
    proxyLower_ = std::make_unique<ScopedEnv>("https_proxy", std::nullopt);
    rt_ = newRuntime(server_->host(), "/api/1", {"https"});
    rt_->setDebug(false);
  }

  Result<std::unique_ptr<TypedResponse>> call(const Op& o, AuthInfo auth = BearerToken("tok")) {
    Params params;
    params.write = o.write;
    Reader own;
    Reader& reader = o.reader != nullptr ? *o.reader : own;
    ClientOperation op;
    op.ID = "test";
    op.Method = o.method;
    op.PathPattern = o.pattern;
    op.ProducesMediaTypes = o.produces;
    op.ConsumesMediaTypes = o.consumes;
    op.Schemes = {"https"};
    op.Params = o.noParams ? nullptr : &params;
    op.Reader = &reader;
    op.AuthInfoWriter = std::move(auth);
    op.Ctx = o.ctx;
    op.Client = o.client;
    return rt_->Submit(op);
  }

  static WriteFn path(std::string id) {
    return [id](ClientRequest& r) { return writePath(r, "customer_id", id); };
  }

  void answer(Answer a) {
    server_->setHandler([a](const Recorded&) { return a; });
  }

  std::unique_ptr<TestServer> server_;
  std::unique_ptr<ScopedEnv> ca_, proxy_, proxyLower_;
  std::shared_ptr<Runtime> rt_;
};

// The cases go out in order through one connection slot: each also shows that nothing of the
// request before it (method, body, headers) stays behind.
TEST_F(Transport, RequestsOnTheWire) {
  using H = std::optional<std::string>;
  struct Case {
    const char* name;
    Op op;
    const char* target;
    std::vector<std::pair<const char*, H>> headers;  // none: must be absent
    const char* body;
  } cases[] = {
      {"GET with escaped path",
       {.write = path("a/b c")},
       "/api/1/customers/a%2Fb%20c",
       {{"Accept", "application/json"}, {"Authorization", "Bearer tok"}, {"Content-Type", H()}},
       ""},
      {"query keys in byte order, escaped",
       {.write =
            [](ClientRequest& r) {
              r.SetQueryParam("z", "1");
              r.SetQueryParam("a", "x y");
              r.SetQueryParam("B", "a,b");
              return writePath(r, "customer_id", "c");
            }},
       "/api/1/customers/c?B=a%2Cb&a=x+y&z=1",
       {},
       ""},
      {"empty path value leaves an empty segment",
       {.pattern = "/customers/{customer_id}/vms/", .write = path("")},
       "/api/1/customers//vms/",
       {},
       ""},
      {"PUT without body",
       {.method = "PUT", .write = path("c")},
       "/api/1/customers/c",
       {{"Content-Type", "application/json"}, {"Content-Length", "0"}},
       ""},
      {"DELETE without body still names its content type",
       {.method = "DELETE", .write = path("c"), .consumes = {"", "application/xml"}},
       "/api/1/customers/c",
       {{"Content-Type", "application/xml"}},
       ""},
      {"POST body unescaped with final newline",
       {.method = "POST",
        .write =
            [](ClientRequest& r) {
              r.SetBodyParam(std::make_shared<JSONBody>(R"({"name":"<a&b>"})"));
              return writePath(r, "customer_id", "c");
            }},
       "/api/1/customers/c",
       {{"Content-Type", "application/json"}, {"Expect", H()}},
       "{\"name\":\"<a&b>\"}\n"},
      {"DELETE after a POST sends none of its body",
       {.method = "DELETE", .write = path("c")},
       "/api/1/customers/c",
       {},
       ""},
      {"X-Fields present but empty, two produced types",
       {.write =
            [](ClientRequest& r) {
              if (auto h = writeHeader(r, "X-Fields", std::string()); !h) return h;
              return writePath(r, "customer_id", "c");
            },
        .produces = {"application/json", "text/plain"}},
       "/api/1/customers/c",
       {{"X-Fields", ""}, {"Accept", "application/json, text/plain"}},
       ""},
      {"no produced types, no Accept",
       {.write = path("c"), .produces = {}},
       "/api/1/customers/c",
       {{"Accept", H()}},
       ""},
      {"form upload",
       {.method = "POST",
        .write =
            [](ClientRequest& r) {
              r.SetFormParam("b", "2");
              r.SetFormParam("a", "x y&z");
              return writePath(r, "customer_id", "c");
            },
        .consumes = {"application/x-www-form-urlencoded"}},
       "/api/1/customers/c",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       "a=x+y%26z&b=2"},
      {"GET after an upload is a plain GET",
       {.write = path("c")},
       "/api/1/customers/c",
       {{"Content-Type", H()}, {"Content-Length", H()}},
       ""},
  };
  for (const auto& c : cases) {
    server_->clearRequests();
    answer(openapi_test::json(200, ""));
    auto res = call(c.op);
    ASSERT_TRUE(res) << c.name << ": " << res.error().text();
    ASSERT_EQ(server_->requests().size(), 1u) << c.name;
    Recorded got = server_->last();
    EXPECT_EQ(got.method, c.op.method) << c.name;
    EXPECT_EQ(got.target, c.target) << c.name;
    EXPECT_EQ(got.body, c.body) << c.name;
    for (const auto& [h, want] : c.headers) EXPECT_EQ(got.header(h), want) << c.name << " " << h;
  }
}

TEST_F(Transport, NoParameterRecordSendsNoParameters) {
  answer(openapi_test::json(200, "{}"));
  ASSERT_TRUE(call({.pattern = "/locations", .noParams = true}));
  EXPECT_EQ(server_->last().target, "/api/1/locations");
}

class Chunks : public NamedReader {
 public:
  std::string name() const override { return "disk.img"; }
  Result<size_t> read(char* buf, size_t n) override {
    if (left_ == 0) return size_t{0};
    size_t k = std::min({n, left_, size_t(1000)});
    std::fill_n(buf, k, 'x');
    left_ -= k;
    return k;
  }
  size_t left_ = 300000;
};

TEST_F(Transport, MultipartUploadIsStreamed) {
  answer(openapi_test::json(200, ""));
  auto res = call({.method = "POST",
                   .write =
                       [](ClientRequest& r) {
                         r.SetFormParam("kind", "raw");
                         r.SetFileParam("file", std::make_shared<Chunks>());
                         return writePath(r, "customer_id", "c");
                       },
                   .consumes = {"multipart/form-data"}});
  ASSERT_TRUE(res) << res.error().text();
  Recorded got = server_->last();
  EXPECT_EQ(got.header("Transfer-Encoding"), "chunked");
  std::string ct = got.header("Content-Type").value_or("");
  ASSERT_TRUE(ct.starts_with("multipart/form-data; boundary=")) << ct;
  std::string boundary = ct.substr(ct.find('=') + 1);
  EXPECT_EQ(boundary.size(), 60u);
  std::string want = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\nraw\r\n--" +
                     boundary +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"disk.img\"\r\n"
                     "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
                     std::string(300000, 'x') + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(got.body, want);

  // The next call on the same connection slot reads nothing from the upload's source.
  ASSERT_TRUE(call({.write = path("c")}));
  got = server_->last();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.body, "");
  EXPECT_EQ(got.header("Transfer-Encoding"), std::nullopt);
}

struct TextBody : BodyPayload {
  std::string text;
  explicit TextBody(std::string t) : text(std::move(t)) {}
  Result<void> writeJSON(std::string&, bool) const override {
    return core::fail("a text body is sent as text");
  }
  Result<void> writeText(std::string& out) const override {
    out += text;
    return {};
  }
};

// However a request carries its values (each writer the operations use for a query or a body)
// and however it fails (never sent, too late, reset, cut off, refused by the server), the text
// of its failure names the operation, the method and the path, and none of the values: any of
// them may be one the user keeps secret, whatever its name.
TEST_F(Transport, NoRequestValueInTheTextOfAFailure) {
  const std::string secret = "S3cr3t Hunter/2?&=#";
  constexpr int64_t kNumber = 987654321;
  struct Shape {
    const char* name;
    std::string method;
    WriteFn write;
    std::vector<std::string> consumes = {"application/json"};
  } shapes[] = {
      {"query text", "POST", [&](ClientRequest& r) { return writeQuery(r, "user_data", secret); }},
      {"optional query text", "GET",
       [&](ClientRequest& r) {
         return writeQuery(r, "description", std::optional<std::string>(secret));
       }},
      {"query number", "DELETE",
       [&](ClientRequest& r) { return writeQuery(r, "pin", std::optional<int64_t>(kNumber)); }},
      {"query float", "PUT", [&](ClientRequest& r) { return writeQuery(r, "pin", 9876543.21); }},
      {"query list of texts", "GET",
       [&](ClientRequest& r) {
         return writeQuery(r, "tags", std::optional<std::vector<std::string>>({"a", secret}));
       }},
      {"query list of numbers", "GET",
       [&](ClientRequest& r) {
         return writeQuery(r, "ids", std::optional<std::vector<int64_t>>({1, kNumber}));
       }},
      {"JSON body", "POST",
       [&](ClientRequest& r) {
         return writeBody(r, std::make_shared<JSONBody>("{\"userdata\":\"" + secret + "\"}"));
       }},
      {"text body",
       "PUT",
       [&](ClientRequest& r) { return writeBody(r, std::make_shared<TextBody>(secret)); },
       {"text/plain"}},
      {"form field",
       "POST",
       [&](ClientRequest& r) { return writeForm(r, "note", secret); },
       {"application/x-www-form-urlencoded"}},
      {"multipart field",
       "POST",
       [&](ClientRequest& r) {
         if (auto w = writeForm(r, "note", secret); !w) return w;
         return writeFile(r, "file", std::make_shared<Chunks>());
       },
       {"multipart/form-data"}},
  };
  Answer late = openapi_test::json(200, "{}");
  late.delay = std::chrono::minutes(5);  // the call's timeout ends it first
  Answer reset;
  reset.end = Answer::End::kDrop;
  Answer cut = openapi_test::json(200, "{\"a\":\"" + std::string(100, 'x') + "\"}");
  cut.end = Answer::End::kCut;
  cut.sent = 5;
  struct Failure {
    const char* name;
    Answer answer;
    std::chrono::milliseconds timeout;
  } failures[] = {
      {"never sent", openapi_test::json(200, "{}"), milliseconds(0)},
      {"too late", late, milliseconds(300)},
      {"reset", reset, std::chrono::minutes(1)},
      {"cut off", cut, std::chrono::minutes(1)},
      {"refused", openapi_test::json(500, "{\"message\":\"no\"}"), std::chrono::minutes(1)},
  };
  const std::vector<std::string> parts = {"S3cr3t",  "Hunter",     "987654321",
                                          "9876543", "user_data=", "?"};
  for (const auto& f : failures) {
    answer(f.answer);
    for (const auto& shape : shapes) {
      SCOPED_TRACE(fmt::format("{}, {}", shape.name, f.name));
      auto res = call({.method = shape.method,
                       .write =
                           [&](ClientRequest& r) {
                             if (auto w = shape.write(r); !w) return w;
                             r.SetTimeout(f.timeout);
                             return writePath(r, "customer_id", "c7");
                           },
                       .consumes = shape.consumes});
      ASSERT_FALSE(res);
      const std::string text = res.error().text();
      for (const auto& part : parts) EXPECT_EQ(text.find(part), std::string::npos) << text;
      std::string method = shape.method.substr(0, 1);
      for (char c : shape.method.substr(1)) method += char(c - 'A' + 'a');
      if (std::string_view(f.name) != "refused") {
        EXPECT_TRUE(text.starts_with(
            fmt::format("test: {} \"https://{}/api/1/customers/c7\": ", method, server_->host())))
            << text;
      }
    }
  }
}

TEST_F(Transport, RefusedBeforeSending) {
  struct Case {
    const char* name;
    Op op;
    AuthInfo auth;
  } cases[] = {
      {"dot path value", {.write = path(".")}, BearerToken("t")},
      {"dot-dot path value", {.write = path("..")}, BearerToken("t")},
      {"CR in header",
       {.write =
            [](ClientRequest& r) {
              return writeHeader(r, "X-Fields", std::string("a\r\nX-Evil: 1"));
            }},
       BearerToken("t")},
      {"NUL in header",
       {.write =
            [](ClientRequest& r) { return writeHeader(r, "X-Fields", std::string("a\0b", 3)); }},
       BearerToken("t")},
      {"token with a line break", {.write = path("c")}, BearerToken("tok\r\nX-Evil: 1")},
      {"body that fails to encode",
       {.method = "POST",
        .write =
            [](ClientRequest& r) {
              struct Broken : BodyPayload {
                Result<void> writeJSON(std::string&, bool) const override {
                  return core::fail("json: unsupported value: NaN");
                }
              };
              r.SetBodyParam(std::make_shared<Broken>());
              return Result<void>{};
            }},
       BearerToken("t")},
  };
  for (const auto& c : cases) {
    auto res = call(c.op, c.auth);
    EXPECT_FALSE(res) << c.name;
  }
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_EQ(server_->connections(), 0);
}

TEST_F(Transport, ZeroOrNegativeTimeoutFailsAtOnce) {
  for (auto t : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(-5)}) {
    auto res = call({.write = [t](ClientRequest& r) {
      r.SetTimeout(t);
      return writePath(r, "customer_id", "c");
    }});
    ASSERT_FALSE(res);
    EXPECT_TRUE(core::isDeadlineExceeded(res.error())) << res.error().text();
    EXPECT_EQ(res.error().text(),
              fmt::format("test: Get \"https://{}/api/1/customers/c\": context deadline exceeded",
                          server_->host()));
  }
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(Transport, TimeoutBoundsTheWholeExchange) {
  // The answer comes only when the server stops: however slow the machine, the timeout ends
  // the call first.
  Answer slow = openapi_test::json(200, "{}");
  slow.delay = std::chrono::minutes(5);
  answer(slow);
  auto res = call({.write = [](ClientRequest& r) {
    r.SetTimeout(milliseconds(200));
    return writePath(r, "customer_id", "c");
  }});
  ASSERT_FALSE(res);
  EXPECT_TRUE(core::isDeadlineExceeded(res.error())) << res.error().text();
}

TEST_F(Transport, AContextAloneBoundsTheCall) {
  // The record's timeout (200 ms) has no effect once a context is given.
  Answer slow = openapi_test::json(200, "{\"a\":1}");
  slow.delay = milliseconds(600);
  answer(slow);
  auto res = call({.write =
                       [](ClientRequest& r) {
                         r.SetTimeout(milliseconds(200));
                         return writePath(r, "customer_id", "c");
                       },
                   .ctx = Context::background()});
  ASSERT_TRUE(res) << res.error().text();

  // Its deadline does (the answer would come only when the server stops).
  auto bounded = Context::withTimeout(Context::background(), milliseconds(100));
  slow.delay = std::chrono::minutes(5);
  answer(slow);
  res = call({.write = path("c"), .ctx = bounded.ctx});
  ASSERT_FALSE(res);
  EXPECT_TRUE(core::isDeadlineExceeded(res.error())) << res.error().text();
}

// A context's deadline is on its own clock: on one that moves only when told (a test's), a
// call takes as long as it takes in real time, and ends once the clock is moved past it.
TEST_F(Transport, ADeadlineIsOnTheContextsClock) {
  auto clock = std::make_shared<core::FakeClock>();
  Context fake = Context::withClock(Context::background(), clock);
  Answer slow = openapi_test::json(200, "{\"a\":1}");
  slow.delay = milliseconds(300);
  answer(slow);
  auto res = call({.write = path("c"), .ctx = Context::withTimeout(fake, milliseconds(1)).ctx});
  ASSERT_TRUE(res) << res.error().text();

  // The answer would come only when the server stops.
  slow.delay = std::chrono::minutes(5);
  answer(slow);
  server_->clearRequests();
  testsupport::Background mover(
      [&] {
        bool arrived = server_->waitForRequests(1);
        clock->advance(std::chrono::hours(1));
        return arrived;
      },
      [&] { clock->advance(std::chrono::hours(1)); });
  res = call({.write = path("c"), .ctx = Context::withTimeout(fake, std::chrono::minutes(1)).ctx});
  EXPECT_TRUE(mover.get());
  ASSERT_FALSE(res);
  EXPECT_TRUE(core::isDeadlineExceeded(res.error())) << res.error().text();
}

TEST_F(Transport, CancellationEndsTheCall) {
  // The answer would come long after the bound below: only the cancellation can end the call.
  Answer slow = openapi_test::json(200, "{}");
  slow.delay = std::chrono::minutes(5);
  answer(slow);
  auto c = Context::withCancel(Context::background());
  // Cancelled once the request is in, not after a pause: on a loaded machine a pause can end
  // before the request is sent, which then reaches the server after the check below.
  testsupport::Background canceller(
      [&] {
        bool arrived = server_->waitForRequests(1);
        c.cancel();
        return arrived;
      },
      [&] { c.cancel(); });
  auto start = std::chrono::steady_clock::now();
  auto res = call({.write = path("c"), .ctx = c.ctx});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(canceller.get());
  ASSERT_FALSE(res);
  EXPECT_TRUE(core::isCanceled(res.error())) << res.error().text();
  EXPECT_LT(took, std::chrono::seconds(60));

  // Already cancelled: nothing is sent.
  server_->clearRequests();
  res = call({.write = path("c"), .ctx = c.ctx});
  ASSERT_FALSE(res);
  EXPECT_TRUE(core::isCanceled(res.error()));
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(Transport, AnswersByStatusAndMediaType) {
  struct Case {
    const char* name;
    int status;
    const char* contentType;  // null: no header
    const char* body;
    const char* wantError;  // null: success
    int apiCode;            // the API error's code, 0: not an API error
  } cases[] = {
      {"undocumented 404 as text", 404, "text/plain", "gone",
       "unexpected response: 404 Not Found: gone (status 404): {}", 404},
      {"undocumented 404 of a type without consumer", 404, "application/pdf", "gone",
       "unexpected response: 404 Not Found: gone (status 404): {}", 404},
      {"undocumented 500 with a broken type", 500, "text/", "boom",
       "unexpected response: 500 Internal Server Error: boom (status 500): {}", 500},
      {"undocumented 422 echoing the request's secrets", 422, "application/json",
       R"({"name":"t1","secret_key":"wJalrXUtnFEMI/K7MDENG","restic_password":"hunter2-restic"})",
       R"(unexpected response: 422 Status: {"name":"t1","secret_key":"********","restic_password":"********"} (status 422): {})",
       422},
      {"success of a type without consumer", 200, "application/pdf", "%PDF",
       "no consumer: \"application/pdf\"", 0},
      {"documented error of a type without consumer", 400, "application/pdf", "",
       "no consumer: \"application/pdf\"", 0},
      {"unparsable type", 200, "text/", "x", "parse content type: mime: expected token after slash",
       0},
      {"documented error", 400, "application/json", "{}", "[GET /x][400] testBadRequest ", 0},
      {"success without content type", 200, nullptr, "{\"a\":1}", nullptr, 0},
      {"success with charset", 200, "application/json; charset=utf-8", "{\"a\":1}", nullptr, 0},
      {"success of text", 200, "text/plain", "hello", nullptr, 0},
  };
  for (const auto& c : cases) {
    Answer a;
    a.status = c.status;
    if (c.contentType) a.headers.emplace_back("Content-Type", c.contentType);
    a.body = c.body;
    answer(a);
    auto res = call({.write = path("c")});
    if (c.wantError == nullptr) {
      ASSERT_TRUE(res) << c.name << ": " << res.error().text();
      auto* ok = dynamic_cast<OK*>(res->get());
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(ok->payload.json + ok->payload.raw, c.body) << c.name;
      continue;
    }
    ASSERT_FALSE(res) << c.name;
    EXPECT_EQ(res.error().text(), c.wantError) << c.name;
    EXPECT_EQ(c.apiCode != 0, isAPIErrorCode(res.error(), c.apiCode)) << c.name;
    // Only the text is masked: the caller still gets the body as it arrived.
    if (const APIError* api = core::errorAs<APIError>(res.error())) {
      EXPECT_EQ(api->Body, c.body) << c.name;
    }
  }
}

TEST_F(Transport, TheStatusDecidesWhenTheBodyIsCutOffOrStalls) {
  using End = Answer::End;
  const std::string body = R"({"message":"cloudspace is busy","code":17})";
  const std::string part = body.substr(0, 12);
  // A stalled body ends at the call's deadline, on a clock that the reader moves past it once
  // the first bytes are in: the deadline never comes before the head, however slow the machine,
  // and no call sits out a wait. A body cut off ends by itself.
  auto clock = std::make_shared<core::FakeClock>();
  Reader reader;
  auto callEnding = [&](Answer::End end) {
    std::optional<Context> ctx;
    reader.afterFirstBytes = nullptr;
    if (end == End::kStall) {
      ctx = Context::withTimeout(Context::withClock(Context::background(), clock),
                                 std::chrono::hours(1))
                .ctx;
      reader.afterFirstBytes = [&] { clock->advance(std::chrono::hours(2)); };
    }
    return call({.write = path("c"), .ctx = ctx, .reader = &reader});
  };
  struct Case {
    const char* name;
    int status;
    const char* want;  // the result's text: an error's, or the success's Error()
    bool ok;
    int apiCode;  // the API error's code, 0: not an API error
  } cases[] = {
      {"documented success without payload: body not read", 201, "[GET /x][201] testCreated ", true,
       0},
      {"documented error: body not read", 409, "[GET /x][409] testConflict ", false, 0},
      {"undocumented 404: what arrived", 404,
       "unexpected response: 404 Not Found: {\"message\":\" (status 404): {}", false, 404},
      {"undocumented 500: what arrived", 500,
       "unexpected response: 500 Internal Server Error: {\"message\":\" (status 500): {}", false,
       500},
  };
  for (End end : {End::kCut, End::kStall}) {
    const char* how = end == End::kCut ? "cut: " : "stalled: ";
    for (const auto& c : cases) {
      Answer a = openapi_test::json(c.status, body);
      a.end = end;
      a.sent = part.size();
      answer(a);
      auto res = callEnding(end);
      if (c.ok) {
        ASSERT_TRUE(res) << how << c.name << ": " << res.error().text();
        EXPECT_EQ((*res)->Error(), c.want) << how << c.name;
        continue;
      }
      ASSERT_FALSE(res) << how << c.name;
      EXPECT_EQ(res.error().text(), c.want) << how << c.name;
      EXPECT_EQ(c.apiCode != 0, isAPIErrorCode(res.error(), c.apiCode)) << how << c.name;
      if (c.apiCode != 0) {
        EXPECT_EQ(core::errorAs<APIError>(res.error())->Body, part) << how << c.name;
      }
    }

    // Only a success that decodes its payload needs the whole body.
    Answer a = openapi_test::json(200, body);
    a.end = end;
    a.sent = part.size();
    answer(a);
    auto res = callEnding(end);
    ASSERT_FALSE(res) << how << "200 with payload";
    std::string prefix =
        fmt::format("test: Get \"https://{}/api/1/customers/c\": reading the body of the answer: ",
                    server_->host());
    EXPECT_TRUE(res.error().text().starts_with(prefix)) << res.error().text();
    if (end == End::kStall) {
      EXPECT_TRUE(core::isDeadlineExceeded(res.error())) << res.error().text();
    }
  }

  // Whatever was left unread, the next call goes through.
  answer(openapi_test::json(200, "{}"));
  EXPECT_TRUE(call({.write = path("c")}));
}

TEST_F(Transport, ABodyStreamsIntoTheCallersSink) {
  // Larger than the transport holds at a time: it comes through in pieces, in order.
  std::string big(5 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7 + i / 1000) % 26);
  Answer a;
  a.headers.emplace_back("Content-Type", "application/octet-stream");
  a.body = big;
  answer(a);
  std::string got;
  size_t chunks = 0;
  Reader reader;
  reader.sink = [&](std::string_view chunk) -> Result<void> {
    got.append(chunk);
    ++chunks;
    return {};
  };
  auto res = call({.write = path("c"), .reader = &reader});
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_TRUE(got == big) << got.size() << " of " << big.size() << " bytes";
  EXPECT_GT(chunks, 1u);

  // The body belongs to the call: a reader that keeps the answer cannot read it afterwards.
  ASSERT_TRUE(reader.kept);
  std::string late;
  auto r = reader.kept->readAll(late);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "http: read on closed response body");

  // A sink that fails ends the copy with its error.
  reader.sink = [](std::string_view) -> Result<void> { return core::fail("disk full"); };
  res = call({.write = path("c"), .reader = &reader});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().text(), "disk full");
  answer(openapi_test::json(200, "{}"));
  EXPECT_TRUE(call({.write = path("c")}));
}

TEST_F(Transport, ContextAndTimeoutTogether) {
  // A record's context that carries the request timeout as its deadline: the call ends at the
  // deadline, or at once when the parent is cancelled, also while the body is being read.
  Answer stalled = openapi_test::json(200, R"({"a":1})");
  stalled.end = Answer::End::kStall;
  stalled.sent = 3;
  answer(stalled);
  auto stop = Context::withCancel(Context::background());
  auto res =
      call({.write = path("c"), .ctx = Context::withTimeout(stop.ctx, milliseconds(300)).ctx});
  ASSERT_FALSE(res);
  EXPECT_TRUE(core::isDeadlineExceeded(res.error())) << res.error().text();

  // Cancelled once its request is in (told from the one above by its path, which may reach the
  // server late on a loaded machine): the head and the first bytes of the body follow at once.
  testsupport::Background canceller(
      [&] {
        bool arrived = server_->waitForRequest(
            [](const Recorded& r) { return r.path() == "/api/1/customers/d"; });
        stop.cancel();
        return arrived;
      },
      [&] { stop.cancel(); });
  auto start = std::chrono::steady_clock::now();
  res = call(
      {.write = path("d"), .ctx = Context::withTimeout(stop.ctx, std::chrono::minutes(5)).ctx});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(canceller.get());
  ASSERT_FALSE(res);
  EXPECT_TRUE(core::isCanceled(res.error())) << res.error().text();
  EXPECT_LT(took, std::chrono::seconds(60));
}

TEST_F(Transport, EmptySuccessLeavesThePayloadEmpty) {
  answer(openapi_test::json(200, ""));
  auto res = call({.write = path("c")});
  ASSERT_TRUE(res);
  auto* ok = dynamic_cast<OK*>(res->get());
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->payload.json.empty());
}

TEST_F(Transport, SequentialCallsReuseOneConnection) {
  answer(openapi_test::json(200, "{}"));
  // Each call is a round trip between two threads, which a loaded machine makes slow.
  for (int i = 0; i < 150; ++i) {
    ASSERT_TRUE(call({.method = i % 3 == 0 ? "POST" : "GET", .write = path("c")}));
  }
  EXPECT_LE(server_->connections(), 2);
}

// A reused connection that closes before any answer makes libcurl send the request again on a
// new one: harmless for a read, but a POST the server may have carried out already is sent once
// only, and its failure says so.
TEST_F(Transport, APostIsNeverSentTwice) {
  struct Case {
    const char* name;
    const char* method;
    bool warm;  // an earlier call left the connection open
    bool ok;
    size_t sent;  // times the request reached the server
    const char* says;
  };
  for (const Case& c : {
           Case{"read on a reused connection", "GET", true, true, 2, ""},
           Case{"POST on a reused connection", "POST", true, false, 1, "not sent again"},
           Case{"POST on a new connection", "POST", false, false, 1, ""},
       }) {
    SCOPED_TRACE(c.name);
    std::atomic<int> dropped{0};
    server_->setHandler([&](const Recorded& r) {
      if (r.path().ends_with("/warm") || dropped++ > 0) return openapi_test::json(200, "{}");
      Answer drop;
      drop.end = Answer::End::kDrop;
      return drop;
    });
    server_->clearRequests();
    rt_ = newRuntime(server_->host(), "/api/1", {"https"});  // a client of its own
    if (c.warm) {
      ASSERT_TRUE(call({.write = path("warm")}));
    }
    auto res = call({.method = c.method, .write = path("c")});
    ASSERT_EQ(bool(res), c.ok) << (res ? std::string() : res.error().text());
    if (!c.ok) {
      EXPECT_NE(res.error().text().find(c.says), std::string::npos) << res.error().text();
    }
    auto reqs = server_->requests();
    EXPECT_EQ(std::count_if(reqs.begin(), reqs.end(),
                            [](const Recorded& r) { return r.path().ends_with("/c"); }),
              c.sent);
  }
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
  int port = 0;
  auto s = openapi_test::loopback::listenOn(port);
  openapi_test::loopback::closeSocket(s);
  return port;
}

// A failure says whether the request never went out, so that its caller knows the server cannot
// have acted on it; one that may have reached the server (through the proxy's tunnel too) never
// says so. The CONNECT to a proxy is not the request: a proxy that cannot reach the server
// leaves the request unsent.
TEST_F(Transport, AFailureSaysWhetherTheRequestWentOut) {
  Answer drop;
  drop.end = Answer::End::kDrop;
  Answer cut = openapi_test::json(200, R"({"id":"0123456789"})");
  cut.end = Answer::End::kCut;
  cut.sent = 4;
  auto cancelled = Context::withCancel(Context::background());
  cancelled.cancel();
  ConnectProxy proxy;
  TestServer untrusted(TestServer::Options{{"localhost"}});
  std::string closed = fmt::format("127.0.0.1:{}", closedPort());
  struct Case {
    const char* name;
    std::string host;  // empty: the trusted server
    std::optional<Answer> answer;
    bool viaProxy = false;
    std::optional<Context> ctx;
    bool notSent;
  };
  const std::vector<Case> cases = {
      {"connection refused", closed, std::nullopt, false, std::nullopt, true},
      {"name that does not resolve", "unknown-host.invalid", std::nullopt, false, std::nullopt,
       true},
      {"certificate not trusted", untrusted.host(), std::nullopt, false, std::nullopt, true},
      {"context ended before the call", "", openapi_test::json(200, "{}"), false, cancelled.ctx,
       true},
      {"proxy cannot reach the server", closed, std::nullopt, true, std::nullopt, true},
      {"dropped after the request arrived", "", drop, false, std::nullopt, false},
      {"dropped after the request came through the tunnel", "", drop, true, std::nullopt, false},
      {"answer cut off", "", cut, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScopedEnv> via;
    if (c.viaProxy) via.emplace("HTTPS_PROXY", proxy.url());
    ScopedEnv none("NO_PROXY", std::nullopt);
    ScopedEnv noneLower("no_proxy", std::nullopt);
    if (c.answer) answer(*c.answer);
    server_->clearRequests();
    rt_ = newRuntime(c.host.empty() ? server_->host() : c.host, "/api/1", {"https"});
    auto res = call({.method = "POST", .write = path("c"), .ctx = c.ctx});
    ASSERT_FALSE(res);
    EXPECT_EQ(requestNotSent(res.error()), c.notSent) << res.error().text();
    EXPECT_TRUE(res.error().text().starts_with("test: Post \"https://")) << res.error().text();
    if (c.notSent) {
      EXPECT_TRUE(server_->requests().empty());
      EXPECT_TRUE(untrusted.requests().empty());
    } else {
      EXPECT_EQ(server_->requests().size(), 1u);
    }
  }
}

TEST_F(Transport, ACallMayCarryItsOwnClient) {
  answer(openapi_test::json(200, "{}"));
  ASSERT_TRUE(call({.write = path("c")}));
  auto own = std::make_shared<HttpClient>();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(call({.write = path("c"), .client = own}));
  ASSERT_TRUE(call({.write = path("c")}));
  EXPECT_EQ(server_->connections(), 2);  // one per pool, each reused
}

TEST_F(Transport, ConcurrentCallsShareThePool) {
  Answer a = openapi_test::json(200, "{}");
  a.delay = milliseconds(5);
  answer(a);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (!call({.write = path(fmt::format("c{}", t))})) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(server_->requests().size(), 160u);
  EXPECT_LE(server_->connections(), 16);
}

TEST_F(Transport, PeerIsVerified) {
  ScopedEnv none("SSL_CERT_FILE", std::nullopt);
  ScopedEnv noDir("SSL_CERT_DIR", "/nonexistent");
  auto rt = newRuntime(server_->host(), "/api/1", {"https"});
  rt_ = rt;
  auto res = call({.write = path("c")});
  ASSERT_FALSE(res);
  EXPECT_TRUE(server_->requests().empty());

  EXPECT_NE(res.error().text().find("certificate"), std::string::npos) << res.error().text();

  // A certificate for another name fails even with its CA trusted.
  TestServer elsewhere(TestServer::Options{{"elsewhere.test"}});
  ScopedEnv ca("SSL_CERT_FILE", elsewhere.caFile());
  rt_ = newRuntime(elsewhere.host(), "/api/1", {"https"});
  res = call({.write = path("c")});
  ASSERT_FALSE(res);
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_NE(res.error().text().find("localhost"), std::string::npos) << res.error().text();
}

// An answer after which the server closes the connection: the next call opens a new one.
Answer closing(Answer a) {
  a.headers.emplace_back("Connection", "close");
  return a;
}

// The trust named by the environment holds for every connection of a client, the first and
// those opened later; a CA file that cannot be read fails every call.
TEST_F(Transport, TrustHoldsOnEveryNewConnection) {
  struct Case {
    const char* name;
    std::optional<std::string> caFile;  // nullopt: the server's CA
    bool ok;
  };
  for (const Case& c : {Case{"server CA", std::nullopt, true},
                        Case{"missing file", "/nonexistent/ca.pem", false}}) {
    SCOPED_TRACE(c.name);
    TestServer server(TestServer::Options{{"localhost"}});
    server.setHandler([](const Recorded&) { return closing(openapi_test::json(201, "")); });
    ScopedEnv ca("SSL_CERT_FILE", c.caFile.value_or(server.caFile()));
    rt_ = newRuntime(server.host(), "/api/1", {"https"});
    for (int i = 0; i < 3; ++i) {
      auto res = call({.method = "POST", .write = path("c")});
      ASSERT_EQ(bool(res), c.ok) << (res ? std::string() : res.error().text());
      if (!c.ok) {
        EXPECT_NE(res.error().text().find("certificate"), std::string::npos) << res.error().text();
      }
    }
    EXPECT_EQ(server.requests().size(), c.ok ? 3u : 0u);
    EXPECT_EQ(server.connections(), c.ok ? 3 : 0);
  }
}

#ifndef _WIN32
// A folder of its own, gone with the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trust-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name, std::string_view text) const {
    std::string p = (path / name).string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "<hash>.0": the name under which OpenSSL's folder lookup finds a PEM file's certificate.
std::string hashedName(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (cert == nullptr) return "";
  std::string name = fmt::format("{:08x}.0", X509_subject_name_hash(cert));
  X509_free(cert);
  return name;
}

// The files the environment names for trust are read within bounds before any request goes:
// one that is no regular file (a FIFO no one writes to, a device, a folder), is too large or
// holds no certificate fails every call at once, well within its timeout, naming the variable.
// The failure is kept: a second call fails the same way without reading again. A folder is read
// as OpenSSL's lookup would find its certificates, and trusts them.
TEST_F(Transport, TrustFilesAreReadWithinBounds) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string pem = readFile(server_->caFile());
  const std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = (dir.path / "huge.pem").string();
  {
    std::ofstream(huge) << "";
    std::filesystem::resize_file(huge, (size_t{16} << 20) + 1);  // sparse: takes no disk
  }
  const std::string unterminated =
      dir.file("unterminated.pem", "-----BEGIN CERTIFICATE-----\n" + std::string(1 << 16, 'A'));
  TempDir hashed, fifoFolder, linked, crowded;
  for (size_t i = 0; i <= kMaxTrustFolderEntries; ++i) {
    std::ofstream(crowded.path / fmt::format("not-a-certificate-{}", i));
  }
  hashed.file(hashedName(pem), pem);
  ASSERT_EQ(::mkfifo((fifoFolder.path / "0123abcd.0").c_str(), 0600), 0);
  // A link left behind by a certificate taken away is passed over, as OpenSSL passes it over.
  ASSERT_EQ(::symlink("/nonexistent/gone.pem", (linked.path / "89abcdef.0").c_str()), 0);
  linked.file(hashedName(pem), pem);
  const std::string serverCA = server_->caFile();

  struct Case {
    const char* name;
    std::optional<std::string> file, folder;  // SSL_CERT_FILE, SSL_CERT_DIR; nullopt: unset
    std::string want;                         // empty: the call succeeds
  } cases[] = {
      {"a FIFO", fifo, std::nullopt, "SSL_CERT_FILE \"" + fifo + "\": not a regular file"},
      {"a device", "/dev/zero", std::nullopt, "SSL_CERT_FILE \"/dev/zero\": not a regular file"},
      {"a folder", dir.path.string(), std::nullopt, "not a regular file"},
      {"past the bound", huge, std::nullopt,
       "SSL_CERT_FILE \"" + huge + "\": larger than 16777216 bytes"},
      {"an unterminated block", unterminated, std::nullopt,
       "SSL_CERT_FILE \"" + unterminated + "\": "},
      {"missing", "/nonexistent/ca.pem", std::nullopt, "No such file or directory"},
      // Passed over, as any entry of a folder that is no file to read, without waiting on it.
      {"a FIFO among the hashed files", serverCA, fifoFolder.path.string(), ""},
      {"a file as the folder", serverCA, serverCA,
       "SSL_CERT_DIR \"" + serverCA + "\": not a directory"},
      {"a folder past the bound of entries", serverCA, crowded.path.string(),
       "SSL_CERT_DIR \"" + crowded.path.string() + "\": more than 16384 entries in all"},
      {"the CA in a folder only", std::nullopt, hashed.path.string(), ""},
      {"in the second folder of a list, past a missing one and a dangling link", std::nullopt,
       "/nonexistent:" + linked.path.string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv file("SSL_CERT_FILE", c.file);
    ScopedEnv folder("SSL_CERT_DIR", c.folder);
    rt_ = newRuntime(server_->host(), "/api/1", {"https"});
    answer(openapi_test::json(200, "{}"));
    size_t before = server_->requests().size();
    for (int i = 0; i < 2; ++i) {
      // Were the FIFO read, the call would wait for a writer: the guard gives it one, so that a
      // failure here ends instead of hanging.
      testsupport::Background call(
          [&] {
            return this->call({.write = [](ClientRequest& r) {
              r.SetTimeout(std::chrono::seconds(30));
              return writePath(r, "customer_id", "c");
            }});
          },
          [&] {
            for (const auto& f : {fifo, (fifoFolder.path / "0123abcd.0").string()}) {
              int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) ::close(fd);
            }
          });
      ASSERT_TRUE(call.endsWithin(std::chrono::seconds(20))) << "the call waits on the file";
      auto res = call.get();
      if (c.want.empty()) {
        ASSERT_TRUE(res) << res.error().text();
        continue;
      }
      ASSERT_FALSE(res);
      const std::string& text = res.error().text();
      EXPECT_NE(text.find("cannot read the CA certificates in "), std::string::npos) << text;
      EXPECT_NE(text.find(c.want), std::string::npos) << text;
      EXPECT_TRUE(requestNotSent(res.error())) << text;
    }
    EXPECT_EQ(server_->requests().size() - before, c.want.empty() ? 2u : 0u);
  }
}

// The lines the process's logger writes while it is held.
class CapturedLog {
 public:
  CapturedLog()
      : previous_(sdk::core::setLogSink([this](std::string_view l) {
          std::lock_guard g(mu_);
          lines_.emplace_back(l);
        })) {}
  ~CapturedLog() { sdk::core::setLogSink(previous_); }
  std::vector<std::string> starting(std::string_view prefix) {
    std::lock_guard g(mu_);
    std::vector<std::string> out;
    for (const auto& l : lines_)
      if (l.starts_with(prefix)) out.push_back(l);
    return out;
  }

 private:
  std::mutex mu_;  // guards lines_
  std::vector<std::string> lines_;
  sdk::core::LogSink previous_;
};

constexpr std::string_view kReadLine = "[DEBUG] Read the CA certificates: ";

// A file of SSL_CERT_DIR that does not parse (an update that has written half of it) is passed
// over with a warning that names it, and the other files trust the server; the same file as
// SSL_CERT_FILE still fails every call.
TEST_F(Transport, AFolderFileThatDoesNotParseIsPassedOver) {
  const std::string pem = readFile(server_->caFile());
  TempDir folder;
  folder.file(hashedName(pem), pem);
  const std::string half = folder.file("0badc0de.0", pem.substr(0, pem.size() / 2));
  answer(openapi_test::json(200, "{}"));
  struct Case {
    const char* name;
    std::optional<std::string> file, dir;
    std::string want;  // empty: the calls succeed
  } cases[] = {
      {"in SSL_CERT_DIR", std::nullopt, folder.path.string(), ""},
      {"as SSL_CERT_FILE", half, std::nullopt,
       "cannot read the CA certificates in SSL_CERT_FILE \"" + half + "\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv file("SSL_CERT_FILE", c.file);
    ScopedEnv dir("SSL_CERT_DIR", c.dir);
    rt_ = newRuntime(server_->host(), "/api/1", {"https"});
    CapturedLog log;
    for (int i = 0; i < 2; ++i) {
      auto res = call({.write = path("c")});
      if (c.want.empty()) {
        EXPECT_TRUE(res) << res.error().text();
      } else {
        ASSERT_FALSE(res);
        EXPECT_NE(res.error().text().find(c.want), std::string::npos) << res.error().text();
      }
    }
    auto warned = log.starting("[WARN] ");
    if (c.want.empty()) {
      ASSERT_EQ(warned.size(), 1u);
      EXPECT_NE(warned[0].find("\"" + half + "\" in SSL_CERT_DIR"), std::string::npos) << warned[0];
      EXPECT_EQ(log.starting(kReadLine).size(), 1u);
    } else {
      EXPECT_TRUE(warned.empty());
    }
  }
}

// Entries of SSL_CERT_DIR with a hashed name that hold no certificate file to read (a folder, a
// link that leads round to itself) are passed over as OpenSSL's own lookup passes them over:
// the other files still trust the server, at the first call and every later one.
TEST_F(Transport, AFolderEntryThatIsNoFileIsPassedOver) {
  const std::string pem = readFile(server_->caFile());
  answer(openapi_test::json(200, "{}"));
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;  // the odd entry, "0badc0de.0"
  } cases[] = {
      {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
      {"a link to itself",
       [](const std::filesystem::path& at) { std::filesystem::create_symlink(at, at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    folder.file(hashedName(pem), pem);
    c.make(folder.path / "0badc0de.0");
    ScopedEnv file("SSL_CERT_FILE", std::nullopt);
    ScopedEnv dir("SSL_CERT_DIR", folder.path.string());
    rt_ = newRuntime(server_->host(), "/api/1", {"https"});
    for (int i = 0; i < 2; ++i) {
      auto res = call({.write = path("c")});
      EXPECT_TRUE(res) << res.error().text();
    }
  }
}

// n certificates, each its own, as PEM.
std::string distinctCertificates(int n) {
  std::string out;
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (key == nullptr) return out;
  for (int i = 0; i < n; ++i) {
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), i + 1);
    X509_NAME* name = X509_get_subject_name(x);
    std::string cn = std::to_string(i);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_sign(x, key, nullptr);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    out.append(data, static_cast<size_t>(len));
    BIO_free(bio);
    X509_free(x);
  }
  EVP_PKEY_free(key);
  return out;
}

// The certificates are read once for a client and every client that shares its trust, each
// kept and parsed once however often the file holds it. A read whose caller's context ends
// first ends with that context's error; the next call goes on from what it read.
TEST_F(Transport, CertificatesAreReadOncePerSharedTrust) {
  const std::string pem = readFile(server_->caFile());
  TempDir dir;
  std::string repeated;
  for (int i = 0; i < 100; ++i) repeated += pem;
  const std::string others = distinctCertificates(200);
  ASSERT_FALSE(others.empty());
  const std::string bundle = dir.file("bundle.pem", repeated + others + repeated);

  {
    SharedTrust trust;
    CapturedLog log;
    auto sources = [&] { return std::pair{TrustSource{bundle, "SSL_CERT_FILE"}, TrustSource{}}; };
    for (int i = 0; i < 2; ++i) {
      auto cancelled = Context::withCancel(Context::background());
      cancelled.cancel();
      auto ended = trust.get(cancelled.ctx, sources);
      ASSERT_FALSE(ended);
      EXPECT_TRUE(core::isCanceled(ended.error())) << ended.error().text();
      EXPECT_EQ(trust.store(), nullptr);
    }
    auto read = trust.get(Context::background(), sources);
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_NE(*read, nullptr);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(*read)), 201);
    EXPECT_EQ(
        log.starting(kReadLine),
        std::vector<std::string>{std::string(kReadLine) + "201 from SSL_CERT_FILE (201 parsed)"});
  }

  ScopedEnv file("SSL_CERT_FILE", bundle);
  CapturedLog log;
  auto first = std::make_shared<HttpClient>();
  auto second = first->sharingTrust();
  answer(openapi_test::json(200, "{}"));
  for (const auto& client : {first, second, first, second}) {
    auto res = call({.write = path("c"), .client = client});
    ASSERT_TRUE(res) << res.error().text();
  }
  EXPECT_EQ(log.starting(kReadLine).size(), 1u);
  // A client made on its own reads them for itself.
  auto apart = std::make_shared<HttpClient>();
  ASSERT_TRUE(call({.write = path("c"), .client = apart}));
  EXPECT_EQ(log.starting(kReadLine).size(), 2u);
}

// A read cut short by its caller's end and gone on with by the next call holds what the file
// holds when the read ends: certificates an update took out of the file in between are not
// trusted.
TEST_F(Transport, AReadGoneOnWithHoldsWhatTheFileHoldsThen) {
  const std::string ca = readFile(server_->caFile());
  const std::string earlier = distinctCertificates(200);
  const std::string later = distinctCertificates(3);
  ASSERT_FALSE(earlier.empty());
  ASSERT_FALSE(later.empty());
  struct Case {
    const char* name;
    std::string then;  // the file when the read goes on
    int held;          // the certificates it holds
  } cases[] = {
      {"the server's alone", ca, 1},
      {"three others and the server's", later + ca, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string bundle = dir.file("bundle.pem", earlier + ca);
    SharedTrust trust;
    auto sources = [&] { return std::pair{TrustSource{bundle, "SSL_CERT_FILE"}, TrustSource{}}; };
    auto cancelled = Context::withCancel(Context::background());
    cancelled.cancel();
    ASSERT_FALSE(trust.get(cancelled.ctx, sources));
    dir.file("bundle.pem", c.then);
    auto read = trust.get(Context::background(), sources);
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_NE(*read, nullptr);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(*read)), c.held);
  }
}

// The server's certificate, parsed from PEM.
X509* parseCertificate(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return x;
}

// A certificate of another key under the subject of x, and a revocation list it issued, as PEM.
std::pair<std::string, std::string> impostorOf(X509* x) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  X509* other = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(other), 4242);
  X509_set_subject_name(other, X509_get_subject_name(x));
  X509_set_issuer_name(other, X509_get_subject_name(x));
  X509_gmtime_adj(X509_getm_notBefore(other), -3600);
  X509_gmtime_adj(X509_getm_notAfter(other), 3600);
  X509_set_pubkey(other, key);
  X509_sign(other, key, nullptr);
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(x));
  ASN1_TIME* now = ASN1_TIME_adj(nullptr, time(nullptr), -1, 0);
  X509_CRL_set1_lastUpdate(crl, now);
  ASN1_TIME_free(now);
  X509_CRL_sign(crl, key, nullptr);
  auto pem = [](auto write, auto* obj) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio, obj);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(len));
    BIO_free(bio);
    return out;
  };
  std::pair<std::string, std::string> out{pem(PEM_write_bio_X509, other),
                                          pem(PEM_write_bio_X509_CRL, crl)};
  X509_CRL_free(crl);
  X509_free(other);
  EVP_PKEY_free(key);
  return out;
}

// A bundle trusts the server whatever else it holds beside the server's certificate: another
// certificate of the same subject before or after it, a revocation list, the certificate as a
// trusted certificate.
TEST_F(Transport, ABundleTrustsItsCertificateWhateverItHoldsBeside) {
  const std::string ca = readFile(server_->caFile());
  X509* caCert = parseCertificate(ca);
  ASSERT_NE(caCert, nullptr);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509_AUX(bio, caCert);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  const std::string trusted(data, static_cast<size_t>(len));
  BIO_free(bio);
  auto [impostor, crl] = impostorOf(caCert);
  X509_free(caCert);
  ASSERT_NE(trusted.find("TRUSTED CERTIFICATE"), std::string::npos);
  const std::string many = distinctCertificates(300);
  answer(openapi_test::json(200, "{}"));
  struct Case {
    const char* name;
    std::string bundle;
  } cases[] = {
      {"another of its subject before it", impostor + ca},
      {"another of its subject after it", ca + impostor},
      {"others of its subject around it, among many", many + impostor + ca + impostor + many},
      {"a revocation list", crl + ca},
      {"as a trusted certificate", trusted},
      {"as a trusted certificate and a certificate", trusted + ca},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedEnv file("SSL_CERT_FILE", dir.file("bundle.pem", c.bundle));
    ScopedEnv folder("SSL_CERT_DIR", std::nullopt);
    rt_ = newRuntime(server_->host(), "/api/1", {"https"});
    auto res = call({.write = path("c")});
    EXPECT_TRUE(res) << res.error().text();
  }
}

#endif  // !_WIN32

// A new connection resumes the TLS session of an earlier one only for the same host and port
// within one client, whose trust is fixed when it is made. A resumed session skips the
// certificate check, so a client with other trust never gets one.
TEST_F(Transport, NewConnectionsResumeOnlyTheirOwnSessions) {
  answer(closing(openapi_test::json(201, "")));
  std::string name = server_->host();
  std::string address = fmt::format("127.0.0.1:{}", server_->port());
  auto trusting = std::make_shared<HttpClient>();
  TestServer elsewhere;
  std::shared_ptr<HttpClient> untrusting;
  {
    ScopedEnv other("SSL_CERT_FILE", elsewhere.caFile());
    untrusting = std::make_shared<HttpClient>();
  }
  struct Case {
    const char* name;
    const std::string& host;
    std::shared_ptr<HttpClient> client;
    bool ok;
    bool resumed;
  };
  for (const Case& c : {
           Case{"first connection", name, trusting, true, false},
           Case{"same host, same client", name, trusting, true, true},
           Case{"same host again", name, trusting, true, true},
           Case{"the address, not the name", address, trusting, true, false},
           Case{"the address again", address, trusting, true, true},
           Case{"a client trusting another CA", name, untrusting, false, false},
           Case{"the trusting client still resumes", name, trusting, true, true},
       }) {
    SCOPED_TRACE(c.name);
    rt_ = newRuntime(c.host, "/api/1", {"https"});
    int before = server_->connections(), resumedBefore = server_->resumedConnections();
    auto res = call({.method = "POST", .write = path("c"), .client = c.client});
    ASSERT_EQ(bool(res), c.ok) << (res ? std::string() : res.error().text());
    if (!c.ok) {
      EXPECT_NE(res.error().text().find("certificate"), std::string::npos) << res.error().text();
    }
    EXPECT_EQ(server_->connections() - before, c.ok ? 1 : 0);
    EXPECT_EQ(server_->resumedConnections() - resumedBefore, c.resumed ? 1 : 0);
  }
}

TEST_F(Transport, HTTPSProxyCarriesTheTunnel) {
  ConnectProxy proxy;
  ScopedEnv via("HTTPS_PROXY", proxy.url());
  ScopedEnv none("NO_PROXY", std::nullopt);
  ScopedEnv noneLower("no_proxy", std::nullopt);
  // A name that does not resolve: only the proxy can reach it.
  std::string host = fmt::format("api.drelm.test:{}", server_->port());
  rt_ = newRuntime(host, "/api/1", {"https"});
  answer(openapi_test::json(200, "{}"));
  auto res = call({.write = path("c")});
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{host});
  EXPECT_EQ(server_->last().header("Host"), host);

  // NO_PROXY names a host that is reached directly.
  ScopedEnv direct("NO_PROXY", "localhost");
  rt_ = newRuntime(server_->host(), "/api/1", {"https"});
  ASSERT_TRUE(call({.write = path("c")}));
  EXPECT_EQ(proxy.targets().size(), 1u);
}

// A proxy's address that libcurl cannot use is quoted whole in its error, password and all:
// the error shows the cause and the rest of the address, never the password, whichever variable
// names it and whatever it holds.
TEST_F(Transport, AProxysPasswordIsNeverShown) {
  ScopedEnv none("NO_PROXY", std::nullopt);
  ScopedEnv noneLower("no_proxy", std::nullopt);
  struct Case {
    const char* variable;
    std::string proxy;
    const char* shown;  // what the error still says
  } cases[] = {
      {"HTTPS_PROXY", "htp://alice:S3cretPW@127.0.0.1:9", "Unsupported proxy scheme for 'htp://"},
      {"https_proxy", "http://alice:S3cretPW@127.0 .0.1:9", "@127.0 .0.1:9"},
      {"HTTPS_PROXY", "http://alice:S3cretPW@[127.0.0.1:9", "@[127.0.0.1:9"},
      {"HTTPS_PROXY", "htp://alice:S3cret PW@127.0.0.1:9", "proxy"},
      {"HTTPS_PROXY", "htp://alice:S3cret%20PW@127.0.0.1:9", "proxy"},
      {"ALL_PROXY", "htp://alice:S3cretPW@127.0.0.1:9", "Unsupported proxy scheme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    ScopedEnv proxy(c.variable, c.proxy);
    rt_ = newRuntime(server_->host(), "/api/1", {"https"});
    auto res = call({.write = path("c")});
    ASSERT_FALSE(res);
    const std::string& text = res.error().text();
    EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
  }
}

TEST_F(Transport, NoDumpWithoutTheEnvironment) {
  ScopedEnv off("DEBUG", std::nullopt);
  ScopedEnv off2("SWAGGER_DEBUG", "");
  rt_ = newRuntime(server_->host(), "/api/1", {"https"});
  EXPECT_FALSE(rt_->debug());
  answer(openapi_test::json(200, "{}"));
  // The first call reads the certificates, which says so in a line of its own.
  ASSERT_TRUE(call({.write = path("c")}));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(call({.write = path("c")}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Transport, DebugDumpMasksSecrets) {
  ScopedEnv debug("SWAGGER_DEBUG", "1");
  rt_ = newRuntime(server_->host(), "/api/1", {"https"});
  ASSERT_TRUE(rt_->debug());
  Answer a = openapi_test::json(
      200, R"({"id":7,"access_key":"SECRET-ak","nested":{"token":"SECRET-tk"}})");
  a.headers.emplace_back("Set-Cookie", "SECRET-cookie");
  answer(a);
  ::testing::internal::CaptureStderr();
  auto res = call(
      {.method = "POST",
       .write =
           [](ClientRequest& r) {
             r.SetQueryParam("password", "SECRET-pw");
             r.SetQueryParam("name", "visible-name");
             r.SetBodyParam(std::make_shared<JSONBody>(
                 R"({"name":"n","secret_key":"SECRET-sk","list":[{"private_key":"SECRET-pk"}]})"));
             return writePath(r, "customer_id", "c");
           }},
      BearerToken("SECRET-bearer"));
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(err.find("SECRET"), std::string::npos) << err;
  for (const char* want :
       {"POST /api/1/customers/c?name=visible-name&password=********", "Authorization: ********",
        "\"secret_key\":\"********\"", "HTTP/1.1 200 OK", "\"id\":7"}) {
    EXPECT_NE(err.find(want), std::string::npos) << want << "\n" << err;
  }
}

TEST_F(Transport, ErrorTextsMaskSecretQueryValues) {
  auto res = call({.write = [](ClientRequest& r) {
    r.SetTimeout(std::chrono::nanoseconds(0));
    r.SetQueryParam("api_key", "SECRET");
    return writePath(r, "customer_id", "c");
  }});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().text().find("SECRET"), std::string::npos) << res.error().text();
}

// text then fill, size bytes in all, in gzip: a platform's compressed answer, built a piece at a
// time so that a test can send gigabytes' worth in a few hundred kilobytes. Ended by last:
// Z_FINISH for a whole stream, Z_SYNC_FLUSH for one that goes on.
std::string gzipOf(std::string_view text, char fill, size_t size, int last = Z_FINISH) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_RLE), Z_OK);
  std::string out, piece(size_t{1} << 20, fill);
  char buf[1 << 16];
  auto feed = [&](std::string_view in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  };
  feed(text, Z_NO_FLUSH);
  for (size_t left = size - text.size(); left > 0;) {
    size_t n = std::min(left, piece.size());
    left -= n;
    feed(std::string_view(piece).substr(0, n), left == 0 ? last : Z_NO_FLUSH);
  }
  deflateEnd(&z);
  return out;
}

// An answer holds at most the answer limit once inflated, compressed or not and whatever its
// status: past it the call ends with an error naming the operation and the limit, reading no
// further, and an undocumented status still tells its code. An answer of exactly the limit
// comes through whole. The runtime's limit is lowered to 1 MiB and a few bytes, off every
// boundary of the transport's reads, which a body reaches past a pause of the transfer (at the
// 1 MiB the transport holds for its reader) as it would reach 32 MiB, with a thirtieth of the
// bytes; a runtime left as it is holds answers to the real limit.
TEST_F(Transport, AnAnswerPastTheLimitEndsTheCall) {
  const size_t limit = (size_t{1} << 20) + 5;
  rt_->setMaxAnswer(limit);
  const std::string tooLarge = "test: the answer is larger than 1048581 bytes once inflated";
  struct Case {
    const char* name;
    int status;
    bool gzip;
    size_t size;       // once inflated
    std::string want;  // empty: success
  } cases[] = {
      {"200 as sent", 200, false, limit + 1, tooLarge},
      {"200 in gzip, 4 times the limit", 200, true, 4 * limit, tooLarge},
      {"500 as sent", 500, false, limit + 1, tooLarge + " (status 500)"},
      {"500 in gzip, 4 times the limit", 500, true, 4 * limit, tooLarge + " (status 500)"},
      {"200 as sent, at the limit", 200, false, limit, ""},
      {"200 in gzip, at the limit", 200, true, limit, ""},
  };
  Reader reader;
  for (const auto& c : cases) {
    Answer a;
    a.status = c.status;
    a.headers.emplace_back("Content-Type", "text/plain");
    if (c.gzip) {
      a.headers.emplace_back("Content-Encoding", "gzip");
      a.body = gzipOf("boom ", ' ', c.size);
      EXPECT_LT(a.body.size(), c.size / 100) << c.name;
    } else {
      a.body = "boom " + std::string(c.size - 5, ' ');
    }
    answer(a);
    auto res = call({.write = path("c"), .reader = &reader});
    ASSERT_TRUE(reader.kept) << c.name;
    EXPECT_EQ(reader.kept->maxBody, limit) << c.name;
    if (c.want.empty()) {
      ASSERT_TRUE(res) << c.name << ": " << res.error().text();
      auto* ok = dynamic_cast<OK*>(res->get());
      ASSERT_NE(ok, nullptr) << c.name;
      EXPECT_EQ(ok->payload.raw.size(), c.size) << c.name;
      continue;
    }
    ASSERT_FALSE(res) << c.name;
    EXPECT_EQ(res.error().text(), c.want) << c.name;
    EXPECT_EQ(isAPIErrorCode(res.error(), 500), c.status == 500) << c.name;
    if (const APIError* api = core::errorAs<APIError>(res.error())) {
      EXPECT_EQ(api->Body.size(), limit) << c.name;
      EXPECT_TRUE(api->Body.starts_with("boom ")) << c.name;
    }
  }
  answer(openapi_test::json(200, "{}"));
  EXPECT_TRUE(call({.write = path("c")}));

  rt_ = newRuntime(server_->host(), "/api/1", {"https"});
  EXPECT_EQ(rt_->maxAnswer(), kMaxAnswerBytes);
  ASSERT_TRUE(call({.write = path("c"), .reader = &reader}));
  EXPECT_EQ(reader.kept->maxBody, size_t{32} << 20);
  EXPECT_EQ(AnswerTooLarge(kMaxAnswerBytes).message(),
            "the answer is larger than 33554432 bytes (32 MiB) once inflated");
}

// A body that breaks off while its transfer waits for the reader to catch up fails with the
// transfer's own cause once the reader has what came before: here libcurl inflates a whole read
// ahead of the reader and meets a block of a type that does not exist.
TEST_F(Transport, ABodyThatBreaksOffAheadOfTheReaderSaysWhy) {
  const size_t size = size_t{4} << 20;
  Answer a;
  a.headers = {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}};
  a.body = gzipOf("boom ", ' ', size, Z_SYNC_FLUSH) + "\xff\xff";
  // A few kB, which come in one read: more than a MiB once inflated.
  ASSERT_LT(a.body.size(), 8000u);
  answer(a);
  size_t got = 0;
  Reader reader;
  reader.sink = [&](std::string_view chunk) -> Result<void> {
    got += chunk.size();
    return {};
  };
  auto res = call({.write = path("c"), .reader = &reader});
  ASSERT_FALSE(res);
  EXPECT_EQ(
      res.error().text(),
      fmt::format("test: Get \"https://{}/api/1/customers/c\": reading the body of the answer: "
                  "Error while processing content unencoding: invalid block type",
                  server_->host()));
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, size);
  answer(openapi_test::json(200, "{}"));
  EXPECT_TRUE(call({.write = path("c")}));
}

// A platform that quotes the token back, as JSON or as text, shows it nowhere: neither in the
// error's text nor in the debug dump, whether the token is a JWT or an opaque text; the API
// error's Body keeps what arrived for the caller.
TEST_F(Transport, AQuotedTokenIsNeverShown) {
  ScopedEnv debug("SWAGGER_DEBUG", "1");
  rt_ = newRuntime(server_->host(), "/api/1", {"https"});
  std::string dump;
  rt_->setDumpSink([&](std::string_view d) { dump += d; });
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyIn0.c2lnbmF0dXJl";
  const std::string opaque = "an-opaque-token-of-40-characters-0123456";
  struct Case {
    const char* name;
    std::string token, contentType, body;
  } cases[] = {
      {"JSON message", jwt, "application/json",
       R"({"message":"token )" + jwt + R"( is not valid"})"},
      {"text", jwt, "text/plain", "Bearer " + jwt},
      {"another JWT", jwt, "text/plain",
       "expired: eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJvbGQifQ.b2xkLXNpZw, renew it"},
      {"opaque token", opaque, "application/json", R"({"detail":"unknown key )" + opaque + R"("})"},
  };
  for (const auto& c : cases) {
    dump.clear();
    Answer a;
    a.status = 401;
    a.headers.emplace_back("Content-Type", c.contentType);
    a.body = c.body;
    answer(a);
    auto res = call({.write = path("c")}, BearerToken(c.token));
    ASSERT_FALSE(res) << c.name;
    const std::string& text = res.error().text();
    EXPECT_TRUE(text.starts_with("unexpected response: 401 ")) << text;
    EXPECT_NE(text.find("********"), std::string::npos) << c.name << ": " << text;
    for (std::string_view shown : {std::string_view(text), std::string_view(dump)}) {
      EXPECT_EQ(shown.find(c.token), std::string::npos) << c.name << ": " << shown;
      EXPECT_EQ(shown.find("eyJzdWIi"), std::string::npos) << c.name << ": " << shown;
    }
    ASSERT_NE(core::errorAs<APIError>(res.error()), nullptr);
    EXPECT_EQ(core::errorAs<APIError>(res.error())->Body, c.body) << c.name;
  }
}

// The debug dump of an answer far larger than a log record holds is cut, saying how much it
// left out, and still shows no token.
TEST_F(Transport, TheDumpOfAHugeAnswerIsCut) {
  ScopedEnv debug("SWAGGER_DEBUG", "1");
  rt_ = newRuntime(server_->host(), "/api/1", {"https"});
  std::vector<std::string> dumps;
  rt_->setDumpSink([&](std::string_view d) { dumps.emplace_back(d); });
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyIn0.c2lnbmF0dXJl";
  answer(
      openapi_test::json(500, R"({"message":")" + jwt + " " + std::string(1 << 20, 'x') + R"("})"));
  auto res = call({.write = path("c")}, BearerToken(jwt));
  ASSERT_FALSE(res);
  ASSERT_EQ(dumps.size(), 2u);
  for (const auto& d : dumps) EXPECT_LE(d.size(), core::kLogTextBound + 64);
  EXPECT_TRUE(dumps[1].ends_with(" more bytes left out]")) << dumps[1].substr(0, 200);
  EXPECT_EQ(dumps[1].find(jwt), std::string::npos);
}

// libcurl is a build of its own with only what the transport uses: each of these missing breaks
// a call at run time, and the local tests would not notice most (they reach the server
// directly, with a CA file given).
TEST(Libcurl, HoldsWhatTheTransportUses) {
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(v, nullptr);
  struct {
    int bit;
    const char* what;
  } features[] = {
      {CURL_VERSION_SSL, "TLS"},
      {CURL_VERSION_LIBZ, "gzip answers (Accept-Encoding: gzip is always sent)"},
      {CURL_VERSION_IPV6, "IPv6"},
      {CURL_VERSION_HTTPS_PROXY, "HTTPS proxies"},
      // The blocking resolver cannot be bounded without signals, which the transport turns off.
      {CURL_VERSION_ASYNCHDNS, "a resolver that timeouts and cancellation end"},
      {CURL_VERSION_THREADSAFE, "a thread-safe global init"},
  };
  for (const auto& f : features) EXPECT_TRUE(v->features & f.bit) << "libcurl lacks " << f.what;
  std::vector<std::string_view> protocols;
  for (const char* const* p = v->protocols; p != nullptr && *p != nullptr; ++p)
    protocols.push_back(*p);
  for (std::string_view p : {"http", "https"}) {
    EXPECT_NE(std::find(protocols.begin(), protocols.end(), p), protocols.end()) << p;
  }
  // The transport hands OpenSSL objects to libcurl's TLS contexts.
  ASSERT_NE(v->ssl_version, nullptr);
  EXPECT_TRUE(std::string_view(v->ssl_version).starts_with("OpenSSL/")) << v->ssl_version;
#ifndef _WIN32
  // Without SSL_CERT_FILE and SSL_CERT_DIR the platform is verified against Debian's trust
  // store, where Debian's own libcurl looks.
  CURL* e = curl_easy_init();
  ASSERT_NE(e, nullptr);
  char* file = nullptr;
  char* dir = nullptr;
  EXPECT_EQ(curl_easy_getinfo(e, CURLINFO_CAINFO, &file), CURLE_OK);
  EXPECT_EQ(curl_easy_getinfo(e, CURLINFO_CAPATH, &dir), CURLE_OK);
  EXPECT_STREQ(file, "/etc/ssl/certs/ca-certificates.crt");
  EXPECT_STREQ(dir, "/etc/ssl/certs");
  curl_easy_cleanup(e);
#endif
}

}  // namespace
}  // namespace sdk::openapi
