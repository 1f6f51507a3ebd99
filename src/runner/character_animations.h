// CharacterAnimations: turns a runner's requested animation state into one trigger on its
// animation controller, at the next physics step after the request changes.
#pragma once

#include <string_view>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "runner/animation_state.h"

namespace lapdash {

class Animator;
class SceneObject;

// Sits on a runner model next to its Animator. Other components write currentState at any
// time; each physics step applies it when it differs from the last applied state, so several
// requests between two steps collapse into the last one.
class CharacterAnimations : public Component {
 public:
  // The most recently created CharacterAnimations (null once that one is destroyed).
  static CharacterAnimations* instance;

  // The animation controller on the same object, found before the first frame (one set by the
  // scene stays when the object has none).
  Ref<Animator> thisAnimator;
  // The requested state; written by other components.
  AnimationState currentState = AnimationState::Running;
  // The last state whose trigger was set.
  AnimationState previousState = AnimationState::Running;

  // Forgets the class-wide instance when it is this one.
  ~CharacterAnimations() override;

  // Becomes the class-wide instance.
  void Awake() override;
  // Requests None and takes the Animator of the same object.
  void Start() override;
  // Applies the requested state (CharacterAnimationState).
  void FixedUpdate() override;
  // Forgets the class-wide instance when it is this one.
  void OnDestroy() override;

  // Sets the trigger of currentState when it differs from previousState, and records it.
  void CharacterAnimationState();
  // Whether the current state on layer 0 of thisAnimator is named name (during a transition,
  // the state being left).
  bool CheckAnimationIsRunning(std::string_view name) const;
  // A routine for the caller to start on its own component: after delayTime seconds of game
  // time it requests state, and replays "Jumping" at once when Jumping is already applied.
  Routine StateChangerDelayed(AnimationState state, float delayTime);
};

// Registers AnimationState and CharacterAnimations with their fields; idempotent.
void RegisterCharacterAnimationsKind();

}  // namespace lapdash
