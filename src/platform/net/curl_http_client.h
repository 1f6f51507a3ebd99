// The game's HTTP clients on libcurl: requests run together on one worker thread per client.
// CurlHttpClient hands its answers to the main thread through the engine's main-thread queue;
// CurlTaskHttpClient ends a task with each answer on its worker thread (for the cloud clients,
// whose continuations decode there and hand over).
#pragma once

#include <cstddef>
#include <memory>

#include "platform/services/http_client.h"
#include "platform/tasks/task.h"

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

  HttpRequestId Send(const HttpRequest& request, Done done) override;
  void Abort(HttpRequestId id) override;

  // How many requests were sent and are not answered yet (answers waiting in the queue are
  // answered).
  std::size_t RunningCount() const;

  struct Worker;

 private:
  struct Live;
  std::shared_ptr<MainThreadQueue> queue_;
  std::unique_ptr<Worker> worker_;
  std::shared_ptr<Live> live_;
};

// One request sent through CurlTaskHttpClient: its answer to come, and the id to abort it by.
struct HttpCall {
  // Succeeds with the answer, also an HTTP error status or a request that got no answer
  // (status 0, error set); canceled only when aborted or when the client closes first.
  Task<HttpResponse> answer;
  HttpRequestId id = 0;
};

// The same transfers as CurlHttpClient, answered on the worker thread: each answer ends its task
// there, so continuations run on the worker (they must be quick and touch no scene object).
// Start and Abort may be called from any thread, a continuation included. The destructor cancels
// what still runs (those tasks end canceled); it must not run inside a continuation.
class CurlTaskHttpClient {
 public:
  explicit CurlTaskHttpClient(HttpClientLimits limits = {});
  ~CurlTaskHttpClient();
  CurlTaskHttpClient(const CurlTaskHttpClient&) = delete;
  CurlTaskHttpClient& operator=(const CurlTaskHttpClient&) = delete;

  // Sends request; a request refused before sending (a bad address, method or header) is an
  // answer with status 0 at once.
  HttpCall Start(const HttpRequest& request);
  // Ends a request early: the transfer stops and its task ends canceled (no effect once
  // answered).
  void Abort(HttpRequestId id);
  // How many requests are not answered yet.
  std::size_t RunningCount() const;

 private:
  std::unique_ptr<CurlHttpClient::Worker> worker_;
};

// Sends one request and waits for its answer on the calling thread (start-up checks, before
// any frame runs); the same limits and errors as CurlHttpClient.
HttpResponse SendAndWait(const HttpRequest& request, HttpClientLimits limits = {});

}  // namespace lapdash
