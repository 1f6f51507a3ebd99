// What the sign-in provider answers, read strictly: its discovery document, its token
// endpoint's answers, and the claims of the ID token it issued.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lapdash {

// The largest answer read from the provider, bytes.
inline constexpr std::size_t kMaxProviderAnswerBytes = 256 * 1024;

// The provider as its discovery document describes it.
struct ProviderEndpoints {
  std::string issuer;
  std::string authorizationEndpoint;
  std::string tokenEndpoint;
};

// Reads the discovery document (/.well-known/openid-configuration) of the provider at
// expectedIssuer. Its issuer must be exactly expectedIssuer, its endpoints https:// addresses
// (http:// only on exactly a loopback host: 127.x.y.z, localhost or [::1]; the scheme in lower
// case), and it must offer the code flow with S256 when it lists what it offers. False with
// error set to one line otherwise.
bool ParseDiscovery(std::string_view text, const std::string& expectedIssuer,
                    ProviderEndpoints& endpoints, std::string& error);

// One answer of the token endpoint: tokens, or the provider's OAuth error code.
struct TokenAnswer {
  std::string idToken;
  std::string refreshToken;  // empty when none was issued
  std::string error;         // the OAuth error ("invalid_grant", ...) of a refusal
};

// Reads the token endpoint's answer of HTTP status with body. True with idToken set for a
// 2xx answer holding one; true with error set for a 4xx answer holding an OAuth error code;
// false with why set to one line (quoting nothing of the body) for anything else.
bool ParseTokenAnswer(int status, std::string_view body, TokenAnswer& answer, std::string& why);

// What an ID token says.
struct IdTokenClaims {
  std::string issuer;
  std::string subject;
  std::vector<std::string> audience;
  std::string authorizedParty;  // azp
  std::string nonce;
  std::string email;
  std::string name;
  std::int64_t expires = 0;
};

// Reads the claims of a JWT (header.payload.signature, base64url, the payload a JSON object).
// The signature is not checked here: the token came straight from the provider's token
// endpoint, and the authentication service that is given it checks it. False with error set.
bool ReadIdTokenClaims(std::string_view token, IdTokenClaims& claims, std::string& error);

// Whether the claims fit this sign-in: the issuer, the client among the audience (and as azp
// when there are several), not expired at now (60 s of leeway), and nonce equal to expected
// (a token without a nonce only when allowMissingNonce). False with error set.
bool CheckIdTokenClaims(const IdTokenClaims& claims, const std::string& issuer,
                        const std::string& clientId, const std::string& expectedNonce,
                        bool allowMissingNonce, std::int64_t now, std::string& error);

}  // namespace lapdash
