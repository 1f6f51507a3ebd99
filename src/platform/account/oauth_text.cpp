/*
 * Turns secrets and name-value pairs into text that can travel in addresses and form bodies, and
 * reads such text back. RandomUrlToken and S256Challenge both finish in EncodeBase64Url, whose
 * output DecodeBase64Url reverses. FormText builds on FormEncode, and ParseQuery undoes it through
 * Decode. No state is kept between calls. Bad input is reported by return value, while a failing
 * random generator throws.
 */
#include "platform/account/oauth_text.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace lapdash {

namespace {

constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kMaxFields = 64;

// Packs three bytes into 24 bits and writes them as four 6-bit digits. A short last group counts
// its absent bytes as zero and leaves out the digits that would hold only those, so no '=' is
// written: the single byte 0xFF becomes "_w", and 32 bytes become 43 characters.
std::string EncodeBase64Url(const unsigned char* data, std::size_t size) {
  std::string out;
  out.reserve((size * 4 + 2) / 3);
  for (std::size_t i = 0; i < size; i += 3) {
    const unsigned v = (unsigned{data[i]} << 16) | (i + 1 < size ? unsigned{data[i + 1]} << 8 : 0) |
                       (i + 2 < size ? unsigned{data[i + 2]} : 0);
    out += kBase64Url[(v >> 18) & 63];
    out += kBase64Url[(v >> 12) & 63];
    if (i + 1 < size) out += kBase64Url[(v >> 6) & 63];
    if (i + 2 < size) out += kBase64Url[v & 63];
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Since out is cleared first and then filled as it goes, it holds a partial text after a false
// return.
bool Decode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both hex digits must lie inside text: "%41" passes with i at 0 and size 3, while "%4" is
      // refused before text[i + 2] is read.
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

std::string RandomUrlToken(std::size_t bytes) {
  std::string raw(bytes, '\0');
  // RAND_bytes reports success only with 1. On any other result raw may still be all zero bytes,
  // so throwing keeps a predictable token from being handed out.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("the system's secure random generator failed");
  }
  return EncodeBase64Url(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string S256Challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return EncodeBase64Url(digest, sizeof digest);
}

std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // The unsigned copy keeps the shift below from going negative for bytes above 127, which would
    // index outside kHex. The byte 0xC3 gives "%C3".
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string FormText(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Even a pair of two empty strings appends "=", so out is empty only before the first pair and
    // the separator is never missed.
    if (!out.empty()) out += '&';
    out += FormEncode(name) + "=" + FormEncode(value);
  }
  return out;
}

bool ParseQuery(std::string_view text, QueryFields& fields, std::string& error) {
  fields.clear();
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. Empty pieces, as in "a=1&&b=2" or
  // an empty text, are skipped and do not count towards the limit.
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    if (fields.size() >= kMaxFields) {
      error = "it has more than " + std::to_string(kMaxFields) + " fields";
      return false;
    }
    const std::size_t equals = piece.find('=');
    std::string name;
    std::string value;
    // Only the first '=' splits, so "a=b=c" gives the value "b=c". A piece without '=' is a name
    // with an empty value.
    if (!Decode(piece.substr(0, equals), name) ||
        (equals != std::string_view::npos && !Decode(piece.substr(equals + 1), value))) {
      error = "it holds a malformed %-escape";
      return false;
    }
    // Names are compared after decoding, so "a=1&%61=2" counts as a repeat. Fields read before a
    // failure stay in the map.
    if (!fields.emplace(std::move(name), std::move(value)).second) {
      error = "a field is given twice";
      return false;
    }
  }
  return true;
}

std::optional<std::string> DecodeBase64Url(std::string_view text) {
  while (!text.empty() && text.back() == '=')
    text.remove_suffix(1);
  // One character left over after groups of four carries 6 bits, too few for a byte, so no byte
  // string encodes to such a length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '-') value = 62;
    if (c == '_') value = 63;
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    // A byte is taken as soon as 8 bits wait. For "_w" the buffer reaches 4080 with 12 bits, and
    // shifting by 4 yields 255. The bits left at the end are dropped, and older bits shifted out
    // of buffer have already been written.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

bool SameSecret(std::string_view a, std::string_view b) {
  // Unequal lengths return at once, so the time can reveal the length. The loop below has no early
  // exit: it gathers every difference in one byte and looks at it only at the end.
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace lapdash
