// Physics layers and layer masks, and whether a query sees trigger volumes.
#pragma once

#include <cstdint>

namespace lapdash {

// Number of physics layers; an object's layer is 0 to kLayerCount - 1.
inline constexpr int kLayerCount = 32;

// The layer that ray casts with the default mask skip ("Ignore Raycast").
inline constexpr int kIgnoreRaycastLayer = 2;

// A mask with every layer set.
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

// The mask ray casts use when none is given: every layer but kIgnoreRaycastLayer.
inline constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

// The mask bit of one layer (0 for a layer outside 0 to 31).
constexpr std::uint32_t LayerBit(int layer) {
  return layer >= 0 && layer < kLayerCount ? (1u << layer) : 0u;
}

// Whether a query reports trigger volumes.
enum class QueryTriggers : std::uint8_t {
  Collide,  // trigger volumes are hit like solid colliders (the default)
  Ignore,   // trigger volumes are skipped
};

}  // namespace lapdash
