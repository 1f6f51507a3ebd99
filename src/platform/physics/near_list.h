// A caller's memo of the static solid colliders near a place, kept between queries (see
// PhysicsWorld::QueryAabbNear).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/shapes.h"

namespace lapdash {

struct NearList {
  // One static solid collider whose broadphase box meets box.
  struct Entry {
    Aabb fatBounds;          // its broadphase box as the list was made
    std::int32_t proxy = 0;  // its record in the world
  };
  Aabb box;                        // the region the list covers
  std::uint64_t version = 0;       // the static solid tree's version when it was made
  std::uint64_t layerChanges = 0;  // the world's count of layer changes seen then
  bool valid = false;              // made at least once
  std::vector<Entry> entries;
};

}  // namespace lapdash
