// `lapdash sim`: a scene run headless with a fixed frame time, scripted input and a seed, traced.
#pragma once

#include <ostream>

#include "app/sim_options.h"

namespace lapdash {

// Runs one headless sim. Trace lines go to options.traceFile, or to out; bad input (a missing or
// bad scene file, an unknown watch or press path, option values out of range) is one line on
// err and kExitBadInput, with no trace file and nothing written to the preferences file.
// Returns 0 after a full run, which ends with Engine::Quit (flushing the preferences store).
int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lapdash
