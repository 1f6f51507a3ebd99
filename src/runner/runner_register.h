// The registration of every runner and track kind with the reflection registry.
#pragma once

namespace lapdash {

// Registers the runner kinds (markers, heading setter, player's runner, animation states,
// moving pieces and camera); idempotent.
void RegisterRunnerKinds();

}  // namespace lapdash
