#include "platform/services/services.h"

namespace lapdash {

void NullHttpClient::Send(const HttpRequest& request, Done done) {
  HttpResponse response;
  response.error = "no network in this run (" + request.method + " " + request.url + ")";
  done(response);
}

void NullSignIn::Begin(Done done) {
  done(std::nullopt, "sign-in is not available in this run");
}

void NullAdNetwork::Show(AdKind, Done done) {
  done(AdOutcome::NotFilled);
}

Services Services::Null() {
  static NullHttpClient http;
  static NullGameBackend backend;
  static NullSignIn signIn;
  static NullAdNetwork ads;
  return Services{&http, &backend, &signIn, &ads};
}

}  // namespace lapdash
