#include "platform/web/web_request.h"

namespace lapdash {

// Written by the client's done on the main thread, read by the poller there.
struct WebRequest::State {
  bool done = false;
  HttpResponse response;
};

std::unique_ptr<WebRequest> WebRequest::Get(HttpClient& client, const std::string& url,
                                            double timeoutSeconds) {
  std::unique_ptr<WebRequest> request(new WebRequest());
  request->client_ = &client;
  request->state_ = std::make_shared<State>();
  HttpRequest get;
  get.url = url;
  get.timeoutSeconds = timeoutSeconds;
  // The state, not the request, is what the answer writes: a request released before its
  // answer leaves the answer nothing but this to fill.
  request->id_ = client.Send(get, [state = request->state_](const HttpResponse& response) {
    state->response = response;
    state->done = true;
  });
  return request;
}

WebRequest::~WebRequest() {
  if (!state_->done) client_->Abort(id_);
}

bool WebRequest::IsDone() const {
  return state_->done;
}

bool WebRequest::IsNetworkError() const {
  return state_->done && state_->response.status == 0;
}

int WebRequest::ResponseCode() const {
  return state_->response.status;
}

const std::string& WebRequest::Text() const {
  return state_->response.body;
}

const std::string& WebRequest::Error() const {
  return state_->response.error;
}

}  // namespace lapdash
