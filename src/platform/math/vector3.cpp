/*
 * Renders a vector as text through the header's fmt::formatter specialization.
 */
#include "platform/math/vector3.h"

#include <fmt/format.h>

namespace lapdash {

std::string Vector3::ToString() const {
  return fmt::format("{}", *this);
}

}  // namespace lapdash
