#include "runner/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/engine_system.h"
#include "platform/input/input.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/reflect/kind_builder.h"
#include "runner/player_controller.h"
#include "runner/track_markers.h"
#include "runner/track_vocabulary.h"
#include "runner/zip_line.h"

namespace lapdash {

namespace {

// The runner's body: the mover's centre is 1 unit above the feet.
constexpr float kHalfHeight = 1.0f;
// How far ahead a wall or an obstacle makes a grounded runner jump at it, units. Close enough
// that the runner still rises when it meets the wall, so it turns there in the air.
constexpr float kWallReach = 3.5f;
// How far ahead the ground is probed for its end, units (a frame at 17 per second is 0.28).
constexpr float kEdgeProbe = 1.2f;
// A drop of at most this much below the feet is a step down to take, not a gap to jump.
constexpr float kStepDownDepth = 9.0f;
// The far side of a gap: ground this far ahead (every kLandingStep units), its top at most
// kLandingDrop below the feet or kLandingRise above them. A jump covers 34 units.
constexpr float kLandingFrom = 3.0f;
constexpr float kLandingTo = 30.0f;
constexpr float kLandingStep = 1.5f;
constexpr float kLandingDrop = 3.0f;
constexpr float kLandingRise = 4.0f;
// A ground jump (25 up, gravity 25) rises 12.5 units and lasts 2 s, 34 units along x; an air
// jump adds up to 15 more. The zip line test covers that box ahead.
constexpr float kJumpRise = 15.0f;
constexpr float kJumpLength = 36.0f;
// A wall this close to the runner's side (beyond its radius of 0.5) is touching it.
constexpr float kTouchReach = 0.75f;
// Letting go of a bar: a deck this far ahead, its top from kLetGoDrop below the feet to
// kLetGoAbove above them (the runner leaves the bar rising at 20 units per second).
constexpr float kLetGoReaches[] = {1.5f, 3.0f, 4.5f};
constexpr float kLetGoDrop = 3.0f;
constexpr float kLetGoAbove = 2.0f;
// Seconds without progress along x on the ground before a tap, and the progress that counts.
constexpr double kStuckSeconds = 0.35;
constexpr float kStuckDistance = 0.3f;
// The shortest wait between two taps, seconds of game time.
constexpr double kTapGap = 0.1;

// Presses Space in the input phase of the frame after each request, and lets it go in the one
// after: the press a person's tap makes. It also puts an Autopilot on the player's runner of
// every scene the engine loads while it is switched on.
class AutopilotInput : public EngineSystem {
 public:
  explicit AutopilotInput(Engine& engine) : engine_(&engine) {}

  static AutopilotInput& Of(Engine& engine) { return engine.GetOrAddSystem<AutopilotInput>(); }

  // The scene already loaded gets its autopilot at once; later ones in their first frame.
  void SwitchOn() {
    on_ = true;
    attach_ = true;
    Attach();
  }
  // A Space tap; with pointer also a press of the pointer where it is (a tap on the screen,
  // which alone lets go of a climbing bar without the extra jump).
  void RequestTap(bool pointer) {
    requested_ = true;
    pointer_ = pointer_ || pointer;
  }

  void OnInput(Input& input) override {
    if (holding_) {
      input.ReleaseKey(Key::Space);
      holding_ = false;
    }
    if (holdingPointer_) {
      input.ReleasePointer();
      holdingPointer_ = false;
    }
    if (requested_) {
      requested_ = false;
      input.PressKey(Key::Space);
      holding_ = true;
      if (pointer_) {
        input.PressPointer();
        holdingPointer_ = true;
      }
      pointer_ = false;
    }
    if (on_ && attach_) Attach();
  }

  void OnSceneUnload() override {
    requested_ = false;
    pointer_ = false;
    attach_ = on_;
  }

 private:
  void Attach() {
    PlayerController* player = engine_->FindComponent<PlayerController>();
    if (!player) return;  // tried again next frame (a scene without a runner has none)
    attach_ = false;
    if (!player->GetObject().GetComponent<Autopilot>())
      player->GetObject().AddComponent<Autopilot>();
  }

  Engine* engine_;
  bool on_ = false;
  bool attach_ = false;
  bool requested_ = false;
  bool pointer_ = false;
  bool holding_ = false;
  bool holdingPointer_ = false;
};

bool IsRunner(const SceneObject& object) {
  return TagIs(object, kTagPlayer) || TagIs(object, kTagAIEnemy) ||
         object.GetComponent<CharacterMover>() != nullptr;
}

// The nearest solid piece along a ray, looking through runners.
std::optional<RaycastHit> SolidAlong(PhysicsWorld& world, Vector3 origin, Vector3 direction,
                                     float length) {
  float travelled = 0.0f;
  for (int pass = 0; pass < 4 && travelled < length; ++pass) {
    auto hit = world.RayCast(origin, direction, length - travelled, kDefaultRaycastLayers,
                             QueryTriggers::Ignore);
    if (!hit || !hit->object) return std::nullopt;
    if (!IsRunner(*hit->object)) return hit;
    constexpr float kPastRunner = 1.2f;  // a runner's width and a little
    origin = hit->point + direction * kPastRunner;
    travelled += hit->distance + kPastRunner;
  }
  return std::nullopt;
}

}  // namespace

void Autopilot::Start() {
  SceneObject& self = GetObject();
  player_ = self.GetComponent<PlayerController>();
  mover_ = self.GetComponent<CharacterMover>();
  floorY_ = LowestSolidPieceY(GetEngine()) - kFallDepth;
}

void Autopilot::LateUpdate() {
  const PlayerController* player = player_.Get();
  const CharacterMover* mover = mover_.Get();
  if (!player || !mover || !player->IsActiveAndEnabled()) return;
  const Engine& engine = GetEngine();
  if (engine.GetTime().timeScale <= 0.0f) return;  // the countdown or a pause
  const double now = engine.GetTime().time;
  if (now - lastTapTime_ < kTapGap) return;
  if (auto reason = Decide(*player, mover->IsGrounded())) {
    AutopilotInput::Of(GetEngine()).RequestTap(*reason == AutopilotReason::LetGo);
    lastTapTime_ = now;
    lastReason = *reason;
    ++taps;
    stuckSince_ = -1.0;
  }
}

std::optional<AutopilotReason> Autopilot::Decide(const PlayerController& player, bool grounded) {
  const Vector3 position = GetTransform().Position();
  if (position.y < floorY_) return std::nullopt;  // fallen off: nothing brings it back
  const Vector3 facing = GetTransform().Forward();
  const float direction = facing.x < 0.0f ? -1.0f : 1.0f;
  const Vector3 ahead(direction, 0.0f, 0.0f);
  const Vector3 down(0.0f, -1.0f, 0.0f);
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());

  // Carried up a climbing bar: let go as soon as a deck ahead is about level with the feet. The
  // runner then leaves rising at the bar's speed and running at full speed; riding off the top
  // instead costs it 10 units per second along x until it lands.
  if (!player.hanged) barFromY_.reset();
  if (player.hanged && !barFromY_) barFromY_ = position.y - kHalfHeight;
  if (player.hanged && player.moveToUpwards && !player.stopMoveWithController) {
    stuckSince_ = -1.0;
    const float feet = position.y - kHalfHeight;
    for (float reach : kLetGoReaches) {
      const Vector3 above = position + ahead * reach + Vector3(0.0f, kLetGoAbove + 1.0f, 0.0f);
      const auto deck =
          SolidAlong(world, above, down, kLetGoAbove + 1.0f + kHalfHeight + kLetGoDrop);
      if (deck && deck->point.y > *barFromY_ + 1.0f && deck->point.y <= feet + kLetGoAbove &&
          deck->point.y >= feet - kLetGoDrop) {
        return AutopilotReason::LetGo;
      }
    }
    return std::nullopt;
  }
  // Other pieces that carry the runner take it where it should go; a tap would only let go.
  if (player.hanged || player.holdingToLadder || player.holdingToRope ||
      player.stopMoveWithController) {
    stuckSince_ = -1.0;
    return std::nullopt;
  }
  const double now = GetEngine().GetTime().time;
  const bool zipNear = ZipLineWithinReach(position, direction);

  if (grounded) {
    // No progress along x for a while: pressed against something the rays below missed.
    if (stuckSince_ < 0.0 || std::fabs(position.x - stuckX_) > kStuckDistance) {
      stuckSince_ = now;
      stuckX_ = position.x;
    } else if (now - stuckSince_ >= kStuckSeconds && !player.freezeX) {
      return AutopilotReason::Stuck;
    }
    if (zipNear) return std::nullopt;

    // A wall or an obstacle ahead, at the chest or at the shins.
    for (float height : {0.0f, -0.7f}) {
      const Vector3 from = position + Vector3(0.0f, height, 0.0f);
      if (auto hit = SolidAlong(world, from, ahead, kWallReach)) {
        if (hit->object->layer == kSlideLayer) continue;  // a ramp to run onto
        return AutopilotReason::Wall;
      }
    }

    // The ground ends just ahead. Ground beyond at about this height: a gap to jump. Else a
    // step down to take when the ground below is near, and a jump when there is none.
    const Vector3 probe = position + ahead * kEdgeProbe;
    if (!SolidAlong(world, probe, down, kHalfHeight + 1.0f)) {
      const float feet = position.y - kHalfHeight;
      for (float reach = kLandingFrom; reach <= kLandingTo; reach += kLandingStep) {
        const Vector3 above = position + ahead * reach + Vector3(0.0f, kLandingRise, 0.0f);
        const auto land = SolidAlong(world, above, down, kLandingRise + kHalfHeight + kLandingDrop);
        if (land && land->point.y >= feet - kLandingDrop) return AutopilotReason::Gap;
      }
      if (!SolidAlong(world, probe, down, kHalfHeight + kStepDownDepth))
        return AutopilotReason::Gap;
    }
    return std::nullopt;
  }

  // In the air against a wall that gives a wall jump: jump off it (the tap reaches the runner
  // in the next frame, while it still slides against the wall). It climbs chimneys this way.
  stuckSince_ = -1.0;
  if (zipNear) return std::nullopt;
  for (float side : {-1.0f, 1.0f}) {
    const auto hit = SolidAlong(world, position, Vector3(side, 0.0f, 0.0f), kTouchReach);
    if (hit && WallJumpAllowed(*hit->object, position)) return AutopilotReason::WallJump;
  }

  // The extra jump when falling with no ground below or a little ahead.
  if (!player.extraJump || player.verticalVelocity > -1.0f || player.insideOfPool)
    return std::nullopt;
  for (float reach : {0.0f, 3.0f, 6.0f}) {
    const Vector3 from = position + ahead * reach;
    if (SolidAlong(world, from, down, std::max(0.0f, from.y - floorY_))) return std::nullopt;
  }
  return AutopilotReason::AirRescue;
}

bool Autopilot::WallJumpAllowed(const SceneObject& wall, Vector3 position) {
  if (TagIs(wall, kTagJump)) {
    const JumpObjectProperty* sides = wall.GetComponent<JumpObjectProperty>();
    return !sides || sides->PlayerCanChangeDirection(position, false);
  }
  if (TagContains(wall, kTagSliding)) {
    const SlidingJumpObject* slide = wall.GetComponent<SlidingJumpObject>();
    return !slide || slide->canJump;
  }
  return false;
}

bool Autopilot::ZipLineWithinReach(Vector3 position, float direction) const {
  const float x0 = std::min(position.x, position.x + direction * kJumpLength);
  const float x1 = std::max(position.x, position.x + direction * kJumpLength);
  const float y0 = position.y - kHalfHeight;
  const float y1 = position.y + kHalfHeight + kJumpRise;
  bool near = false;
  GetEngine().ForEachComponent<ZipLine>([&](ZipLine& line) {
    if (near) return;
    const Collider* volume = line.GetObject().GetComponent<Collider>();
    if (!volume) return;
    const Aabb box = volume->GetWorldBounds();
    near = box.max.x >= x0 && box.min.x <= x1 && box.max.y >= y0 && box.min.y <= y1;
  });
  return near;
}

void EnableAutopilot(Engine& engine) {
  AutopilotInput::Of(engine).SwitchOn();
}

float LowestSolidPieceY(Engine& engine) {
  float lowest = std::numeric_limits<float>::infinity();
  for (const auto& object : engine.Objects()) {
    if (object->IsBeingDestroyed() || IsRunner(*object)) continue;
    for (const Collider* collider : object->GetComponents<Collider>()) {
      if (collider->isTrigger.Get()) continue;
      lowest = std::min(lowest, collider->GetWorldBounds().min.y);
    }
  }
  return std::isfinite(lowest) ? lowest : 0.0f;
}

void RegisterAutopilotKind() {
  RegisterKind<Autopilot>("Autopilot").Field("taps", &Autopilot::taps);
}

}  // namespace lapdash
