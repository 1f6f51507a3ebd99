// The authentication service's check of a provider's ID token, as an OpenID Connect relying
// party does it: RS256 signature by one of the provider's keys, issuer, audience, expiry with a
// small leeway, and the nonce the app made for this sign-in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lapdash::server::auth {

class JwksKeys;

// What the service trusts a provider's tokens for.
struct TrustedProvider {
  const JwksKeys* keys = nullptr;  // its published keys
  std::string issuer;
  std::string clientId;  // the audience the tokens must name
  // What its users are filed under: the issuer for a public provider; a fixed name for this
  // server's own, whose issuer changes with the address the server is reached by.
  std::string userKey;
};

// Who the token says signed in.
struct ProviderIdentity {
  std::string provider;  // the provider's userKey
  std::string subject;
  std::string name;
  std::string email;
  std::int64_t expires = 0;  // when the token stops being good, leeway included
};

enum class TokenProblem {
  None,
  Invalid,  // malformed, wrongly signed, another issuer or audience, no subject
  Expired,
  WrongNonce,
};

inline constexpr std::int64_t kProviderTokenLeewaySeconds = 60;

// Checks token at now against the provider and the nonce; the identity when it is good, else
// the problem with why set to a short reason (never the token).
TokenProblem CheckProviderToken(const TrustedProvider& provider, std::string_view token,
                                std::string_view nonce, std::int64_t now,
                                ProviderIdentity& identity, std::string& why);

}  // namespace lapdash::server::auth
