// POST /oidc/token: an authorization code and its PKCE verifier for the provider's ID token.
// Public client (no secret): the code's binding to the client, the redirect address and the
// challenge is what makes it safe.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "server/auth/form.h"
#include "server/auth/oidc_provider.h"
#include "server/auth/pkce.h"
#include "server/auth/session_token.h"
#include "server/core/secret.h"

namespace lapdash::server::auth {

namespace {

void TokenAnswer(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_header("Pragma", "no-cache");
  response.set_content(body.dump(), "application/json");
}

void TokenError(httplib::Response& response, std::string_view error, std::string_view description) {
  TokenAnswer(response, error == "invalid_client" ? 401 : 400,
              {{"error", error}, {"error_description", description}});
}

}  // namespace

void OidcProvider::Token(const httplib::Request& request, httplib::Response& response) {
  FormFields form;
  std::string why;
  if (!IsFormContent(request)) {
    TokenError(response, "invalid_request", "the body must be form-encoded");
    return;
  }
  if (!ParseForm(request.body, form, why)) {
    TokenError(response, "invalid_request", why);
    return;
  }
  if (FieldOr(form, "grant_type") != "authorization_code") {
    TokenError(response, "unsupported_grant_type", "grant_type must be authorization_code");
    return;
  }
  for (const char* name : {"code", "redirect_uri", "client_id", "code_verifier"}) {
    if (FieldOr(form, name).empty()) {
      TokenError(response, "invalid_request", std::string(name) + " is missing");
      return;
    }
  }
  if (FieldOr(form, "client_id") != clientId_) {
    TokenError(response, "invalid_client", "unknown client");
    return;
  }
  const std::int64_t now = UnixNow();
  // The code is spent by this attempt whatever follows, so a verifier cannot be guessed at.
  const auto grant = pending_->RedeemCode(FieldOr(form, "code"), now);
  if (!grant) {
    TokenError(response, "invalid_grant", "the code is unknown, expired or already used");
    return;
  }
  if (!ConstantTimeEquals(grant->request.clientId, FieldOr(form, "client_id")) ||
      !ConstantTimeEquals(grant->request.redirectUri, FieldOr(form, "redirect_uri"))) {
    TokenError(response, "invalid_grant", "the code was issued to another client or address");
    return;
  }
  if (!VerifierMatches(FieldOr(form, "code_verifier"), grant->request.codeChallenge)) {
    TokenError(response, "invalid_grant", "the code_verifier does not match the code_challenge");
    return;
  }
  const auto account = accounts_->Find(grant->accountId);
  if (!account) {
    TokenError(response, "invalid_grant", "the account is gone");
    return;
  }
  const nlohmann::json claims = {{"iss", issuer_},
                                 {"aud", clientId_},
                                 {"sub", account->id},
                                 {"email", account->email},
                                 {"email_verified", true},
                                 {"name", account->name},
                                 {"nonce", grant->request.nonce},
                                 {"iat", now},
                                 {"exp", now + kProviderIdTokenSeconds}};
  const std::string idToken = keys_->At(now).Sign(claims);
  if (idToken.empty()) {
    TokenAnswer(response, 500, {{"error", "server_error"}});
    return;
  }
  TokenAnswer(response, 200,
              {{"id_token", idToken},
               {"token_type", "Bearer"},
               {"expires_in", kProviderIdTokenSeconds},
               {"scope", "openid email profile"}});
}

}  // namespace lapdash::server::auth
