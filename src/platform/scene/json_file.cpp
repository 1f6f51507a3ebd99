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

bool ParseJsonText(const std::string& path, std::string_view text, nlohmann::json& out,
                   std::string& error) {
  try {
    out = nlohmann::json::parse(text.begin(), text.end());
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    // The parser counts the bytes it read, the bad one included; point at that byte. Its own
    // message starts with a prefix and its own line count, which the file position replaces.
    int line = 1;
    int column = 1;
    LineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0, line, column);
    std::string message = e.what();
    const std::size_t columnAt = message.find(", column ");
    if (columnAt != std::string::npos) {
      const std::size_t colon = message.find(": ", columnAt);
      if (colon != std::string::npos) message = message.substr(colon + 2);
    }
    error = path + ":" + std::to_string(line) + ":" + std::to_string(column) +
            ": malformed JSON: " + message;
    return false;
  }
}

bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string& error) {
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
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = path + ": cannot read the file (it cannot be opened)";
    return false;
  }
  // One read of the whole file: scene files run to megabytes.
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in) {
    error = path + ": cannot read the file (read error)";
    return false;
  }
  return ParseJsonText(path, text, out, error);
}

}  // namespace lapdash
