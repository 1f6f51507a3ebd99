// What draws an object: the base of the mesh and sprite renderers. The component's enabled
// flag is the renderer on/off switch; a hidden (inactive) object is never drawn.
#pragma once

#include "platform/core/component.h"

namespace lapdash {

class RenderSystem;

// A component that draws its object; switch it off with SetEnabled(false).
class Renderer : public Component {
 public:
  // Joins the engine's render system (made on first use, with the null renderer).
  void Awake() override;
  // Leaves the render system.
  void OnDestroy() override;

 private:
  friend class RenderSystem;
  int renderSlot_ = -1;  // index of this renderer's record in the render system
};

}  // namespace lapdash
