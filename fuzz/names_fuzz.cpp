// Fuzzes the reader of the names file "yenibots" (ParseNames): the bytes as the file's text.
// Whatever the text, the names hold no double quote, and joined with "," they give back the
// text without its double quotes (nothing is lost or trimmed).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "race/game_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = lapdash::ParseNames(text);
  if (names.empty()) std::abort();  // even an empty file is one (empty) name
  std::string joined, bare;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].find('"') != std::string::npos) {
      std::fprintf(stderr, "name %zu holds a double quote\n", i);
      std::abort();
    }
    if (i) joined += ',';
    joined += names[i];
  }
  for (const char c : text)
    if (c != '"') bare += c;
  if (joined != bare) {
    std::fprintf(stderr, "the names joined do not give back the text\n");
    std::abort();
  }
  return 0;
}
