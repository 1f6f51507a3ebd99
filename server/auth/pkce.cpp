/*
 * Checks the form of both PKCE values and derives an S256 challenge from a verifier, keeping no
 * state. VerifierMatches joins the steps: it tests the verifier's form, then hashes it and
 * compares the result with the given challenge.
 */
#include "server/auth/pkce.h"

#include <algorithm>

#include "server/core/secret.h"

namespace lapdash::server::auth {

namespace {
// The '=' of padded base64 is left out, so a padded challenge is refused.
bool IsBase64UrlChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}
}  // namespace

bool IsCodeChallenge(std::string_view challenge) {
  std::string bytes;
  // The last character carries 2 spare bits that must be zero for a real SHA-256 encoding.
  return challenge.size() == 43 &&
         std::all_of(challenge.begin(), challenge.end(), IsBase64UrlChar) &&
         Base64UrlDecode(challenge, bytes) && bytes.size() == 32;
}

bool IsCodeVerifier(std::string_view verifier) {
  return verifier.size() >= 43 && verifier.size() <= 128 &&
         std::all_of(verifier.begin(), verifier.end(),
                     [](char c) { return IsBase64UrlChar(c) || c == '.' || c == '~'; });
}

std::string S256Challenge(std::string_view verifier) {
  return Base64UrlEncode(Sha256(verifier));
}

bool VerifierMatches(std::string_view verifier, std::string_view challenge) {
  // A malformed verifier stops here and is not hashed.
  return IsCodeVerifier(verifier) && ConstantTimeEquals(S256Challenge(verifier), challenge);
}

}  // namespace lapdash::server::auth
