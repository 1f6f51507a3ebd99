// The perspective camera: where the 3D scene is seen from. The first active, enabled camera in
// object order renders.
#pragma once

#include <optional>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/vector3.h"

namespace lapdash {

// A perspective view along its object's +z, with y up on the screen.
class Camera : public Component {
 public:
  // Joins the engine's render system, which picks the first active one.
  void Awake() override;
  // Leaves the render system.
  void OnDestroy() override;

  // Vertical field of view, degrees.
  float fieldOfView = 60.0f;
  // Distance to the near clip plane, units.
  float nearClip = 0.3f;
  // Distance to the far clip plane, units.
  float farClip = 1000.0f;
  // What the screen is cleared to behind the scene.
  Color backgroundColor = Color{0.19f, 0.30f, 0.47f, 1.0f};

 private:
  friend class RenderSystem;
  int renderSlot_ = -1;
};

// A point on the screen: pixels from the top-left corner, and the distance along the view.
struct ScreenPoint {
  float x = 0;      // pixels from the left edge
  float y = 0;      // pixels from the top edge
  float depth = 0;  // units in front of the camera along its forward axis
};

// Where a world point lands on a widthPixels x heightPixels screen seen through camera; none when
// it is behind the camera.
std::optional<ScreenPoint> WorldToScreenPoint(const Camera& camera, Vector3 world, int widthPixels,
                                              int heightPixels);

}  // namespace lapdash
