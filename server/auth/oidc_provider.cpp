#include "server/auth/oidc_provider.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "server/auth/session_token.h"
#include "server/core/store.h"

namespace lapdash::server::auth {

bool IsFormContent(const httplib::Request& request) {
  const std::string type = request.get_header_value("Content-Type");
  constexpr std::string_view kForm = "application/x-www-form-urlencoded";
  // Parameters may follow the type, as in "application/x-www-form-urlencoded; charset=UTF-8", but
  // a longer name that merely starts the same is refused. The character after the type is read
  // only when there is one. The comparison is case-sensitive.
  return type.size() >= kForm.size() && type.compare(0, kForm.size(), kForm) == 0 &&
         (type.size() == kForm.size() || type[kForm.size()] == ';');
}

std::unique_ptr<OidcProvider> OidcProvider::Open(const ServerConfig& config, std::string& error) {
  std::unique_ptr<OidcProvider> provider(new OidcProvider());
  provider->issuer_ = config.publicUrl + "/oidc";
  provider->clientId_ = config.clientId;
  const std::int64_t rotation = std::int64_t{config.keyRotationHours} * 3600;
  if (UsesPostgres(config)) {
    auto ring = OpenStoreKeyRing(config, "provider", error);
    if (!ring) return nullptr;
    provider->keys_ = ProviderKeys::Open(std::move(ring), rotation);
  } else {
    provider->keys_ = ProviderKeys::Open(ProviderKeyFolder(config.dataDir), rotation, error);
  }
  if (!provider->keys_) return nullptr;
  if (UsesPostgres(config)) {
    auto accounts = OpenStore(config, {}, StoreLock::Auth, error);
    if (!accounts) return nullptr;
    provider->accounts_ = AccountStore::Open(std::move(accounts), error);
    if (!provider->accounts_) return nullptr;
    auto grants = OpenStore(config, {}, StoreLock::Auth, error);
    if (!grants) return nullptr;
    provider->grants_ = ProviderGrants::Open(std::move(grants), error);
    if (!provider->grants_) return nullptr;
  } else {
    std::error_code ec;
    const auto folder = config.dataDir / "auth";
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      error = folder.string() + ": cannot make the folder (" + ec.message() + ")";
      return nullptr;
    }
    provider->accounts_ = AccountStore::Open(folder / "accounts.sqlite", error);
    if (!provider->accounts_) return nullptr;
    provider->grants_ = ProviderGrants::Open(folder / "provider_grants.sqlite", error);
    if (!provider->grants_) return nullptr;
  }
  provider->pending_ =
      std::make_unique<AuthorizationStore>(kAuthorizationRequestSeconds, config.authCodeSeconds);
  if (UsesPostgres(config)) {
    auto pending = OpenStore(config, {}, StoreLock::Auth, error);
    if (!pending || !provider->pending_->UseStore(std::move(pending), error)) return nullptr;
  }
  return provider;
}

// The handlers capture this, so the provider must stay alive for as long as the server can call
// them.
void OidcProvider::Mount(httplib::Server& http) {
  http.Get("/oidc/.well-known/openid-configuration",
           [this](const httplib::Request&, httplib::Response& response) { Discovery(response); });
  http.Get("/oidc/jwks",
           [this](const httplib::Request&, httplib::Response& response) { Jwks(response); });
  http.Get("/oidc/authorize", [this](const httplib::Request& request, httplib::Response& response) {
    AuthorizeGet(request, response);
  });
  http.Post("/oidc/authorize",
            [this](const httplib::Request& request, httplib::Response& response) {
              AuthorizePost(request, response);
            });
  http.Post("/oidc/token", [this](const httplib::Request& request, httplib::Response& response) {
    Token(request, response);
  });
}

void OidcProvider::Discovery(httplib::Response& response) const {
  // The lists must agree with what the handlers accept: AuthorizeGet refuses any response type but
  // "code" and any challenge method but S256. Writing json::array keeps a list of one item an
  // array, as clients expect.
  const nlohmann::json document = {
      {"issuer", issuer_},
      {"authorization_endpoint", issuer_ + "/authorize"},
      {"token_endpoint", issuer_ + "/token"},
      {"jwks_uri", issuer_ + "/jwks"},
      {"response_types_supported", nlohmann::json::array({"code"})},
      {"grant_types_supported", nlohmann::json::array({"authorization_code", "refresh_token"})},
      {"code_challenge_methods_supported", nlohmann::json::array({"S256"})},
      {"id_token_signing_alg_values_supported", nlohmann::json::array({"RS256"})},
      {"scopes_supported", nlohmann::json::array({"openid", "email", "profile"})},
      {"subject_types_supported", nlohmann::json::array({"public"})},
      {"token_endpoint_auth_methods_supported", nlohmann::json::array({"none"})},
      {"claims_supported", nlohmann::json::array({"iss", "aud", "sub", "iat", "exp", "nonce",
                                                  "name", "email", "email_verified"})},
      {"authorization_response_iss_parameter_supported", true},
  };
  // The content depends only on the issuer, which is set once in Open, so an hour in a cache does
  // no harm.
  response.set_header("Cache-Control", "public, max-age=3600");
  response.set_content(document.dump(), "application/json");
}

void OidcProvider::Jwks(httplib::Response& response) {
  // Short caching: a verifier that meets an unknown key id fetches again anyway.
  response.set_header("Cache-Control", "public, max-age=300");
  // Only public values are listed. With the 300-second lifetime above, a cached copy can lack a
  // new key for up to five minutes.
  response.set_content(keys_->At(UnixNow()).JwksJson(), "application/json");
}

}  // namespace lapdash::server::auth
