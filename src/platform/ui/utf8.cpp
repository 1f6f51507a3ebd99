/*
 * Converts between UTF-8 bytes and code points, with DecodeUtf8 as the one place that judges
 * validity. Counting, prefix measuring and removal from the end all step through it, so they agree
 * on what one character is, malformed bytes included.
 */
#include "platform/ui/utf8.h"

namespace lapdash {

// index must be below text.size(), as the lead byte is read unchecked. Bytes E2 82 AC start with
// cp = 2 and two extra bytes, then give 0x82 and finally 0x20AC.
char32_t DecodeUtf8(std::string_view text, std::size_t& index) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(index);
  if (lead < 0x80) {
    ++index;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++index;
    return kReplacementCharacter;
  }
  // index + extra is the last byte the sequence needs.
  if (index + extra >= text.size()) {  // cut short
    ++index;
    return kReplacementCharacter;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(index + k);
    if ((next & 0xC0) != 0x80) {
      // Skips the lead byte only, so a valid character right after it is still read.
      ++index;
      return kReplacementCharacter;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++index;
    return kReplacementCharacter;
  }
  index += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t CountUtf8Characters(std::string_view text) {
  std::size_t count = 0;
  // Each decode advances by at least one byte, so the loop ends on malformed text too.
  for (std::size_t i = 0; i < text.size(); ++count)
    DecodeUtf8(text, i);
  return count;
}

std::size_t Utf8PrefixBytes(std::string_view text, std::size_t maxCharacters) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < maxCharacters && i < text.size(); ++n)
    DecodeUtf8(text, i);
  return i;
}

void PopBackUtf8(std::string& text) {
  if (text.empty()) return;
  // Walk back over continuation bytes to the lead byte, then check that the lead byte really
  // starts a sequence ending at the end; otherwise the last byte alone is one (malformed) char.
  std::size_t start = text.size() - 1;
  int steps = 0;
  // Three steps are enough, as a sequence has at most three continuation bytes.
  while (start > 0 && steps < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
    ++steps;
  }
  std::size_t end = start;
  DecodeUtf8(text, end);
  // For C3 A9 the decode reaches the end and both bytes go; for 'a' followed by a stray 80 it
  // stops after 'a', so only the 80 goes.
  text.resize(end == text.size() ? start : text.size() - 1);
}

}  // namespace lapdash
