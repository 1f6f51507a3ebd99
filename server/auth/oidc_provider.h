// The OpenID Connect provider under /oidc: discovery, the sign-in page (authorization code with
// PKCE S256, loopback redirects only), the token endpoint (the code, and the provider's own
// refresh tokens) and the JWKS. It stands in for a big
// provider's accounts; the authentication service trusts it through the same checks it would
// apply to any provider's ID tokens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/auth/account_store.h"
#include "server/auth/authorization_store.h"
#include "server/auth/form.h"
#include "server/auth/provider_grants.h"
#include "server/auth/provider_keys.h"
#include "server/core/config.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lapdash::server::auth {

inline constexpr std::int64_t kProviderIdTokenSeconds = 300;
inline constexpr std::int64_t kAuthorizationRequestSeconds = 600;

class OidcProvider {
 public:
  // Opens the accounts (DATA/auth/accounts.sqlite), refresh tokens
  // (DATA/auth/provider_grants.sqlite) and keys (DATA/keys/provider); null with error set when
  // it cannot.
  static std::unique_ptr<OidcProvider> Open(const ServerConfig& config, std::string& error);
  void Mount(httplib::Server& http);

  // publicUrl + "/oidc".
  const std::string& Issuer() const { return issuer_; }
  ProviderKeys& Keys() { return *keys_; }

 private:
  OidcProvider() = default;
  void Discovery(httplib::Response& response) const;
  void Jwks(httplib::Response& response);
  void AuthorizeGet(const httplib::Request& request, httplib::Response& response);
  void AuthorizePost(const httplib::Request& request, httplib::Response& response);
  void Token(const httplib::Request& request, httplib::Response& response);
  void CodeExchange(const FormFields& form, httplib::Response& response);
  void RefreshExchange(const FormFields& form, httplib::Response& response);
  // The answer of a good exchange: an ID token for the account (nonce: the sign-in's) and
  // refreshToken.
  void IdTokenAnswer(const Account& account, const std::string& nonce, const std::string& scope,
                     const std::string& refreshToken, httplib::Response& response);

  std::string issuer_;
  std::string clientId_;
  std::unique_ptr<ProviderKeys> keys_;
  std::unique_ptr<AccountStore> accounts_;
  std::unique_ptr<AuthorizationStore> pending_;
  std::unique_ptr<ProviderGrants> grants_;
};

// "application/x-www-form-urlencoded", with or without parameters such as a charset.
bool IsFormContent(const httplib::Request& request);

}  // namespace lapdash::server::auth
