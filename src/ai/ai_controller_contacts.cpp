// The AI runner and its mover's contacts: wall jumps off "Jump" walls, turns at sliding walls,
// super-jump pads.
#include "ai/ai_controller.h"
#include "platform/core/engine.h"
#include "platform/physics/mover_contact.h"
#include "runner/character_animations.h"
#include "runner/track_markers.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

namespace {

// Seconds to the second impulse after a wall jump.
constexpr float kWallExtraJumpDelay = 0.5f;
// Seconds a super-jump pad blocks the sensed jumps and keeps relaunching the runner.
constexpr float kSuperJumpSeconds = 1.0f;
// Seconds before a wall jump replays the jump already playing.
constexpr float kJumpReplayDelay = 0.05f;

}  // namespace

void AIController::ChangeDirectionBasedOnJump(const MoverContact& hit) {
  TurnAwayFromWall(GetTransform(), hit.normal);
}

void AIController::OnMoverContact(const MoverContact& contact) {
  if (ignored_ || !contact.object || contact.object->IsBeingDestroyed()) return;
  const SceneObject& piece = *contact.object;
  if (!Grounded()) {
    if (TagIs(piece, kTagJump) && !cantJump) {
      // A wall that refuses AI runners on this side ends the contact, the pad test included.
      if (const auto* rule = piece.GetComponent<JumpObjectProperty>();
          rule && !rule->PlayerCanChangeDirection(GetTransform().Position(), true)) {
        return;
      }
      verticalVelocity = jumpFroce;
      // Off the wall along its normal: the move copies this into lastMove.
      moveVector = contact.normal;
      ChangeDirectionBasedOnJump(contact);
      InvokeOnce("ExtraJumping", kWallExtraJumpDelay);
      if (!haveExtraJump) {
        // The first wall jump leaves the animation alone.
        haveExtraJump = true;
      } else if (InState(kStateJumping)) {
        if (CharacterAnimations* states = charAnimScript.Get()) {
          StartRoutine(states->StateChangerDelayed(AnimationState::Jumping, kJumpReplayDelay));
        }
      } else {
        SetState(AnimationState::Jumping);
      }
    }
    if (TagContains(piece, kTagSliding)) ChangeDirectionBasedOnJump(contact);
  }

  if (TagContains(piece, kTagSuperForce)) {
    const auto* pad = piece.GetComponent<SuperJumpObject>();
    if (!pad) {
      ReportMalformedPiece(piece, "is a super-jump pad without a SuperJumpObject");
      return;
    }
    cantJump = true;
    superJump = true;
    superJumpForce = pad->mySuperForce;
    InvokeOnce("SuperJumpCompleted", kSuperJumpSeconds);
  }
}

}  // namespace lapdash
