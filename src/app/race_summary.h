// The outcome of a race as a headless run reports it in its summary line.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace lapdash {

class Engine;

// {"ended", "end", "order", "eliminations": [{"name", "time"}], "player": "won" | "lost" |
// null, "progress": {...}} for a scene with a RankManager; null for any other scene.
nlohmann::json RaceSummary(Engine& engine);

}  // namespace lapdash
