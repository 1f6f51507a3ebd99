// Registration of every component kind the game can name in scene files.
#pragma once

namespace lapdash {

// Registers the engine's kinds, the development sample kinds and the game's kinds (idempotent);
// the executable calls it before loading any scene.
void RegisterAllKinds();

}  // namespace lapdash
