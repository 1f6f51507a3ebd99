// The registration of the AI runner kinds with the reflection registry.
#pragma once

namespace lapdash {

// Registers the runner kinds it builds on and AIController and AiKit; idempotent.
void RegisterAiKinds();

}  // namespace lapdash
