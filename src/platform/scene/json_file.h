// Reading JSON files with error lines that name the file, and the line and column of bad JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lapdash {

// Reads the whole file at path into text; false with "PATH: cannot read the file (...)" in
// error when it is missing, a folder or unreadable.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

// Reads and parses the JSON file at path. On failure returns false and sets error to one line:
// "PATH: cannot read the file (...)" or "PATH:LINE:COLUMN: malformed JSON: ...".
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error);

// Parses JSON text that came from path (for the error line only); false and error as above.
bool ParseJsonText(const std::string& path, std::string_view text, nlohmann::json& out,
                   std::string& error);

// "PATH:LINE:COLUMN: malformed JSON: ..." for a parse error of the JSON parser: byte is its
// count of bytes read (the bad one included), what its message.
std::string MalformedJsonLine(const std::string& path, std::string_view text, std::size_t byte,
                              std::string_view what);

// The 1-based line and column of the character at a 0-based byte offset of text (an offset past
// the end is the position just after the last character).
void LineAndColumn(std::string_view text, std::size_t offset, int& line, int& column);

}  // namespace lapdash
