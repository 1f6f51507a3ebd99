#include "runner/character_animations.h"

#include "platform/anim/animator.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {

CharacterAnimations* CharacterAnimations::instance = nullptr;

CharacterAnimations::~CharacterAnimations() {
  if (instance == this) instance = nullptr;
}

void CharacterAnimations::Awake() {
  instance = this;
}

void CharacterAnimations::Start() {
  currentState = AnimationState::None;
  // The Animator of the same object; a model whose controller sits elsewhere keeps the one the
  // scene gave it.
  if (auto* own = GetObject().GetComponent<Animator>()) thisAnimator = own;
  if (!thisAnimator) {
    LogErrorFormat("CharacterAnimations on '{0}': no Animator on the same object",
                   GetObject().name);
  }
}

void CharacterAnimations::FixedUpdate() {
  CharacterAnimationState();
}

void CharacterAnimations::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CharacterAnimations::CharacterAnimationState() {
  if (currentState == previousState) return;
  if (Animator* animator = thisAnimator.Get()) animator->SetTrigger(TriggerOf(currentState));
  previousState = currentState;
}

bool CharacterAnimations::CheckAnimationIsRunning(std::string_view name) const {
  const Animator* animator = thisAnimator.Get();
  return animator && animator->IsInState(name);
}

namespace {

// The delayed request itself. It belongs to the caller's component and may outlive self, so it
// holds self as a Ref, which reads empty once self is freed.
Routine StateChangerRoutine(Ref<CharacterAnimations> self, AnimationState state, float delayTime) {
  co_await WaitSeconds{delayTime};
  if (!self) co_return;
  self->currentState = state;
  // Already in Jumping: the physics step would see no change, so the jump is replayed here.
  Animator* animator = self->thisAnimator.Get();
  if (state == self->previousState && state == AnimationState::Jumping && animator) {
    animator->SetTrigger(kTriggerJumping);
  }
}

}  // namespace

Routine CharacterAnimations::StateChangerDelayed(AnimationState state, float delayTime) {
  return StateChangerRoutine(Ref<CharacterAnimations>(this), state, delayTime);
}

void RegisterCharacterAnimationsKind() {
  RegisterAnimationStateEnum();
  RegisterKind<CharacterAnimations>("CharacterAnimations")
      .Field("thisAnimator", &CharacterAnimations::thisAnimator)
      .Field("currentState", &CharacterAnimations::currentState)
      .Field("previousState", &CharacterAnimations::previousState);
}

}  // namespace lapdash
