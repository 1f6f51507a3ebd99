// Helpers for secrets: random tokens, hashing for storage, comparison in constant time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lapdash::server {

// bytes random bytes from the system's secure generator, as URL-safe base64 without padding.
std::string RandomToken(std::size_t bytes = 32);

// The SHA-256 of text, as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view text);

// The SHA-256 of text, raw 32 bytes.
std::string Sha256(std::string_view text);

// Whether a and b are equal, taking the same time for every pair of the same lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// URL-safe base64 without padding, and back (none for bad input).
std::string Base64UrlEncode(std::string_view bytes);
bool Base64UrlDecode(std::string_view text, std::string& bytes);

}  // namespace lapdash::server
