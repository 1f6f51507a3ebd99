// GET and POST /oidc/authorize: the request is checked in full before the page is shown; the
// page's form then refers to it only by its pending id.
#include <httplib.h>

#include "server/auth/account_fields.h"
#include "server/auth/authorize_page.h"
#include "server/auth/form.h"
#include "server/auth/oidc_provider.h"
#include "server/auth/pkce.h"
#include "server/auth/redirect_uri.h"
#include "server/auth/session_token.h"
#include "server/core/secret.h"

namespace lapdash::server::auth {

namespace {

constexpr std::size_t kShownAccounts = 50;
constexpr std::size_t kMaxStateOrNonce = 512;

// OAuth's state and nonce: 1 to 512 printable ASCII characters.
bool IsOpaqueValue(std::string_view value) {
  if (value.empty() || value.size() > kMaxStateOrNonce) return false;
  for (const char c : value) {
    // A byte of 0x80 or more is refused whether char is signed or not: it is either negative, and
    // so below 0x20, or above 0x7E. A space passes.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// appOrigin: the app's redirect origin ("http://127.0.0.1:PORT"), which the sign-in page's form
// is redirected to and its close report is sent to; scriptNonce: the page's one script.
void HtmlAnswer(httplib::Response& response, int status, std::string html,
                const std::string& appOrigin = {}, const std::string& scriptNonce = {}) {
  response.status = status;
  // The page is never framed by another site, nor kept in a cache; it runs no script but its
  // own, and talks to no one but this server and the app.
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Frame-Options", "DENY");
  std::string policy = "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'";
  // Error pages pass no origin. Their policy then allows neither scripts nor connections, as
  // default-src 'none' covers both.
  if (appOrigin.empty()) {
    policy += "; form-action 'self'";
  } else {
    // Browsers may apply form-action to the redirect that answers a form post as well. Without the
    // app's origin here, the final step back to the app could be blocked.
    policy += "; form-action 'self' " + appOrigin + "; connect-src " + appOrigin;
    if (!scriptNonce.empty()) policy += "; script-src 'nonce-" + scriptNonce + "'";
  }
  response.set_header("Content-Security-Policy", policy);
  response.set_content(std::move(html), "text/html; charset=utf-8");
}

// "scheme://host[:port]" of a checked loopback redirect address.
std::string OriginOf(const std::string& redirectUri) {
  const std::size_t hostStart = redirectUri.find("://") + 3;
  return redirectUri.substr(0, redirectUri.find_first_of("/?", hostStart));
}

// Where the page reports a close: the redirect address with access_denied and the state.
std::string ClosedUrl(const AuthorizationRequest& request, const std::string& issuer) {
  // Closing the page gives the app the same error code as pressing Cancel, with a different
  // description. The state is left out when the app sent none.
  std::string query = FormText(
      {{"error", "access_denied"}, {"error_description", "the user closed the sign-in page"}});
  if (!request.state.empty()) {
    query += '&';
    query += FormText({{"state", request.state}});
  }
  query += '&';
  query += FormText({{"iss", issuer}});
  return WithQuery(request.redirectUri, query);
}

// The sign-in page for the pending request, reporting a close to the app.
void PageAnswer(httplib::Response& response, int status, AuthorizePage page,
                const AuthorizationRequest& request, const std::string& issuer) {
  page.closedUrl = ClosedUrl(request, issuer);
  // Each answer gets a fresh nonce. The same value must reach both the page and the policy header,
  // or the browser will not run the script.
  page.scriptNonce = RandomToken(16);
  const std::string nonce = page.scriptNonce;
  HtmlAnswer(response, status, RenderAuthorizePage(page), OriginOf(request.redirectUri), nonce);
}

// Answers in the browser without involving the app. It serves failures found before the redirect
// address is checked, and those where no usable pending request is left to answer.
void ErrorPage(httplib::Response& response, int status, std::string_view message) {
  HtmlAnswer(response, status, RenderErrorPage("Sign-in failed", message));
}

void RedirectTo(httplib::Response& response, const std::string& location) {
  response.status = 302;
  // The address can carry an authorization code, so it must not stay in a cache.
  response.set_header("Cache-Control", "no-store");
  response.set_header("Location", location);
}

// The answer to the app at its redirect address, with the error and its state.
void RedirectError(httplib::Response& response, const std::string& redirectUri,
                   const std::string& issuer, std::string_view error, std::string_view description,
                   std::string_view state) {
  // The state is added only when there is one, so callers pass an empty string to leave it out.
  std::string query = FormText({{"error", error}, {"error_description", description}});
  if (!state.empty()) {
    query += '&';
    query += FormText({{"state", state}});
  }
  query += '&';
  query += FormText({{"iss", issuer}});
  RedirectTo(response, WithQuery(redirectUri, query));
}

// Compares whole space-separated words: "openid email" holds "openid", but "openidx" does not.
// After the last word start becomes size + 1, which ends the loop.
bool HasScope(std::string_view scope, std::string_view wanted) {
  std::size_t start = 0;
  while (start <= scope.size()) {
    auto end = scope.find(' ', start);
    if (end == std::string_view::npos) end = scope.size();
    if (scope.substr(start, end - start) == wanted) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Checks run in a fixed order: form, app, redirect address, then the rest. Failures in the first
// three show a page here, because redirecting to an unchecked address would let anyone use this
// server to send browsers elsewhere. The raw target is parsed with ParseForm so that its strict
// rules, such as refusing repeated names, apply to the query.
void OidcProvider::AuthorizeGet(const httplib::Request& request, httplib::Response& response) {
  const auto question = request.target.find('?');
  FormFields query;
  std::string why;
  if (!ParseForm(question == std::string::npos
                     ? std::string_view()
                     : std::string_view(request.target).substr(question + 1),
                 query, why)) {
    ErrorPage(response, 400, "The sign-in request is malformed: " + why + ".");
    return;
  }
  // Until the app and its redirect address are known good, nothing is sent back to it.
  if (FieldOr(query, "client_id") != clientId_) {
    ErrorPage(response, 400, "The sign-in request comes from an unknown app (client_id).");
    return;
  }
  const std::string redirectUri = FieldOr(query, "redirect_uri");
  if (!IsLoopbackRedirect(redirectUri, why)) {
    ErrorPage(response, 400, "The sign-in request cannot be answered: " + why + ".");
    return;
  }
  const std::string state = FieldOr(query, "state");
  // An absent state is allowed, but one that is present must be well formed. The error is sent
  // without it, so a malformed value is not echoed to the app.
  if (query.count("state") && !IsOpaqueValue(state)) {
    RedirectError(response, redirectUri, issuer_, "invalid_request",
                  "state must be 1 to 512 printable characters", "");
    return;
  }
  // From here on the redirect address and the state are both checked, so errors go to the app,
  // which can match them to its request.
  const auto fail = [&](std::string_view error, std::string_view description) {
    RedirectError(response, redirectUri, issuer_, error, description, state);
  };
  if (FieldOr(query, "response_type") != "code") {
    fail("unsupported_response_type", "response_type must be code");
    return;
  }
  const std::string scope = FieldOr(query, "scope");
  if (!HasScope(scope, "openid")) {
    fail("invalid_scope", "scope must hold openid");
    return;
  }
  // A missing method is refused as well, since FieldOr then gives an empty string.
  if (FieldOr(query, "code_challenge_method") != "S256") {
    fail("invalid_request", "code_challenge_method must be S256");
    return;
  }
  const std::string challenge = FieldOr(query, "code_challenge");
  if (!IsCodeChallenge(challenge)) {
    fail("invalid_request", "code_challenge must be 43 characters of base64url");
    return;
  }
  const std::string nonce = FieldOr(query, "nonce");
  // Unlike state, the nonce is required: an absent one reads as empty, and IsOpaqueValue refuses
  // that.
  if (!IsOpaqueValue(nonce)) {
    fail("invalid_request", "nonce must be 1 to 512 printable characters");
    return;
  }
  AuthorizationRequest pending{clientId_, redirectUri, state, nonce, challenge, scope};
  // The checked values stay on the server and the page gets only this id, so the posted form
  // cannot change the redirect address or the challenge.
  const auto id = pending_->AddRequest(pending, UnixNow());
  if (!id) {
    ErrorPage(response, 503, "Too many sign-ins are in progress; try again in a few minutes.");
    return;
  }
  AuthorizePage page;
  page.requestId = *id;
  page.accounts = accounts_->List(kShownAccounts, page.totalAccounts);
  PageAnswer(response, 200, std::move(page), pending, issuer_);
}

void OidcProvider::AuthorizePost(const httplib::Request& request, httplib::Response& response) {
  FormFields form;
  std::string why;
  if (!IsFormContent(request)) {
    ErrorPage(response, 400, "The sign-in form was not sent as a form.");
    return;
  }
  if (!ParseForm(request.body, form, why)) {
    ErrorPage(response, 400, "The sign-in form is malformed: " + why + ".");
    return;
  }
  const std::int64_t now = UnixNow();
  const std::string requestId = FieldOr(form, "request");
  // This only looks the request up. It is taken further down, once the answer is complete, so a
  // mistake in the form can be corrected and sent again.
  const auto pending = pending_->FindRequest(requestId, now);
  if (!pending) {
    ErrorPage(response, 400, "This sign-in has expired or was already answered.");
    return;
  }
  const std::string consent = FieldOr(form, "consent");
  // The page again, with what was wrong; the request stays pending.
  const auto again = [&](std::string error) {
    AuthorizePage page;
    page.requestId = requestId;
    page.accounts = accounts_->List(kShownAccounts, page.totalAccounts);
    page.error = std::move(error);
    // The typed name and email are put back into the form so the user need not enter them again.
    page.name = FieldOr(form, "name");
    page.email = FieldOr(form, "email");
    PageAnswer(response, 400, std::move(page), *pending, issuer_);
  };
  if (consent == "cancel") {
    // The request is taken before the app is told. If it is gone by now, for instance because
    // another post answered it, no second answer is sent.
    if (!pending_->TakeRequest(requestId, now)) {
      ErrorPage(response, 400, "This sign-in has expired or was already answered.");
      return;
    }
    RedirectError(response, pending->redirectUri, issuer_, "access_denied",
                  "the user cancelled the sign-in", pending->state);
    return;
  }
  // Covers a missing value too: only an explicit "allow" goes on to issue a code.
  if (consent != "allow") {
    again("Choose Allow or Cancel.");
    return;
  }
  std::optional<Account> account;
  const std::string chosen = FieldOr(form, "account");
  // An empty choice counts as "new" and uses the typed name and email; anything else is looked up
  // as an existing account's id.
  if (!chosen.empty() && chosen != "new") {
    account = accounts_->Find(chosen);
    if (!account) {
      again("That account is not there any more; choose another.");
      return;
    }
  } else {
    std::string name;
    std::string email;
    if (!CheckAccountName(FieldOr(form, "name"), name, why) ||
        !CheckEmail(FieldOr(form, "email"), email, why)) {
      again(why);
      return;
    }
    // Stored before the request is taken, so when storing fails the request is still pending and
    // the form can be sent again.
    account = accounts_->AddOrUpdate(name, email, now);
    if (!account) {
      ErrorPage(response, 500, "The account could not be stored; try again.");
      return;
    }
  }
  // Looked up again because the request may have been answered since FindRequest. From here on the
  // code uses taken, not the earlier copy.
  const auto taken = pending_->TakeRequest(requestId, now);
  if (!taken) {
    ErrorPage(response, 400, "This sign-in has expired or was already answered.");
    return;
  }
  // The code is stored with the whole request and the account id, which keeps the challenge and
  // nonce tied to it.
  const auto code = pending_->AddCode({*taken, account->id}, now);
  if (!code) {
    ErrorPage(response, 503, "Too many sign-ins are in progress; try again in a few minutes.");
    return;
  }
  // The app receives "code=...&state=...&iss=...", with the state only if it sent one. The issuer
  // lets an app that uses several providers tell which one answered.
  std::string query = FormText({{"code", *code}});
  if (!taken->state.empty()) {
    query += '&';
    query += FormText({{"state", taken->state}});
  }
  query += '&';
  query += FormText({{"iss", issuer_}});
  RedirectTo(response, WithQuery(taken->redirectUri, query));
}

}  // namespace lapdash::server::auth
