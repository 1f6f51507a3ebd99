// `lapdash sim`: a scene run headless with a fixed frame time, scripted taps and a seed, traced.
#pragma once

#include <ostream>

#include "app/sim_options.h"

namespace lapdash {

// The exit status of a run that could not start because of its input.
inline constexpr int kExitBadInput = 2;

// Runs one headless sim. Trace lines go to options.traceFile, or to out; bad input (a missing or
// bad scene file, an unknown watch path, bad option values) is one line on err and
// kExitBadInput, with nothing written to the preferences file. Returns 0 after a full run,
// which ends with Engine::Quit (flushing the preferences store).
int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lapdash
