// Registration of the animation kinds with the engine's registry.
#pragma once

namespace lapdash {

// Registers "Animator" (fields "controller" and "speed").
void RegisterAnimKinds();

}  // namespace lapdash
