#include "runner/character_animations.h"

#include "platform/anim/animator.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"
#include "runner/watched_refs.h"

namespace lapdash {

CharacterAnimations* CharacterAnimations::instance = nullptr;

CharacterAnimations::CharacterAnimations() : alive_(std::make_shared<bool>(true)) {}

CharacterAnimations::~CharacterAnimations() {
  if (instance == this) instance = nullptr;
}

void CharacterAnimations::Awake() {
  instance = this;
  WatchedRefs<CharacterAnimations>::Of(GetEngine()).Add(*this);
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
  StopWatching(GetEngine(), *this);
}

void CharacterAnimations::ForgetObject(const SceneObject& object) {
  if (thisAnimator && &thisAnimator->GetObject() == &object) thisAnimator = nullptr;
}

void CharacterAnimations::ForgetComponent(const Component& gone) {
  ForgetIf(thisAnimator, gone);
}

void CharacterAnimations::CharacterAnimationState() {
  if (currentState == previousState) return;
  if (thisAnimator) thisAnimator->SetTrigger(TriggerOf(currentState));
  previousState = currentState;
}

bool CharacterAnimations::CheckAnimationIsRunning(std::string_view name) const {
  return thisAnimator && thisAnimator->IsInState(name);
}

namespace {

// The delayed request itself. It belongs to the caller's component and may outlive self, so it
// holds self's life token, copied when the routine is made.
Routine StateChangerRoutine(CharacterAnimations* self, std::weak_ptr<bool> alive,
                            AnimationState state, float delayTime) {
  co_await WaitSeconds{delayTime};
  if (alive.expired()) co_return;
  self->currentState = state;
  // Already in Jumping: the physics step would see no change, so the jump is replayed here.
  if (state == self->previousState && state == AnimationState::Jumping && self->thisAnimator) {
    self->thisAnimator->SetTrigger(kTriggerJumping);
  }
}

}  // namespace

Routine CharacterAnimations::StateChangerDelayed(AnimationState state, float delayTime) {
  return StateChangerRoutine(this, alive_, state, delayTime);
}

void RegisterCharacterAnimationsKind() {
  RegisterAnimationStateEnum();
  RegisterKind<CharacterAnimations>("CharacterAnimations")
      .Field("thisAnimator", &CharacterAnimations::thisAnimator)
      .Field("currentState", &CharacterAnimations::currentState)
      .Field("previousState", &CharacterAnimations::previousState);
}

}  // namespace lapdash
