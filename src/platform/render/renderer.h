// What draws an object: the base of the mesh and sprite renderers. The component's enabled
// flag is the renderer on/off switch; a hidden (inactive) object is never drawn.
#pragma once

#include "platform/core/component.h"

namespace lapdash {

// A component that draws its object; switch it off with SetEnabled(false).
class Renderer : public Component {};

}  // namespace lapdash
