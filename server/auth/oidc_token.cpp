// POST /oidc/token: an authorization code and its PKCE verifier, or a refresh token of an
// earlier code exchange, for the provider's ID token and the next refresh token. Public client
// (no secret): the code's binding to the client, the redirect address and the challenge is
// what makes the code safe; a refresh token is single-use and bound to the client.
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
  const std::string grantType = FieldOr(form, "grant_type");
  if (grantType == "authorization_code") {
    CodeExchange(form, response);
  } else if (grantType == "refresh_token") {
    RefreshExchange(form, response);
  } else {
    TokenError(response, "unsupported_grant_type",
               "grant_type must be authorization_code or refresh_token");
  }
}

void OidcProvider::CodeExchange(const FormFields& form, httplib::Response& response) {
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
  // Every code exchange of this server's client (a native app) gets a refresh token too.
  const auto refreshToken = grants_->Issue(
      {account->id, grant->request.clientId, grant->request.nonce, grant->request.scope}, now);
  if (!refreshToken) {
    TokenAnswer(response, 500, {{"error", "server_error"}});
    return;
  }
  IdTokenAnswer(*account, grant->request.nonce, grant->request.scope, *refreshToken, response);
}

void OidcProvider::RefreshExchange(const FormFields& form, httplib::Response& response) {
  for (const char* name : {"refresh_token", "client_id"}) {
    if (FieldOr(form, name).empty()) {
      TokenError(response, "invalid_request", std::string(name) + " is missing");
      return;
    }
  }
  if (FieldOr(form, "client_id") != clientId_) {
    TokenError(response, "invalid_client", "unknown client");
    return;
  }
  ProviderGrant grant;
  std::string next;
  switch (grants_->Redeem(FieldOr(form, "refresh_token"), clientId_, UnixNow(), grant, next)) {
    case GrantProblem::None:
      break;
    case GrantProblem::Invalid:
      TokenError(response, "invalid_grant", "the refresh token is unknown or revoked");
      return;
    case GrantProblem::Expired:
      TokenError(response, "invalid_grant", "the refresh token has expired");
      return;
    case GrantProblem::StorageError:
      TokenAnswer(response, 500, {{"error", "server_error"}});
      return;
  }
  const auto account = accounts_->Find(grant.accountId);
  if (!account) {
    TokenError(response, "invalid_grant", "the account is gone");
    return;
  }
  IdTokenAnswer(*account, grant.nonce, grant.scope, next, response);
}

void OidcProvider::IdTokenAnswer(const Account& account, const std::string& nonce,
                                 const std::string& scope, const std::string& refreshToken,
                                 httplib::Response& response) {
  const std::int64_t now = UnixNow();
  // jti makes every token unique: a refresh within the same second as the code exchange would
  // otherwise sign the very same claims, and the authentication service takes a token once.
  const nlohmann::json claims = {{"iss", issuer_},
                                 {"jti", RandomToken(16)},
                                 {"aud", clientId_},
                                 {"sub", account.id},
                                 {"email", account.email},
                                 {"email_verified", true},
                                 {"name", account.name},
                                 {"nonce", nonce},
                                 {"iat", now},
                                 {"exp", now + kProviderIdTokenSeconds}};
  const std::string idToken = keys_->At(now).Sign(claims);
  if (idToken.empty()) {
    TokenAnswer(response, 500, {{"error", "server_error"}});
    return;
  }
  TokenAnswer(response, 200,
              {{"id_token", idToken},
               {"refresh_token", refreshToken},
               {"token_type", "Bearer"},
               {"expires_in", kProviderIdTokenSeconds},
               {"scope", scope}});
}

}  // namespace lapdash::server::auth
