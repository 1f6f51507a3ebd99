// A GET of an address with a text answer, made for main-thread routines that poll it once per
// frame (`while (!request->IsDone()) co_await WaitFrame{};`). It rides on the engine's HTTP
// client (Services::http: libcurl on its worker thread, the answer handed to the main thread
// before the frame's routines run). Releasing the request (destroying it, as a routine that
// owns it does when it is stopped) aborts the transfer, and an answer still on its way is
// dropped.
#pragma once

#include <memory>
#include <string>

#include "platform/services/http_client.h"

namespace lapdash {

class WebRequest {
 public:
  // Starts a GET of url that gives up after timeoutSeconds (connecting included). client must
  // outlive the request. Main thread only, as every call below.
  static std::unique_ptr<WebRequest> Get(HttpClient& client, const std::string& url,
                                         double timeoutSeconds);
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Whether the request has ended: answered, or failed at the network level.
  bool IsDone() const;
  // Ended without any HTTP answer: no connection, the name not resolved, the connection lost,
  // the time-out passed, or the address refused before sending.
  bool IsNetworkError() const;
  // The HTTP status of the answer (any status is an answer, 404 and 500 too); 0 before the end
  // and after a network error.
  int ResponseCode() const;
  // The answer's body as text; empty before the end and after a network error.
  const std::string& Text() const;
  // Why no answer came, one line (the address without its query); empty otherwise.
  const std::string& Error() const;

 private:
  struct State;
  WebRequest() = default;

  HttpClient* client_ = nullptr;
  HttpRequestId id_ = 0;
  std::shared_ptr<State> state_;
};

}  // namespace lapdash
