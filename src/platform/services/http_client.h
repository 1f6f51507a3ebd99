// HTTP as the game sees it: one request out, one answer back. A real client (and the embedded
// backend it talks to) comes with the online features; headless runs and tests use the null one.
#pragma once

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

// Sends requests.
class HttpClient {
 public:
  using Done = std::function<void(const HttpResponse&)>;
  virtual ~HttpClient() = default;
  // Sends request; done is called exactly once on the main thread, possibly before Send
  // returns.
  virtual void Send(const HttpRequest& request, Done done) = 0;
};

// The client of runs without a network: every request fails at once as a network failure.
class NullHttpClient : public HttpClient {
 public:
  void Send(const HttpRequest& request, Done done) override;
};

}  // namespace lapdash
