// The command line of the lapdash executable: play, shot and sim.
#pragma once

#include <ostream>

namespace lapdash {

// Parses the command line and runs the subcommand; `lapdash` alone is `lapdash play`. Returns
// the exit status (2 for bad input, which gets one line on err).
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace lapdash
