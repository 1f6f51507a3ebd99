/*
 * Reads and writes URL-encoded form text. ParseForm cuts the text into pieces, decodes each name
 * and value, and fills the map; on any error it leaves the map empty and sets error. FormEncode
 * and FormText go the other way, and Decode can read what they write.
 */
#include "server/auth/form.h"

namespace lapdash::server::auth {

namespace {

// More fields than any request of the provider has, and far fewer than a hostile body could.
constexpr std::size_t kMaxFields = 32;
// Counted in bytes of the encoded text, before any decoding.
constexpr std::size_t kMaxText = 64 * 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the text: "%41" passes and becomes 4 * 16 + 1 = 65, the letter
      // A, while "%4" is refused.
      if (i + 2 >= text.size()) return false;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

}  // namespace

bool ParseForm(std::string_view text, FormFields& fields, std::string& error) {
  fields.clear();
  if (text.size() > kMaxText) {
    error = "the form is too long";
    return false;
  }
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. Empty text takes one turn with an
  // empty piece and succeeds without fields.
  while (start <= text.size()) {
    auto end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const auto equals = piece.find('=');
    std::string name;
    std::string value;
    // Splitting comes before decoding, so %26 and %3D inside a value stay data. Only the first =
    // divides: "a=b=c" gives a the value "b=c", and a piece without = gets an empty value.
    if (!Decode(piece.substr(0, equals), name) ||
        (equals != std::string_view::npos && !Decode(piece.substr(equals + 1), value))) {
      fields.clear();
      error = "the form has a malformed %-escape";
      return false;
    }
    if (name.empty()) {
      fields.clear();
      error = "the form has a field without a name";
      return false;
    }
    if (fields.size() >= kMaxFields) {
      fields.clear();
      error = "the form has too many fields";
      return false;
    }
    // Names are compared after decoding, so "a=1&%61=2" counts as a repeat.
    if (!fields.emplace(std::move(name), std::move(value)).second) {
      fields.clear();
      error = "the form gives a field more than once";
      return false;
    }
  }
  return true;
}

// An absent field and one sent empty look the same to the caller.
std::string FieldOr(const FormFields& fields, std::string_view name) {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A plain char may be negative, which would spoil the table index; as unsigned, byte 0xE9
    // gives %E9.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string FormText(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Every pair adds at least its =, so out is empty only before the first. The pairs a, 1 and b,
    // "x y" give a=1&b=x%20y.
    if (!out.empty()) out += '&';
    out += FormEncode(name);
    out += '=';
    out += FormEncode(value);
  }
  return out;
}

}  // namespace lapdash::server::auth
