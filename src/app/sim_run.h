// `lapdash sim`: a scene run headless with a fixed frame time, scripted taps and a seed, traced.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "app/sim_options.h"
#include "platform/core/scene_list.h"

namespace lapdash {

// The exit status of a run that could not start because of its input.
inline constexpr int kExitBadInput = 2;

class Engine;

// The scene a run starts with: a file, and its index when it came from the scene list.
struct SceneChoice {
  std::string file;    // the scene file
  int listIndex = -1;  // its index in the scene list, or -1 for a file given by path
};

// Finds the scene options.scene names (an existing file first, then a scene of the list by
// index or by name) and reads the scene list into list; false with error set to one line.
bool ChooseScene(const SimOptions& options, SceneList& list, SceneChoice& choice,
                 std::string& error);

// Loads the chosen scene into engine now (its scene list and loader already set); the one-line
// problem when it does not load.
std::optional<std::string> LoadChosenScene(Engine& engine, const SceneChoice& choice);

// Runs one headless sim. Trace lines go to options.traceFile, or to out; bad input (a missing or
// bad scene file, an unknown watch path, bad option values) is one line on err and
// kExitBadInput, with nothing written to the preferences file. Returns 0 after a full run,
// which ends with Engine::Quit (flushing the preferences store).
int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lapdash
