/*
 * Reads text and JSON files and turns each failure into one error line that starts with the path.
 * A JSON read loads the whole text, then parses it; the parser's exception is caught here and its
 * byte count is converted into a line and column in that same text.
 */
#include "platform/scene/json_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace lapdash {

void LineAndColumn(std::string_view text, std::size_t offset, int& line, int& column) {
  offset = std::min(offset, text.size());
  line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  column = static_cast<int>(offset - lineStart) + 1;
}

std::string MalformedJsonLine(const std::string& path, std::string_view text, std::size_t byte,
                              std::string_view what) {
  // Point at the byte the parser stopped on. Its message starts with a prefix and its own line
  // count (which counts a line break it stopped on as the next line); the file position
  // replaces both.
  int line = 1;
  int column = 1;
  // The parser counts the bad byte itself, so its 0-based offset is one less; a count of 0 stays
  // at the start.
  LineAndColumn(text, byte > 0 ? byte - 1 : 0, line, column);
  std::string_view message = what;
  // Cuts everything up to the ": " that follows the parser's own column number. A message without
  // that pattern is kept whole.
  const std::size_t columnAt = message.find(", column ");
  if (columnAt != std::string_view::npos) {
    const std::size_t colon = message.find(": ", columnAt);
    if (colon != std::string_view::npos) message = message.substr(colon + 2);
  }
  return path + ":" + std::to_string(line) + ":" + std::to_string(column) +
         ": malformed JSON: " + std::string(message);
}

bool ParseJsonText(const std::string& path, std::string_view text, nlohmann::json& out,
                   std::string& error) {
  try {
    out = nlohmann::json::parse(text.begin(), text.end());
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    error = MalformedJsonLine(path, text, e.byte, e.what());
    return false;
  }
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    error = path + ": cannot read the file (no such file)";
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    error = path + ": cannot read the file (it is a folder)";
    return false;
  }
  // Opening at the end makes tellg give the file size, which is why the read must first seek back
  // to the start.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = path + ": cannot read the file (it cannot be opened)";
    return false;
  }
  // One read of the whole file: scene files run to megabytes.
  text.assign(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in) {
    error = path + ": cannot read the file (read error)";
    return false;
  }
  return true;
}

bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error) {
  std::string text;
  // A failed read skips the parse, so error keeps the read's message.
  return ReadTextFile(path, text, error) && ParseJsonText(path, text, out, error);
}

}  // namespace lapdash
