// Proof Key for Code Exchange with the S256 method only: the app sends
// BASE64URL(SHA256(verifier)) with the authorization request and the verifier with the code, so a
// code caught on its way back to the app is of no use to whoever caught it.
#pragma once

#include <string>
#include <string_view>

namespace lapdash::server::auth {

// 43 characters of base64url: the encoding of a SHA-256.
bool IsCodeChallenge(std::string_view challenge);
// 43 to 128 characters of A-Z a-z 0-9 - . _ ~.
bool IsCodeVerifier(std::string_view verifier);
// BASE64URL(SHA256(verifier)).
std::string S256Challenge(std::string_view verifier);
// Whether verifier is well formed and its S256 challenge is challenge (in constant time).
bool VerifierMatches(std::string_view verifier, std::string_view challenge);

}  // namespace lapdash::server::auth
