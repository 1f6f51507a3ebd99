/*
 * Reads request targets into keys and options, and holds the key rules that request bodies share.
 * ParseTarget cuts the raw text at the first '?', strips the suffix, splits at '/' and only then
 * decodes each piece once and passes it to CheckKey, so an encoded slash stays inside its piece
 * and is refused there. Query options follow, each accepted at most once. PathText and IsPrefix
 * work on the finished keys.
 */
#include "server/db/path.h"

namespace lapdash::server::db {

namespace {

// Returns -1 for anything but a hex digit, which PercentDecode tests by sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes; false for a lone or malformed '%'.
bool PercentDecode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be present: in "%41" the last index is 2, within size 3, while "%4" fails.
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    // "%2F" gives 2 * 16 + 15 = 47, the slash.
    out += static_cast<char>(high * 16 + low);
    // Output is not decoded again: "%2541" becomes "%41", whose '%' CheckKey then refuses.
    i += 2;
  }
  return true;
}

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    unsigned code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte, at i + extra, must lie inside text before the loop reads it.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Two-byte forms need no range check, as their lead byte already rules out overlong ones.
    if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

bool CheckKey(std::string_view key, std::string& why) {
  if (key.empty()) {
    why = "empty key";
    return false;
  }
  if (key.size() > kMaxKeyBytes) {
    why = "key longer than " + std::to_string(kMaxKeyBytes) + " bytes";
    return false;
  }
  for (char c : key) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // UTF-8 keys need the unsigned value.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      why = "control character in a key";
      return false;
    }
    switch (c) {
      case '.':
      case '$':
      case '#':
      case '[':
      case ']':
      case '/':
      case '%':
        why = std::string("character '") + c + "' in a key";
        return false;
      default:
        break;
    }
  }
  if (!IsUtf8(key)) {
    why = "key is not UTF-8";
    return false;
  }
  return true;
}

bool ParseTarget(std::string_view raw, Target& out, std::string& error) {
  // Clears what an earlier call left. After a failure out may hold the keys and options read so
  // far, so callers must not use it.
  out = Target{};
  const auto question = raw.find('?');
  const std::string_view pathPart = raw.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : raw.substr(question + 1);

  constexpr std::string_view kSuffix = ".json";
  // The shortest target is "/.json", six bytes. The length is tested first, so front() and the
  // suffix's start are in range.
  if (pathPart.size() < 1 + kSuffix.size() || pathPart.front() != '/' ||
      pathPart.substr(pathPart.size() - kSuffix.size()) != kSuffix) {
    error = "the path must start with '/' and end with \".json\"";
    return false;
  }
  // "/a/b.json" has 9 bytes, so 9 - 1 - 5 = 3 remain: "a/b". The root leaves nothing and keeps an
  // empty path.
  const std::string_view keys = pathPart.substr(1, pathPart.size() - 1 - kSuffix.size());
  // Adds back the leading slash cut off above. The length is that of the encoded text, before
  // decoding.
  if (keys.size() + 1 > kMaxPathBytes) {
    error = "path longer than " + std::to_string(kMaxPathBytes) + " bytes";
    return false;
  }
  if (!keys.empty()) {
    std::size_t start = 0;
    for (;;) {
      const auto slash = keys.find('/', start);
      const std::string_view piece =
          keys.substr(start, slash == std::string_view::npos ? slash : slash - start);
      std::string key;
      std::string why;
      // Catches "a//b" as well as a slash at either end.
      if (piece.empty()) {
        error = "empty key in the path";
        return false;
      }
      if (!PercentDecode(piece, key)) {
        error = "malformed percent escape in the path";
        return false;
      }
      if (!CheckKey(key, why)) {
        error = "bad key in the path: " + why;
        return false;
      }
      out.path.push_back(std::move(key));
      if (out.path.size() > kMaxDepth) {
        error = "path deeper than " + std::to_string(kMaxDepth) + " keys";
        return false;
      }
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  }

  bool seenPrint = false;
  std::size_t start = 0;
  // query itself never changes: the condition only skips an empty query, and the loop ends at the
  // break after the last pair. A trailing '&' leaves an empty pair, refused for lacking '='.
  while (!query.empty()) {
    const auto amp = query.find('&', start);
    const std::string_view pair =
        query.substr(start, amp == std::string_view::npos ? amp : amp - start);
    const auto equals = pair.find('=');
    // Names are compared as sent; only values are decoded.
    const std::string_view name = pair.substr(0, equals);
    std::string value;
    if (equals == std::string_view::npos || !PercentDecode(pair.substr(equals + 1), value)) {
      error = "malformed query option";
      return false;
    }
    if (name == "auth") {
      // A repeat is refused rather than letting one of two tokens win.
      if (out.hasAuth) {
        error = "the auth option is given twice";
        return false;
      }
      out.hasAuth = true;
      out.auth = std::move(value);
    } else if (name == "print") {
      if (seenPrint) {
        error = "the print option is given twice";
        return false;
      }
      seenPrint = true;
      if (value == "pretty") {
        out.print = Print::Pretty;
      } else if (value == "silent") {
        out.print = Print::Silent;
      } else {
        error = "print must be pretty or silent";
        return false;
      }
    } else {
      error = "unknown query option (only auth and print are served)";
      return false;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return true;
}

std::string PathText(const Path& path) {
  if (path.empty()) return "/";
  std::string out;
  for (const auto& key : path) {
    out += '/';
    out += key;
  }
  return out;
}

// Compares whole keys, so {"a"} is no prefix of {"ab"}. The root is a prefix of every path.
bool IsPrefix(const Path& ancestor, const Path& path) {
  if (ancestor.size() > path.size()) return false;
  for (std::size_t i = 0; i < ancestor.size(); ++i) {
    if (ancestor[i] != path[i]) return false;
  }
  return true;
}

}  // namespace lapdash::server::db
