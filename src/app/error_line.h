// The one line on stderr that ends every bad input the executable is given.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace lapdash {

// The most bytes of an error line's text before it is cut: an argument of any size is echoed
// in part only.
inline constexpr std::size_t kMaxErrorLine = 500;

// Writes "lapdash COMMAND: LINE" (or "lapdash: LINE" for an empty command) and a newline to err,
// and flushes: LINE is cut after kMaxErrorLine bytes (ending in "...") and its control
// characters are escaped, so input of any size or shape gives one short line.
void WriteErrorLine(std::ostream& err, std::string_view command, std::string_view line);

}  // namespace lapdash
