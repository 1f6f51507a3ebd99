// Reading JSON text and files for the engine's readers of outside files: one error line that
// names the file, and the line and column of bad JSON; a bound on nesting so that no reader (nor
// anything that walks a value it read) recurses without limit; short excerpts of values for
// error lines.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lapdash {

// Objects and lists nest at most this deep in a file the engine reads (the top value is level
// 1); deeper text is refused as malformed.
constexpr int kMaxJsonDepth = 64;

// Error lines echo at most about this many characters of a value.
constexpr std::size_t kJsonExcerptChars = 40;

// Reads the whole file at path into text; false with "PATH: cannot read the file (...)" in
// error when it is missing, a folder or unreadable.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

// Reads and parses the JSON file at path. On failure returns false and sets error to one line:
// "PATH: cannot read the file (...)" or "PATH:LINE:COLUMN: malformed JSON: ...".
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error);

// Parses JSON text that came from path (for the error line only); false and error as above.
// Every failure of the parser is one of these lines, a number too large for a double and
// nesting deeper than kMaxJsonDepth included.
bool ParseJsonText(const std::string& path, std::string_view text, nlohmann::json& out,
                   std::string& error);

// A streaming reader of JSON text that keeps the parser's error instead of throwing it; the
// readers that take a document apart as it streams by derive from it.
class JsonSaxReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool parse_error(std::size_t byte, const std::string&,
                   const nlohmann::detail::exception& e) override {
    errorByte = byte;
    errorWhat = e.what();
    return false;
  }

  bool tooDeep = false;       // the text nests deeper than kMaxJsonDepth
  std::size_t errorByte = 0;  // where the parser stopped, in bytes read
  std::string errorWhat;      // the parser's message
};

// Where and why JSON text does not parse.
struct JsonParseFailure {
  int line = 1;         // 1-based
  int column = 1;       // 1-based
  std::string message;  // the parser's reason, without its position
};

// Parses JSON text into out; false with failure set on any failure of the parser (as above).
bool ParseJson(std::string_view text, nlohmann::json& out, JsonParseFailure& failure);

// "PATH:LINE:COLUMN: malformed JSON: ..." for a parse error of the JSON parser: byte is its
// count of bytes read (the bad one included), what its message.
std::string MalformedJsonLine(const std::string& path, std::string_view text, std::size_t byte,
                              std::string_view what);

// The malformed-JSON line for text whose nesting passes kMaxJsonDepth, pointing at the opening
// bracket that goes one level too deep.
std::string TooDeepJsonLine(const std::string& path, std::string_view text);

// The 1-based line and column of the character at a 0-based byte offset of text (an offset past
// the end is the position just after the last character).
void LineAndColumn(std::string_view text, std::size_t offset, int& line, int& column);

// A name or key from a file as an error line shows it: whole when short, else its start (cut
// at a character boundary) and "..."; control characters as escapes ("\n", "\x01").
std::string ShortText(std::string_view text, std::size_t limit = 2 * kJsonExcerptChars);

// The start of value as compact JSON, at most about limit characters: a longer value ends in
// "...". Its cost follows the excerpt, not the size of the value.
std::string JsonExcerpt(const nlohmann::json& value, std::size_t limit = kJsonExcerptChars);

}  // namespace lapdash
