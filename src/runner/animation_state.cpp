/*
 * Translates a requested state into the trigger name that CharacterAnimations sets in its physics
 * step, and lists the same states by name and number for reflection.
 */
#include "runner/animation_state.h"

#include "platform/reflect/kind_builder.h"

namespace lapdash {

std::string_view TriggerOf(AnimationState state) {
  switch (state) {
    case AnimationState::Jumping:
      return kTriggerJumping;
    case AnimationState::Swinning:
      return kTriggerSwining;
    case AnimationState::Win:
      return kTriggerHipHopDance;
    case AnimationState::Defeated:
      return kTriggerDefeated;
    case AnimationState::Roll:
      return kTriggerRoll;
    case AnimationState::Slide:
      return kTriggerSlide;
    case AnimationState::Hold:
      return kTriggerHold;
    // Enumerator and trigger names can differ, as here with Clamp and "Hang", so a registered
    // state name cannot stand in for its trigger.
    case AnimationState::Clamp:
      return kTriggerHang;
    case AnimationState::Falling:
      return kTriggerFalling;
    // CharacterAnimations::Start requests None (10) while previousState begins as Running (0);
    // unless either changes first, the next physics step sees a difference and sets "Running"
    // through this branch.
    default:
      // Running, None and any value a scene or a cast could put here.
      return kTriggerRunning;
  }
}

void RegisterAnimationStateEnum() {
  // These numbers are written by hand and must match the enumerators in the header.
  RegisterEnum<AnimationState>("AnimationState", {{"Running", 0},
                                                  {"Jumping", 1},
                                                  {"Swinning", 2},
                                                  {"Win", 3},
                                                  {"Defeated", 4},
                                                  {"Roll", 5},
                                                  {"Slide", 6},
                                                  {"Hold", 7},
                                                  {"Clamp", 8},
                                                  {"Falling", 9},
                                                  {"None", 10}});
}

}  // namespace lapdash
