// The runner animation states, the trigger each one sets on a runner's animation controller, and
// the controller's state and trigger names that the runners test.
#pragma once

#include <cstdint>
#include <string_view>

namespace lapdash {

// A requested animation state of a runner; CharacterAnimations turns it into one trigger.
enum class AnimationState : std::int32_t {
  Running = 0,   // the running loop
  Jumping = 1,   // a jump
  Swinning = 2,  // swinging (nothing requests it)
  Win = 3,       // the winner's dance (nothing requests it)
  Defeated = 4,  // the loser's pose (nothing requests it)
  Roll = 5,      // rolling through a roller
  Slide = 6,     // sliding down a ramp
  Hold = 7,      // hanging on a rope or hand-holds
  Clamp = 8,     // hanging on a climbing bar
  Falling = 9,   // falling
  None = 10,     // no request yet; sets the running trigger like Running
};

// Trigger names on a runner's animation controller.
inline constexpr std::string_view kTriggerRunning = "Running";
// The jump trigger.
inline constexpr std::string_view kTriggerJumping = "Jumping";
// The swing trigger (spelt with one n on the controller).
inline constexpr std::string_view kTriggerSwining = "Swining";
// The winner's dance trigger.
inline constexpr std::string_view kTriggerHipHopDance = "HipHopDance";
// The loser's trigger.
inline constexpr std::string_view kTriggerDefeated = "Defeated";
// The roll trigger.
inline constexpr std::string_view kTriggerRoll = "Roll";
// The slide trigger.
inline constexpr std::string_view kTriggerSlide = "Slide";
// The rope and hand-hold trigger.
inline constexpr std::string_view kTriggerHold = "Hold";
// The climbing-bar trigger.
inline constexpr std::string_view kTriggerHang = "Hang";
// The fall trigger.
inline constexpr std::string_view kTriggerFalling = "Falling";

// State names on layer 0 of a runner's animation controller.
inline constexpr std::string_view kStateKosma = "Kosma";
// The jump state.
inline constexpr std::string_view kStateJumping = "Jumping";
// Hanging on a rope or hand-holds.
inline constexpr std::string_view kStateHoldRope = "HoldRope";
// The fall state.
inline constexpr std::string_view kStateYenifalling = "Yenifalling";
// The slide state.
inline constexpr std::string_view kStateSliding = "Sliding";

// The trigger that applying state sets; any value outside Jumping..Falling sets "Running".
std::string_view TriggerOf(AnimationState state);

// Registers AnimationState with the reflection registry (by name and value); idempotent.
void RegisterAnimationStateEnum();

}  // namespace lapdash
