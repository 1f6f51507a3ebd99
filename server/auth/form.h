// Reading and writing application/x-www-form-urlencoded text: the provider's query strings and
// form bodies. Reading is strict: a malformed escape, a repeated name or too many fields refuse
// the whole text, since OAuth requests must not carry a parameter twice.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace lapdash::server::auth {

using FormFields = std::map<std::string, std::string, std::less<>>;

// The fields of text ("a=1&b=two+words"); '+' is a space, %XX a byte. Empty pieces between
// '&'s are skipped. False with error set to one short line (never quoting the text).
bool ParseForm(std::string_view text, FormFields& fields, std::string& error);

// The field's value, or empty when it is absent.
std::string FieldOr(const FormFields& fields, std::string_view name);

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~).
std::string FormEncode(std::string_view text);

// "a=1&b=2" from name and value pairs, each encoded.
std::string FormText(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

}  // namespace lapdash::server::auth
