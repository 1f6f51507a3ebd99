// Registration of the component kinds the engine layer itself defines.
#pragma once

namespace lapdash {

// Registers every engine-layer component kind with the reflection registry (colliders, and the
// kinds of later engine folders as they arrive); idempotent. Call before loading any scene.
void RegisterEngineKinds();

}  // namespace lapdash
