#pragma once
// A GET outside the API description (the token refresh): an address given in parts, sent with
// the transport's trust, proxies, bounds and error texts, as an operation's call is.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/result.h"
#include "sdk/openapi/runtime.h"

namespace sdk::openapi {

struct PlainRequest {
  std::string scheme;                                        // "https" or "http"
  std::string host;                                          // host[:port]
  std::string path;                                          // escaped, as sent
  std::string query;                                         // encoded, without "?"
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given
  size_t maxAnswer = kMaxAnswerBytes;                        // ClientResponse::maxBody
  // The address error texts give, masked; empty: scheme, host and path. A configured address
  // whose password holds "/" parses with a part of that password as its host and path.
  std::string shownURL;
  // Texts of the address (its user information) masked wherever an error text quotes them.
  std::vector<std::string> secrets;
};

// read runs as soon as the answer's head is in and may pull its body, which is closed when read
// returns. The result is read's, or the transport's error when no answer came.
using PlainReader = std::function<Result<void>(const ClientResponse&)>;
Result<void> plainGet(std::shared_ptr<HttpClient> client, const Context& ctx,
                      const PlainRequest& req, const PlainReader& read);

// Frees what the TLS library keeps for the calling thread (its random generators). It would go
// with the thread's exit, after anyone told of the thread's end has moved on: a background task
// that made calls runs this last, so that a process ending right after it holds nothing of it.
void releaseThreadState();

}  // namespace sdk::openapi
