// Registers the collider kinds with the reflection registry, so scene files can set them.
#pragma once

namespace lapdash {

// Registers BoxCollider, SphereCollider and CapsuleCollider with their fields (idempotent).
void RegisterPhysicsKinds();

}  // namespace lapdash
