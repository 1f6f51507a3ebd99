// HTTP as the game sees it: one request out, one answer back. The real client is
// CurlHttpClient (platform/net); headless runs and tests use the null one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lapdash {

// One request.
struct HttpRequest {
  std::string method = "GET";                                // GET, POST, ...
  std::string url;                                           // absolute, http:// or https://
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::string body;                                          // sent as is
  double timeoutSeconds = 30;  // the whole request, connecting included; above 0
};

// The answer to one request. A request that got no answer at all (no network, refused, timed
// out) has status 0 and says why in error.
struct HttpResponse {
  int status = 0;     // the HTTP status code, 0 when no answer came
  std::string body;   // the answer's body
  std::string error;  // why no answer came; empty when one did

  // Whether an answer came with a 2xx status.
  bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

// Names one request sent, for HttpClient::Abort; 0 names none (a request answered at once).
using HttpRequestId = std::uint64_t;

// Sends requests. Main thread only.
class HttpClient {
 public:
  using Done = std::function<void(const HttpResponse&)>;
  // A client destroyed with requests still running cancels them; their done is never called.
  virtual ~HttpClient() = default;
  // Sends request; done is called exactly once on the main thread, possibly before Send
  // returns (a real client calls it in a later frame), unless the request is aborted first.
  // The component that sent may be gone by then: hold it by Ref.
  virtual HttpRequestId Send(const HttpRequest& request, Done done) = 0;
  // Ends a request early: its transfer stops and its done is never called (also when its
  // answer came and waits for its frame). No effect on a request already answered, or id 0.
  virtual void Abort(HttpRequestId id) = 0;
};

// url as log lines and error lines may show it: without its query and fragment (they may carry
// a token) and without user credentials.
std::string UrlForLog(const std::string& url);

// The client of runs without a network: every request fails at once as a network failure.
class NullHttpClient : public HttpClient {
 public:
  HttpRequestId Send(const HttpRequest& request, Done done) override;
  void Abort(HttpRequestId) override {}
};

}  // namespace lapdash
