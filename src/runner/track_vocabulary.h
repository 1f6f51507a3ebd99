// The words of the track: the tags, object names and physics layers by which runners tell the
// pieces apart, and the two tag tests (whole tag, or a piece of the tag text).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/scene_object.h"

namespace lapdash {

// The player's runner (tested exactly).
inline constexpr std::string_view kTagPlayer = "Player";
// Every AI runner (tested exactly).
inline constexpr std::string_view kTagAIEnemy = "AIEnemy";
// A wall to turn at and jump off (tested exactly).
inline constexpr std::string_view kTagJump = "Jump";
// An obstacle that AI runners jump over (tested exactly).
inline constexpr std::string_view kTagJustJump = "JustJump";
// A wall the runner slides down and turns away from (a piece of the tag text).
inline constexpr std::string_view kTagSliding = "Sliding";
// A super-jump pad (a piece of the tag text).
inline constexpr std::string_view kTagSuperForce = "SuperForce";
// A slide ramp as the AI runners see it (tested exactly).
inline constexpr std::string_view kTagKaydirak = "Kaydirak";
// A water pool volume (tested exactly).
inline constexpr std::string_view kTagPool = "Pool";
// A stretch of hand-holds (tested exactly).
inline constexpr std::string_view kTagHold = "Hold";
// A climbing bar volume (tested exactly).
inline constexpr std::string_view kTagTirmanmaCubugu = "TirmanmaCubugu";
// A rope volume (tested exactly).
inline constexpr std::string_view kTagRope = "Rope";
// A pole volume (tested exactly).
inline constexpr std::string_view kTagDirek = "Direk";

// The rope's right end: a child of the rope's parent.
inline constexpr std::string_view kNameRight = "Right";
// The rope's left end: a child of the rope's parent.
inline constexpr std::string_view kNameLeft = "Left";
// Where a pole carries the runner: a child of the pole's parent.
inline constexpr std::string_view kNameBottom = "Bottom";

// The layer of the walls that the player's backward ray finds.
inline constexpr int kWallLayer = 9;
// The mask of the wall layer (512).
inline constexpr std::uint32_t kWallLayerMask = 1u << kWallLayer;
// The layer of the slide ramps.
inline constexpr int kSlideLayer = 12;
// The mask of the slide layer (4096).
inline constexpr std::uint32_t kSlideLayerMask = 1u << kSlideLayer;

// Whether the object's whole tag is this text.
inline bool TagIs(const SceneObject& object, std::string_view tag) {
  return object.tag == tag;
}
// Whether the object's tag holds this text anywhere in it.
inline bool TagContains(const SceneObject& object, std::string_view text) {
  return object.tag.find(text) != std::string::npos;
}

}  // namespace lapdash
