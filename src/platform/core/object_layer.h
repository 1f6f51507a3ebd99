// The physics layer of a scene object: reads and assigns like an int, and counts every change
// so that the physics world's per-layer summaries of its broadphase can tell when to look again.
#pragma once

#include <cstdint>

namespace lapdash {

class ObjectLayer {
 public:
  ObjectLayer() = default;
  ObjectLayer(const ObjectLayer&) = default;
  // Sets the layer (0 to 31 for the physics masks); a new value counts as a change.
  ObjectLayer& operator=(int value);
  // Takes another object's layer value.
  ObjectLayer& operator=(const ObjectLayer& other) { return *this = other.value_; }
  // The layer.
  operator int() const { return value_; }

  // How many layer changes every object of the process has had so far: equal numbers mean no
  // object's layer changed in between.
  static std::uint64_t Changes();

 private:
  int value_ = 0;
};

}  // namespace lapdash
