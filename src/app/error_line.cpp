/*
 * Puts an error on one line: the program's name, an optional command and the shortened text.
 */
#include "app/error_line.h"

#include <ostream>

#include "platform/json/json_file.h"

namespace lapdash {

void WriteErrorLine(std::ostream& err, std::string_view command, std::string_view line) {
  err << "lapdash";
  if (!command.empty()) err << " " << command;
  err << ": " << ShortText(line, kMaxErrorLine) << "\n";
  err.flush();
}

}  // namespace lapdash
