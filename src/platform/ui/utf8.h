// UTF-8 helpers for labels and input fields: decoding code points, counting and trimming
// characters (not bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lapdash {

// The code point that stands for a byte sequence that is not valid UTF-8.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point starting at text[index] and advances index past it; a malformed
// sequence reads as one kReplacementCharacter and advances by one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& index);

// Appends the UTF-8 encoding of a code point (invalid ones as kReplacementCharacter).
void AppendUtf8(std::string& out, char32_t codePoint);

// The number of characters (code points) in the text.
std::size_t CountUtf8Characters(std::string_view text);

// The byte length of the first maxCharacters characters of the text.
std::size_t Utf8PrefixBytes(std::string_view text, std::size_t maxCharacters);

// Removes the last character (all of its bytes); no effect on an empty text.
void PopBackUtf8(std::string& text);

}  // namespace lapdash
