// Fuzzes the reader of the world-time service's answer (WorldTimeDate): the bytes as the answer's
// text. Whatever the text, the date is empty or the 8 characters at index 12 of the third line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "menu/date_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string date = lapdash::WorldTimeDate(text);
  if (date.empty()) return 0;
  std::size_t start = 0;
  for (int line = 0; line < 2; ++line)
    start = text.find('\n', start) + 1;
  if (date.size() != 8 || text.substr(start + 12, 8) != date) {
    std::fprintf(stderr, "the date is not the third line's characters 12 to 19\n");
    std::abort();
  }
  return 0;
}
