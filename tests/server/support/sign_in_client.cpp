/*
 * Plays the client side of a sign-in, one HTTP request per step, each on a fresh client. SignIn
 * chains the steps: the request's parameters lead to a code, the code and its verifier to the
 * provider's id token, and that token with the same nonce to the server's session. Each step turns
 * its HTTP result into a StepAnswer, and a step that fails ends the chain with a text naming the
 * request. The request object must stay the same throughout, since its redirect address, client
 * id, verifier and nonce are needed again after the code arrives.
 */
#include "server/support/sign_in_client.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "server/auth/form.h"
#include "server/auth/pkce.h"
#include "server/core/secret.h"

namespace lapdash::testing {

namespace {

using server::auth::FormText;

// A request without an answer leaves the status at 0, which callers tell apart from any HTTP
// status.
StepAnswer ToStep(const httplib::Result& result) {
  StepAnswer answer;
  if (!result) return answer;
  answer.status = result->status;
  answer.body = result->body;
  answer.location = result->get_header_value("Location");
  return answer;
}

// The body is cut to 300 characters so a whole HTML page does not flood the test's message.
std::string Describe(const std::string& step, const StepAnswer& answer) {
  if (answer.status == 0) return step + ": no answer";
  return step + ": HTTP " + std::to_string(answer.status) + " " + answer.body.substr(0, 300);
}

// A missing field and one that is not a string both give an empty text, so callers need a single
// check and no exception arises from the type.
std::string Text(const nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

AuthorizeRequest MakeAuthorizeRequest() {
  AuthorizeRequest request;
  // The game listens on an ephemeral loopback port for the redirect; this one is never opened.
  request.redirectUri = "http://127.0.0.1:53682/callback";
  request.state = server::RandomToken(16);
  request.nonce = server::RandomToken(16);
  request.codeVerifier = server::RandomToken(32);  // 43 characters
  // Only the challenge goes into the authorize address; the verifier is held back until PostToken,
  // where it proves that both requests come from the same client.
  request.codeChallenge = server::auth::S256Challenge(request.codeVerifier);
  return request;
}

// Each field is encoded on its own by FormText, and the separators are added here.
std::string AuthorizePath(const AuthorizeRequest& request) {
  std::string query;
  const std::pair<const char*, const std::string*> fields[] = {
      {"response_type", &request.responseType},
      {"client_id", &request.clientId},
      {"redirect_uri", &request.redirectUri},
      {"scope", &request.scope},
      {"state", &request.state},
      {"nonce", &request.nonce},
      {"code_challenge", &request.codeChallenge},
      {"code_challenge_method", &request.codeChallengeMethod}};
  for (const auto& [name, value] : fields) {
    // Lets a test drop a parameter by clearing its field; the test after it keeps a skipped first
    // field from leaving a leading '&'.
    if (value->empty()) continue;
    if (!query.empty()) query += '&';
    query += FormText({{name, *value}});
  }
  return "/oidc/authorize?" + query;
}

StepAnswer GetAuthorize(const std::string& host, int port, const AuthorizeRequest& request) {
  httplib::Client client(host, port);
  return ToStep(client.Get(AuthorizePath(request)));
}

// Finds the hidden field by its exact attribute text, so the page must write name before value,
// with one space and double quotes. From name="request" value="abc" it returns abc.
std::string RequestIdOf(const std::string& page) {
  const std::string marker = "name=\"request\" value=\"";
  const auto start = page.find(marker);
  if (start == std::string::npos) return {};
  const auto end = page.find('"', start + marker.size());
  if (end == std::string::npos) return {};
  return page.substr(start + marker.size(), end - start - marker.size());
}

StepAnswer PostAuthorize(const std::string& host, int port, const std::string& form) {
  httplib::Client client(host, port);
  return ToStep(client.Post("/oidc/authorize", form, "application/x-www-form-urlencoded"));
}

// A query that cannot be parsed gives the same empty result as an absent parameter.
std::string QueryParameter(const std::string& url, const std::string& name) {
  const auto question = url.find('?');
  if (question == std::string::npos) return {};
  server::auth::FormFields fields;
  std::string error;
  if (!server::auth::ParseForm(std::string_view(url).substr(question + 1), fields, error)) {
    return {};
  }
  return server::auth::FieldOr(fields, name);
}

std::string ObtainCode(const std::string& host, int port, const AuthorizeRequest& request,
                       const std::string& name, const std::string& email, std::string& error) {
  const StepAnswer page = GetAuthorize(host, port, request);
  if (page.status != 200) {
    error = Describe("GET /oidc/authorize", page);
    return {};
  }
  const std::string requestId = RequestIdOf(page.body);
  if (requestId.empty()) {
    error = "GET /oidc/authorize: the page holds no request id";
    return {};
  }
  // The request id ties this form to the authorize request the server has just answered with the
  // page; "new" asks for an account with the given name and e-mail.
  const StepAnswer form = PostAuthorize(host, port,
                                        FormText({{"request", requestId},
                                                  {"account", "new"},
                                                  {"name", name},
                                                  {"email", email},
                                                  {"consent", "allow"}}));
  // The client does not follow redirects unless told to, so the 302 and its Location header arrive
  // here, and nothing needs to listen on the redirect address.
  if (form.status != 302) {
    error = Describe("POST /oidc/authorize", form);
    return {};
  }
  // An rfind from position 0 is a prefix test. Including the '?' rejects a longer path such as
  // /callback2.
  if (form.location.rfind(request.redirectUri + "?", 0) != 0) {
    error = "POST /oidc/authorize: redirected elsewhere than the redirect address";
    return {};
  }
  // Compared before the code is read, so a redirect belonging to another request yields no code.
  if (QueryParameter(form.location, "state") != request.state) {
    error = "POST /oidc/authorize: the redirect carries another state";
    return {};
  }
  const std::string code = QueryParameter(form.location, "code");
  if (code.empty()) {
    // The redirect can bring an error parameter in place of a code; it goes into the message.
    error = "POST /oidc/authorize: the redirect carries no code (" +
            QueryParameter(form.location, "error") + ")";
  }
  return code;
}

StepAnswer PostToken(const std::string& host, int port, const std::string& code,
                     const std::string& redirectUri, const std::string& clientId,
                     const std::string& codeVerifier) {
  httplib::Client client(host, port);
  return ToStep(client.Post("/oidc/token",
                            FormText({{"grant_type", "authorization_code"},
                                      {"code", code},
                                      {"redirect_uri", redirectUri},
                                      {"client_id", clientId},
                                      {"code_verifier", codeVerifier}}),
                            "application/x-www-form-urlencoded"));
}

StepAnswer PostJson(const std::string& host, int port, const std::string& path,
                    const std::string& json) {
  httplib::Client client(host, port);
  return ToStep(client.Post(path, json, "application/json"));
}

SignInResult SignInWithIdp(const std::string& host, int port, const std::string& idToken,
                           const std::string& nonce) {
  SignInResult result;
  const StepAnswer answer = PostJson(host, port, "/auth/v1/signInWithIdp",
                                     nlohmann::json{{"idToken", idToken}, {"nonce", nonce}}.dump());
  // With exceptions turned off, a body that is not JSON, or the empty body of a lost answer,
  // becomes a discarded value, for which is_object() is false.
  const auto body = nlohmann::json::parse(answer.body, nullptr, false);
  if (answer.status != 200 || !body.is_object()) {
    result.error = Describe("POST /auth/v1/signInWithIdp", answer);
    return result;
  }
  result.uid = Text(body, "localId");
  result.idToken = Text(body, "idToken");
  result.refreshToken = Text(body, "refreshToken");
  result.displayName = Text(body, "displayName");
  result.email = Text(body, "email");
  // The name and e-mail may be empty without failing the sign-in; the user id and both tokens may
  // not.
  result.ok = !result.uid.empty() && !result.idToken.empty() && !result.refreshToken.empty();
  if (!result.ok) result.error = "POST /auth/v1/signInWithIdp: the answer lacks a user or token";
  return result;
}

SignInResult SignIn(const std::string& host, int port, const std::string& name,
                    const std::string& email) {
  SignInResult result;
  const AuthorizeRequest request = MakeAuthorizeRequest();
  // ObtainCode writes its reason straight into result.error, so the early return already carries
  // it.
  const std::string code = ObtainCode(host, port, request, name, email, result.error);
  if (code.empty()) return result;
  const StepAnswer token =
      PostToken(host, port, code, request.redirectUri, request.clientId, request.codeVerifier);
  const auto body = nlohmann::json::parse(token.body, nullptr, false);
  const std::string idToken = body.is_object() ? Text(body, "id_token") : std::string();
  if (token.status != 200 || idToken.empty()) {
    result.error = Describe("POST /oidc/token", token);
    return result;
  }
  // The nonce sent here is the one from the authorize request, so the server can compare it with
  // the one bound to the id token.
  return SignInWithIdp(host, port, idToken, request.nonce);
}

}  // namespace lapdash::testing
