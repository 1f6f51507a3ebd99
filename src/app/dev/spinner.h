// Spinner: turns its object about one axis at a steady speed (development sample component).
#pragma once

#include "platform/core/component.h"

namespace lapdash {

// The axis a Spinner turns about.
enum class SpinAxis { X, Y, Z };

// Turns its object about a local axis every frame; the angle is game time driven, so it stops
// while the time scale is 0.
class Spinner : public Component {
 public:
  float degreesPerSecond = 90.0f;  // turning speed, degrees per second of game time
  SpinAxis axis = SpinAxis::Y;     // the axis turned about
  float angle = 0.0f;              // the current angle, degrees in [0, 360)

  // Advances the angle by the frame's game time and sets the local rotation.
  void Update() override;
};

// Registers Spinner and SpinAxis.
void RegisterSpinnerKind();

}  // namespace lapdash
