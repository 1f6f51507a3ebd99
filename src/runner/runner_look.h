// The colour of one runner: tints the kit parts of the runner model (hips, torso, upper arms,
// legs) and leaves the skin (head, forearms) and the shoes and eyes as they are.
#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace lapdash {

// On the root of a runner model; paints its kit parts in one colour when it wakes.
class RunnerLook : public Component {
 public:
  // The kit colour.
  Color color = Color{0.2f, 0.45f, 0.9f, 1.0f};

  // Paints the kit parts.
  void Awake() override { Apply(); }
  // Paints the kit parts in color (after a change of color by game code).
  void Apply();
  // Sets color and paints the kit parts.
  void SetColor(Color newColor) {
    color = newColor;
    Apply();
  }
};

// Registers "RunnerLook" (field "color", operation "Apply").
void RegisterRunnerLookKind();

}  // namespace lapdash
