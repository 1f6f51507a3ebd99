// What a provider account's name and e-mail address may be, checked before anything is stored
// (they end up in ID tokens, JSON and HTML).
#pragma once

#include <string>
#include <string_view>

namespace lapdash::server::auth {

// A display name: valid UTF-8, 1 to 64 characters after trimming spaces, no control characters.
// The trimmed name, or false with why set.
bool CheckAccountName(std::string_view text, std::string& name, std::string& why);

// A plain e-mail address: local@domain.tld, ASCII, at most 254 characters, the local part of
// letters, digits and . _ % + - (no leading, trailing or doubled dot), the domain of at least two
// labels of letters, digits and inner hyphens. Lower-cased, or false with why set.
bool CheckEmail(std::string_view text, std::string& email, std::string& why);

// Whether text is valid UTF-8 without control characters (C0, DEL or C1).
bool IsPrintableUtf8(std::string_view text, std::size_t& characters);

}  // namespace lapdash::server::auth
