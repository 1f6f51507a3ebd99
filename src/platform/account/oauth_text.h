// The small texts of an OAuth sign-in: random secrets, the PKCE challenge, form encoding and
// base64url.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lapdash {

// bytes random bytes from the system's secure generator, in base64url without padding.
std::string RandomUrlToken(std::size_t bytes);

// BASE64URL(SHA256(verifier)): the S256 code challenge of a PKCE verifier.
std::string S256Challenge(std::string_view verifier);

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~).
std::string FormEncode(std::string_view text);

// "a=1&b=2" from name and value pairs, each encoded.
std::string FormText(const std::vector<std::pair<std::string, std::string>>& pairs);

// Decoded form or query fields ('+' is a space, %XX a byte); a repeated name, a malformed
// escape or more than 64 fields: false with error set to one line that quotes nothing.
using QueryFields = std::map<std::string, std::string, std::less<>>;
bool ParseQuery(std::string_view text, QueryFields& fields, std::string& error);

// The bytes of base64url text (padding optional); none when it is not base64url.
std::optional<std::string> DecodeBase64Url(std::string_view text);

// Whether two secrets are equal, in time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace lapdash
