/*
 * Decides whether a runner may use a wall, and gives the reflection registry the names under which
 * the markers' fields and headings are known. The wall test changes nothing: it weighs the
 * marker's flags and the x of its transform against the position the caller passes in.
 */
#include "runner/track_markers.h"

#include "platform/core/transform.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

// The two pass flags override the side rule, and after them only x counts. With the wall at x = 5
// and justFromRight true, a runner at 7 may use it and one at 3 may not; with justFromRight false
// the answers swap.
bool JumpObjectProperty::PlayerCanChangeDirection(Vector3 currentPositionPlayer, bool isAi) const {
  if (everyoneCanPass) return true;
  if (aiCanPass && isAi) return true;
  // A runner exactly at the wall's x counts as being on its left.
  if (GetTransform().Position().x < currentPositionPlayer.x) return justFromRight;
  return !justFromRight;
}

void RegisterTrackMarkerKinds() {
  RegisterEnum<LookDirection>("LookDirection", {{"left", -90}, {"right", 90}});
  RegisterEnum<LookVectors>("LookVectors", {{"left", -90}, {"right", 90}});
  RegisterEnum<PlayerDirection>("PlayerDirection", {{"Left", -90}, {"Right", 90}});
  RegisterKind<JumpObjectProperty>("JumpObjectProperty")
      .Field("justFromRight", &JumpObjectProperty::justFromRight)
      .Field("aiCanPass", &JumpObjectProperty::aiCanPass)
      .Field("everyoneCanPass", &JumpObjectProperty::everyoneCanPass)
      .Field("doubleJump", &JumpObjectProperty::doubleJump);
  RegisterKind<SlideObject>("SlideObject").Field("playerLooking", &SlideObject::playerLooking);
  RegisterKind<SlidingJumpObject>("SlidingJumpObject")
      .Field("canJump", &SlidingJumpObject::canJump);
  RegisterKind<SuperJumpObject>("SuperJumpObject")
      .Field("freezeXPosition", &SuperJumpObject::freezeXPosition)
      .Field("playerDirectionLeft", &SuperJumpObject::playerDirectionLeft)
      .Field("mySuperForce", &SuperJumpObject::mySuperForce);
  RegisterKind<TirmanmaCubugu>("TirmanmaCubugu")
      .Field("moveUp", &TirmanmaCubugu::moveUp)
      .Field("playerLooks", &TirmanmaCubugu::playerLooks);
  RegisterKind<Direk>("Direk")
      .Field("playerDirection", &Direk::playerDirection)
      .Field("transportToBottom", &Direk::transportToBottom);
}

}  // namespace lapdash
