// Reading a JSON file with error lines that name the file, and the line and column of bad JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lapdash {

// Reads and parses the JSON file at path. On failure returns false and sets error to one line:
// "PATH: cannot read the file (...)" or "PATH:LINE:COLUMN: malformed JSON: ...".
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error);

// Parses JSON text that came from path (for the error line only); false and error as above.
bool ParseJsonText(const std::string& path, std::string_view text, nlohmann::json& out,
                   std::string& error);

// The 1-based line and column of the character at a 0-based byte offset of text (an offset past
// the end is the position just after the last character).
void LineAndColumn(std::string_view text, std::size_t offset, int& line, int& column);

}  // namespace lapdash
