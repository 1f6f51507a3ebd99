// The game's HTTP client on libcurl: requests run together on one worker thread, answers come
// back to the main thread through the engine's main-thread queue.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/services/http_client.h"

namespace lapdash {

class MainThreadQueue;

// The limits every request of a client gets.
struct HttpClientLimits {
  double connectTimeoutSeconds = 5;            // to reach the server (name look-up included)
  std::size_t maxBodyBytes = 8 * 1024 * 1024;  // a longer answer is a failure (status 0)
};

// Sends requests over http:// and https:// (certificates checked against the system's
// authorities). Each request runs until it is answered, fails, or its timeoutSeconds pass; a
// slow one holds up no other. Redirects are answers, not followed. Nothing is logged: neither a
// URL's query nor a header ever reaches a log.
//
// done runs in the engine's RunMainThreadCalls phase (never on the worker), exactly once,
// unless the client is destroyed first: the destructor cancels the requests still running and
// drops the answers not yet delivered, so done is then never called. Send and the destructor
// run on the main thread.
class CurlHttpClient : public HttpClient {
 public:
  // A client posting its answers to mainThread (Engine::MainThreadShared(); not null).
  explicit CurlHttpClient(std::shared_ptr<MainThreadQueue> mainThread,
                          HttpClientLimits limits = {});
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  void Send(const HttpRequest& request, Done done) override;

  // How many requests were sent and are not answered yet (answers waiting in the queue are
  // answered).
  std::size_t RunningCount() const;

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

// Sends one request and waits for its answer on the calling thread (start-up checks, before
// any frame runs); the same limits and errors as CurlHttpClient.
HttpResponse SendAndWait(const HttpRequest& request, HttpClientLimits limits = {});

}  // namespace lapdash
