// UTF-8 helpers: characters, not bytes, for Turkish letters, and malformed input.
#include "platform/ui/utf8.h"

#include <gtest/gtest.h>

namespace lapdash {
namespace {

TEST(Utf8, CountsAndCutsTurkishTextByCharacters) {
  const std::string text = "çÇğĞıİöÖşŞüÜ";  // 12 letters, 2 bytes each
  EXPECT_EQ(text.size(), 24u);
  EXPECT_EQ(CountUtf8Characters(text), 12u);
  EXPECT_EQ(Utf8PrefixBytes(text, 3), 6u);
  EXPECT_EQ(Utf8PrefixBytes(text, 40), 24u);
  EXPECT_EQ(CountUtf8Characters("a€😀"), 3u);  // 1, 3 and 4 bytes
}

TEST(Utf8, DecodesEveryLengthAndRoundTrips) {
  const char32_t points[] = {U'A', 0xE7, 0x131, 0x20AC, 0x1F600};
  for (char32_t cp : points) {
    std::string encoded;
    AppendUtf8(encoded, cp);
    std::size_t i = 0;
    EXPECT_EQ(DecodeUtf8(encoded, i), cp);
    EXPECT_EQ(i, encoded.size());
  }
}

TEST(Utf8, MalformedBytesReadAsOneReplacementEach) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t characters;
  };
  const Case cases[] = {
      {"lone continuation", "\x80", 1},
      {"cut short", "a\xC3", 2},
      {"overlong slash", "\xC0\xAF", 2},
      {"surrogate", "\xED\xA0\x80", 3},
      {"bad lead",
       "\xFF"
       "b",
       2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountUtf8Characters(c.bytes), c.characters) << c.name;
  }
  std::size_t i = 0;
  EXPECT_EQ(DecodeUtf8("\xC3", i), kReplacementCharacter);
  EXPECT_EQ(i, 1u);
}

TEST(Utf8, PopBackRemovesOneWholeCharacter) {
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"Ali", "Al"},
      {"Ayşe", "Ay\xC5\x9F"},  // "Ayş": the 'e' goes
      {"Ayş", "Ay"},           // both bytes of ş go
      {"ı", ""},
      {"x€", "x"},
      {"x😀", "x"},
      {"", ""},
      {"a\x80", "a"},        // a stray continuation byte is one character
      {"\xE2\x82", "\xE2"},  // a cut-short sequence: its bytes are characters of their own
  };
  for (const Case& c : cases) {
    std::string text = c.before;
    PopBackUtf8(text);
    EXPECT_EQ(text, c.after) << "from \"" << c.before << "\"";
  }
}

}  // namespace
}  // namespace lapdash
