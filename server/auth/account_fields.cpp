/*
 * Checks the name and e-mail address of an account and hands back the form to keep: the name
 * without outer spaces, the address in lower case. Both checks write their result only on success
 * and otherwise give a sentence in why. Names may hold any printable Unicode text, for which
 * IsPrintableUtf8 decodes and counts code points, while addresses are limited to ASCII.
 */
#include "server/auth/account_fields.h"

#include <cstdint>

namespace lapdash::server::auth {

// Decodes one code point per round: the lead byte gives the length and top bits, and each
// following byte adds six more. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9. Empty text passes with a
// count of 0, so callers that need content must check the count.
bool IsPrintableUtf8(std::string_view text, std::size_t& characters) {
  characters = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t code = 0;
    std::size_t length = 0;
    if (lead < 0x80) {
      code = lead;
      length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F;
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F;
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07;
      length = 4;
    } else {
      return false;
    }
    // Text cut off inside a character is refused here, before the loop below would read past its
    // end.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by length: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach. The upper bound is needed because a lead of F5 passes the mask above but gives at
    // least 0x140000.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return false;
    }
    // Control characters are refused, from 0 to 0x1F and from 0x7F to 0x9F; line breaks and tabs
    // are among them.
    if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
    i += length;
    ++characters;
  }
  return true;
}

bool CheckAccountName(std::string_view text, std::string& name, std::string& why) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  std::size_t characters = 0;
  // A UTF-8 character takes at most 4 bytes, so more than 256 bytes cannot be 64 characters and is
  // refused without decoding. The exact count is checked below.
  if (text.size() > 64 * 4 || !IsPrintableUtf8(text, characters)) {
    why = "The name may only hold printable characters (at most 64).";
    return false;
  }
  if (characters == 0 || characters > 64) {
    why = "The name must be 1 to 64 characters.";
    return false;
  }
  name = text;
  return true;
}

namespace {

bool IsLocalChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '%' || c == '+' || c == '-';
}

// Takes lower case only, so CheckEmail must have lowered the address before it gets here.
bool IsLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
    return false;
  }
  for (const char c : label) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

}  // namespace

bool CheckEmail(std::string_view text, std::string& email, std::string& why) {
  // Set up front so that each plain return false below already has its message; success clears it.
  why = "The e-mail address must look like name@example.com.";
  if (text.empty() || text.size() > 254) return false;
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto at = lower.find('@');
  if (at == std::string::npos || lower.find('@', at + 1) != std::string::npos) return false;
  const std::string_view local = std::string_view(lower).substr(0, at);
  const std::string_view domain = std::string_view(lower).substr(at + 1);
  if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
      local.find("..") != std::string_view::npos) {
    return false;
  }
  for (const char c : local) {
    if (!IsLocalChar(c)) return false;
  }
  std::size_t labels = 0;
  std::size_t start = 0;
  while (true) {
    // Walks the domain label by label. "example.com" gives "example" and "com"; "a..b" and a
    // trailing dot give an empty label, which IsLabel refuses.
    const auto dot = domain.find('.', start);
    const auto label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!IsLabel(label)) return false;
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // A single label such as "localhost" is not enough.
  if (labels < 2) return false;
  // local and domain are views into lower, so it can be moved away only now that both are done
  // with.
  email = std::move(lower);
  why.clear();
  return true;
}

}  // namespace lapdash::server::auth
