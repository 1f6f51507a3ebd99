// The authentication service under /auth/v1: a provider's ID token becomes this server's
// session (a session ID token and a refresh token), refreshed and signed out by the refresh
// token. It trusts this server's own provider, in process, with the checks any provider's
// tokens get.
#include "server/auth/auth_service.h"

#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "server/auth/jwks_keys.h"
#include "server/auth/oidc_provider.h"
#include "server/auth/provider_token_check.h"
#include "server/auth/session_token.h"
#include "server/auth/used_tokens.h"
#include "server/auth/user_store.h"
#include "server/core/store.h"

namespace lapdash::server::auth {

// What the request handlers share. Mount's handlers hold a plain reference to it, so the
// AuthService must outlive the handling of requests by the server it was mounted on.
struct AuthService::State {
  std::unique_ptr<KeyRing> sessionKeys;
  std::unique_ptr<OidcProvider> provider;
  std::unique_ptr<UserStore> users;
  UsedTokens usedProviderTokens;
  // The built-in provider's published keys and the JWKS text they were read from.
  std::mutex jwksMutex;
  // Compared and replaced only under jwksMutex, together with jwks, so that the text and the
  // parsed keys belong to each other.
  std::string jwksText;
  // Shared ownership lets a request go on using the set it copied while another request puts a
  // newer one in its place.
  std::shared_ptr<const JwksKeys> jwks;
  std::string clientId;
  int idTokenSeconds = 3600;
};

namespace {

// The name this server's own provider's users are filed under.
constexpr const char* kBuiltInProvider = "lapdash-oidc";

// The sign-in and refresh answers carry tokens, so no-store keeps HTTP caches from holding on to
// them.
void JsonAnswer(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_content(body.dump(), "application/json");
}

// The status goes out twice, as the HTTP status and in the body: 400 with INVALID_JSON gives
// {"error":{"code":400,"message":"INVALID_JSON"}}. Handlers return right after it, or they would
// overwrite the answer.
void Fail(httplib::Response& response, int status, std::string_view message) {
  JsonAnswer(response, status, {{"error", {{"code", status}, {"message", message}}}});
}

// The body as a JSON object; false (answered) otherwise.
bool ReadBody(const httplib::Request& request, httplib::Response& response, nlohmann::json& body) {
  // The false turns off parse exceptions: malformed text yields a discarded value, which is not an
  // object. Broken syntax and valid JSON of another kind, such as [1], therefore get the same
  // answer.
  body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object()) {
    Fail(response, 400, "INVALID_JSON");
    return false;
  }
  return true;
}

// A string member, or empty when absent or not a string.
std::string Member(const nlohmann::json& body, const char* name) {
  // Handlers call this after ReadBody, so body is known to be an object here.
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

AuthService::AuthService() : state_(std::make_unique<State>()) {}
AuthService::~AuthService() = default;

std::unique_ptr<AuthService> AuthService::Open(const ServerConfig& config, std::string& error) {
  std::unique_ptr<AuthService> service(new AuthService());
  State& state = *service->state_;
  state.sessionKeys = UsesPostgres(config) ? OpenStoreKeyRing(config, "session", error)
                                           : KeyRing::Open(SessionKeyFolder(config.dataDir), error);
  if (!state.sessionKeys) return nullptr;
  state.provider = OidcProvider::Open(config, error);
  if (!state.provider) return nullptr;
  if (UsesPostgres(config)) {
    auto db = OpenStore(config, {}, StoreLock::Auth, error);
    if (!db) return nullptr;
    state.users = UserStore::Open(std::move(db), error);
  } else {
    state.users = UserStore::Open(config.dataDir / "auth" / "users.sqlite", error);
  }
  if (!state.users) return nullptr;
  if (UsesPostgres(config)) {
    auto used = OpenStore(config, {}, StoreLock::Auth, error);
    if (!used || !state.usedProviderTokens.UseStore(std::move(used), error)) return nullptr;
  }
  state.clientId = config.clientId;
  state.idTokenSeconds = config.idTokenSeconds;
  return service;
}

// Registers the provider's routes first, then the three of this service. Open must have succeeded,
// since the handlers use the keys, provider and users without checking them for null.
void AuthService::Mount(httplib::Server& http) {
  state_->provider->Mount(http);
  State& state = *state_;

  http.Post("/auth/v1/signInWithIdp", [&state](const httplib::Request& request,
                                               httplib::Response& response) {
    nlohmann::json body;
    if (!ReadBody(request, response, body)) return;
    const std::string idToken = Member(body, "idToken");
    const std::string nonce = Member(body, "nonce");
    // Member gives an empty string for an absent value and for one of another type, so
    // {"idToken":5} is answered as missing too.
    if (idToken.empty()) return Fail(response, 400, "MISSING_ID_TOKEN");
    if (nonce.empty()) return Fail(response, 400, "MISSING_NONCE");
    // One reading of the clock serves the whole request: choosing the provider's keys, checking
    // the token, recording it and minting the session token all agree on the time.
    const std::int64_t now = UnixNow();
    // The built-in provider's keys as its JWKS publishes them, read again when the set changes.
    std::shared_ptr<const JwksKeys> keys;
    {
      // The text is built before the lock is taken, so jwksMutex covers only the comparison, a
      // possible parse and the copy of the pointer.
      std::string text = state.provider->Keys().At(now).JwksJson();
      std::lock_guard lock(state.jwksMutex);
      // Parsing is skipped while the text stays the same. A null jwks, as on the first request or
      // after a failed Parse, forces another try even for equal text.
      if (text != state.jwksText || !state.jwks) {
        std::string error;
        state.jwks = JwksKeys::Parse(text, error);
        state.jwksText = std::move(text);
      }
      keys = state.jwks;
    }
    if (!keys) return Fail(response, 500, "NO_PROVIDER_KEYS");
    // The raw pointer is borrowed from keys, whose share of the set keeps it alive until the
    // handler ends, even if another request replaces state.jwks meanwhile.
    const TrustedProvider trusted{keys.get(), state.provider->Issuer(), state.clientId,
                                  kBuiltInProvider};
    ProviderIdentity identity;
    std::string why;
    // Only the problem's kind reaches the client, as a fixed code; the detail in why is not sent.
    // Identity is read below only after None.
    switch (CheckProviderToken(trusted, idToken, nonce, now, identity, why)) {
      case TokenProblem::None:
        break;
      case TokenProblem::Expired:
        return Fail(response, 400, "TOKEN_EXPIRED");
      case TokenProblem::WrongNonce:
        return Fail(response, 400, "INVALID_NONCE");
      case TokenProblem::Invalid:
        return Fail(response, 400, "INVALID_ID_TOKEN");
    }
    // Recorded last, so that only a token that signs in is spent.
    switch (state.usedProviderTokens.Record(idToken, identity.expires, now)) {
      case UsedTokens::Use::First:
        break;
      case UsedTokens::Use::Again:
        return Fail(response, 400, "INVALID_ID_TOKEN");
      // Full gets a 503, unlike the 400 for a token already used: the token passed its checks, and
      // the client may try again.
      case UsedTokens::Use::Full:
        return Fail(response, 503, "TRY_AGAIN_LATER");
    }
    const auto signedIn = state.users->SignIn(identity.provider, identity.subject, identity.name,
                                              identity.email, now);
    if (!signedIn) return Fail(response, 500, "STORAGE_ERROR");
    const auto& user = signedIn->user;
    // The idToken sent back is a new one, signed with sessionKeys and naming the user by uid; the
    // provider's token is not passed on. The expiresIn value is a string of seconds, so 3600 goes
    // out as "3600".
    JsonAnswer(response, 200,
               {{"localId", user.uid},
                {"displayName", user.name},
                {"email", user.email},
                {"idToken", MintSessionToken(*state.sessionKeys, {user.uid, user.name, user.email},
                                             state.clientId, now, state.idTokenSeconds)},
                {"refreshToken", signedIn->refreshToken},
                {"expiresIn", std::to_string(state.idTokenSeconds)}});
  });

  // Exchanges a refresh token for a new session ID token. This route's members use underscores
  // (refresh_token, expires_in), while signInWithIdp and signOut use refreshToken and the like, so
  // the spellings cannot be swapped between routes.
  http.Post("/auth/v1/token", [&state](const httplib::Request& request,
                                       httplib::Response& response) {
    nlohmann::json body;
    if (!ReadBody(request, response, body)) return;
    if (Member(body, "grant_type") != "refresh_token") {
      return Fail(response, 400, "INVALID_GRANT_TYPE");
    }
    const std::string refreshToken = Member(body, "refresh_token");
    if (refreshToken.empty()) return Fail(response, 400, "MISSING_REFRESH_TOKEN");
    const std::int64_t now = UnixNow();
    IssuedRefresh next;
    // The user and the refresh token in next are used only after None; every other outcome answers
    // and leaves the handler.
    switch (state.users->Refresh(refreshToken, now, next)) {
      case RefreshProblem::None:
        break;
      case RefreshProblem::Expired:
        return Fail(response, 400, "TOKEN_EXPIRED");
      case RefreshProblem::Invalid:
        return Fail(response, 400, "INVALID_REFRESH_TOKEN");
      case RefreshProblem::StorageError:
        return Fail(response, 500, "STORAGE_ERROR");
    }
    const auto& user = next.user;
    JsonAnswer(response, 200,
               {{"user_id", user.uid},
                {"id_token", MintSessionToken(*state.sessionKeys, {user.uid, user.name, user.email},
                                              state.clientId, now, state.idTokenSeconds)},
                {"refresh_token", next.refreshToken},
                {"expires_in", std::to_string(state.idTokenSeconds)}});
  });

  http.Post("/auth/v1/signOut",
            [&state](const httplib::Request& request, httplib::Response& response) {
              nlohmann::json body;
              if (!ReadBody(request, response, body)) return;
              const std::string refreshToken = Member(body, "refreshToken");
              if (refreshToken.empty()) return Fail(response, 400, "MISSING_REFRESH_TOKEN");
              // Known or not, the answer is the same: it tells nothing about the token.
              if (!state.users->Revoke(refreshToken)) return Fail(response, 500, "STORAGE_ERROR");
              // The explicit object makes the body {}; a default-made json value would be written
              // as null.
              JsonAnswer(response, 200, nlohmann::json::object());
            });
}

// Checks the token against the same keys and client id that both MintSessionToken calls use. The
// user store is not consulted, so the answer rests on the token, the keys and the clock alone.
std::optional<std::string> AuthService::VerifyIdToken(std::string_view token,
                                                      std::string& why) const {
  std::string uid;
  if (!CheckSessionToken(*state_->sessionKeys, token, state_->clientId, UnixNow(), uid, why)) {
    return std::nullopt;
  }
  return uid;
}

}  // namespace lapdash::server::auth
