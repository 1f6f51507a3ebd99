// AiKit: gives each AI runner of a level its own kit colour, none equal to another's or to the
// player's runner's.
#pragma once

#include <cstddef>

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace lapdash {

// The kit colour of the AI runner at index (in creation order) when the player's runner wears
// avoid: the colours of a fixed palette of clear, far-apart kits, leaving out any too close to
// avoid, then hues further round the colour wheel; no two indexes get the same colour.
Color AiKitColour(std::size_t index, Color avoid);

// On an AI runner's root next to its AIController; before the first frame it paints the
// RunnerLook of the runner's model with AiKitColour of its place among the level's AI runners.
class AiKit : public Component {
 public:
  void Start() override;
};

// Registers "AiKit".
void RegisterAiKitKind();

}  // namespace lapdash
