// Signing in to a lapdash-server over HTTP as the game does: a PKCE verifier and challenge, a
// state and a nonce; GET /oidc/authorize, the page's form sent with a new account (name and
// e-mail) and consent, the code read from the redirect (never followed), POST /oidc/token, then
// POST /auth/v1/signInWithIdp. The steps are also there one by one for tests that break one.
#pragma once

#include <string>

namespace lapdash::testing {

// What a whole sign-in gives (ok), or which step failed and why (error).
struct SignInResult {
  bool ok = false;
  std::string error;
  std::string uid;
  std::string idToken;  // the server's session token
  std::string refreshToken;
  std::string displayName;
  std::string email;
};

// The whole flow against the server at host:port for a new (or, by its e-mail, the same)
// account of the built-in provider.
SignInResult SignIn(const std::string& host, int port, const std::string& name,
                    const std::string& email);

// One authorization request's parameters; MakeAuthorizeRequest fills them all in as the game
// does (random verifier, state and nonce; a loopback redirect address that nobody listens on).
struct AuthorizeRequest {
  std::string clientId = "lapdash-game";
  std::string redirectUri;
  std::string responseType = "code";
  std::string scope = "openid email profile";
  std::string state;
  std::string nonce;
  std::string codeVerifier;
  std::string codeChallenge;
  std::string codeChallengeMethod = "S256";
};
AuthorizeRequest MakeAuthorizeRequest();
// "/oidc/authorize?..." for the request (empty fields are left out).
std::string AuthorizePath(const AuthorizeRequest& request);

// A step's HTTP answer: status, body, and the Location header of a redirect.
struct StepAnswer {
  int status = 0;  // 0: no answer at all
  std::string body;
  std::string location;
};

StepAnswer GetAuthorize(const std::string& host, int port, const AuthorizeRequest& request);
// The pending request id in the page's hidden field; empty when there is none.
std::string RequestIdOf(const std::string& page);
// POST /oidc/authorize with the form body (already encoded).
StepAnswer PostAuthorize(const std::string& host, int port, const std::string& form);
// The value of parameter in a URL's query (decoded); empty when absent.
std::string QueryParameter(const std::string& url, const std::string& name);
// Authorize through the page with a new account and consent: the code, or empty with error set.
std::string ObtainCode(const std::string& host, int port, const AuthorizeRequest& request,
                       const std::string& name, const std::string& email, std::string& error);
// POST /oidc/token with grant_type=authorization_code and the given fields.
StepAnswer PostToken(const std::string& host, int port, const std::string& code,
                     const std::string& redirectUri, const std::string& clientId,
                     const std::string& codeVerifier);
// POST of a JSON body to path (the /auth/v1 routes).
StepAnswer PostJson(const std::string& host, int port, const std::string& path,
                    const std::string& json);
// POST /auth/v1/signInWithIdp and its answer read into a result.
SignInResult SignInWithIdp(const std::string& host, int port, const std::string& idToken,
                           const std::string& nonce);

}  // namespace lapdash::testing
