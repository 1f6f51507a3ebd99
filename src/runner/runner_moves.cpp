/*
 * Holds the movement, lookup and model-hiding steps that runner classes call, with the state they
 * need passed in by the caller. The finders return an empty result when a piece cannot be used,
 * and route setup errors through the caller's MalformedPieces. The two placing functions start a
 * tween and return at once; the rest of the caller's work belongs in the callback, which runs when
 * the tween completes.
 */
#include "runner/runner_moves.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/log/log.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/physics_world.h"
#include "platform/render/particle_effect.h"
#include "platform/render/renderer.h"
#include "platform/tween/tween.h"
#include "runner/track_markers.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

void MoveRunner(const Ref<CharacterMover>& mover, Vector3 displacement) {
  if (CharacterMover* m = mover.Get()) m->Move(displacement);
}

bool RunnerGrounded(const Ref<CharacterMover>& mover) {
  const CharacterMover* m = mover.Get();
  return m && m->isGrounded;
}

void SetRunnerYaw(Transform& runner, float yawDegrees) {
  Vector3 euler = runner.EulerAngles();
  euler.y = yawDegrees;
  runner.SetEulerAngles(euler);
}

void TurnAwayFromWall(Transform& runner, Vector3 normalOfHit) {
  // Normalizing first makes the length of the normal irrelevant: (-2, 0, 0) becomes (-1, 0, 0) and
  // gives yaw -90, while (0.6, 0.8, 0) gives 54 and leaves the rotation alone.
  const Vector3 n = normalOfHit.Normalized();
  // Only a surface that faces straight along +x or -x turns the runner.
  if (std::fabs(90.0f * n.x) == 90.0f) runner.SetEulerAngles({0.0f, 90.0f * n.x, 0.0f});
}

void ShowRunDust(const Ref<ParticleEffect>& effect, bool shown) {
  if (ParticleEffect* e = effect.Get()) e->GetObject().SetActive(shown);
}

Transform* SiblingNamed(const SceneObject& piece, std::string_view name) {
  Transform* parent = piece.GetTransform().Parent();
  return parent ? parent->Find(name) : nullptr;
}

bool RopeHasEnds(const SceneObject& rope) {
  return SiblingNamed(rope, kNameRight) && SiblingNamed(rope, kNameLeft);
}

bool HitIsBeingFreed(const RaycastHit& hit) {
  return hit.object->IsBeingDestroyed();
}

void HiddenModel::Hide(Transform& root) {
  // Restoring first empties the list, so a renderer that was switched on again in the meantime is
  // not listed twice.
  Show(root);
  HideBelow(root);
}

void HiddenModel::HideBelow(Transform& transform) {
  for (const auto& component : transform.GetObject().Components()) {
    auto* renderer = dynamic_cast<Renderer*>(component.get());
    // A renderer that is already off is left out of the list, otherwise Show would switch on
    // something that was never visible.
    if (!renderer || !renderer->IsEnabled() || renderer->IsBeingDestroyed()) continue;
    renderer->SetEnabled(false);
    hidden_.push_back(renderer);
  }
  for (Transform* child : transform.Children())
    HideBelow(*child);
}

void HiddenModel::Show(Transform& root) {
  // Makes a Show without a matching Hide, or a second one, harmless.
  if (hidden_.empty()) return;
  // Walks the model again rather than trusting the list: a part freed meanwhile is not touched.
  ShowBelow(root);
  // Cleared only after the whole walk, because every level of ShowBelow searches the list.
  hidden_.clear();
}

void HiddenModel::ShowBelow(Transform& transform) {
  for (const auto& component : transform.GetObject().Components()) {
    auto* renderer = dynamic_cast<Renderer*>(component.get());
    if (!renderer) continue;
    for (const Ref<Renderer>& hidden : hidden_) {
      if (hidden == renderer) renderer->SetEnabled(true);
    }
  }
  for (Transform* child : transform.Children())
    ShowBelow(*child);
}

void MalformedPieces::Report(std::string_view runnerKind, const SceneObject& piece,
                             std::string_view what) {
  // The key is the piece's id alone, so a second report on the same piece is dropped even when its
  // text differs.
  if (std::find(loggedIds_.begin(), loggedIds_.end(), piece.Id()) != loggedIds_.end()) return;
  loggedIds_.push_back(piece.Id());
  LogErrorFormat("{0}: track piece '{1}' {2}; the runner ignores it", runnerKind, piece.name, what);
}

void PlaceBesideBar(SceneObject& runner, const Transform& bar, bool looksLeft, float side,
                    std::function<void()> arrived) {
  constexpr float kPlaceSeconds = 0.02f;
  const Vector3 own = runner.GetTransform().Position();
  // With the bar at x 10 and side 1, a runner looking left is put at x 11 and one looking right at
  // x 9.
  const Vector3 place{bar.Position().x + (looksLeft ? side : -side), own.y, own.z};
  runner.GetTransform().SetPosition(place);
  // The runner already stands at the target, so the tween serves to delay arrived rather than to
  // travel.
  Tweens::Of(runner.GetEngine()).Move(runner, place, kPlaceSeconds).OnComplete(std::move(arrived));
}

RampBelow FindRampBelow(Transform& runner, MalformedPieces& malformed,
                        std::string_view runnerKind) {
  constexpr float kSlideRayLength = 3.0f;
  // The ray follows the runner's own up axis, so it tilts with a pitched or rolled runner.
  const auto hit = PhysicsWorld::Of(runner.GetObject().GetEngine())
                       .RayCast(runner.Position(), -runner.Up(), kSlideRayLength, kSlideLayerMask);
  // A ramp freed this frame is still found by the ray until the frame ends: it counts as gone,
  // not as a malformed piece.
  if (!hit || HitIsBeingFreed(*hit)) return {};
  const auto* settings = hit->object->GetComponent<SlideObject>();
  if (!settings) {
    malformed.Report(runnerKind, *hit->object, "is on the slide layer without a SlideObject");
    return {};
  }
  // The transform also identifies the ramp: a caller can compare it with the last one to notice a
  // new ramp.
  return {hit->transform, settings};
}

PoleRide FindPoleRide(const SceneObject& pole, MalformedPieces& malformed,
                      std::string_view runnerKind) {
  const auto* settings = pole.GetComponent<Direk>();
  if (!settings) {
    malformed.Report(runnerKind, pole, "is a pole without a Direk");
    return {};
  }
  // Tested before the sibling lookup, so a pole that carries no one may lack a "Bottom" child
  // without being reported.
  if (!settings->transportToBottom) return {};
  const Transform* bottom = SiblingNamed(pole, kNameBottom);
  if (!bottom) {
    malformed.Report(runnerKind, pole, "is a pole whose parent lacks a \"Bottom\" child");
    return {};
  }
  // Both pointers are set here and both are null in the other returns, so testing one of them is
  // enough.
  return {settings, bottom};
}

void RideDownPole(SceneObject& runner, const Transform& bottom, float seconds,
                  std::function<void()> released) {
  // The end point is copied now; if bottom moves during the ride, the runner still goes to the old
  // place.
  const Vector3 end = bottom.Position();
  Tweens::Of(runner.GetEngine())
      .Move(runner, {end.x, end.y, runner.GetTransform().Position().z}, seconds)
      .OnComplete(std::move(released));
}

}  // namespace lapdash
