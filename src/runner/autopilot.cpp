#include "runner/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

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
// The far side of a gap: ground up to kLandingTo beyond its start (every kLandingStep units),
// its top at most kLandingDrop below the feet or kLandingRise above them.
constexpr float kLandingTo = 30.0f;
constexpr float kLandingStep = 1.5f;
constexpr float kLandingDrop = 3.0f;
constexpr float kLandingRise = 4.0f;
// A ground jump (25 up, gravity 25) rises 12.5 units and lasts 2 s, 34 units along x; an air
// jump adds up to 15 more. The zip line test covers that box ahead.
constexpr float kJumpRise = 15.0f;
constexpr float kJumpLength = 36.0f;
// Gaps are looked for this far ahead (a jump covers 34 units), every kGapScanFrames frames.
constexpr float kGapScan = 34.0f;
constexpr float kGapScanStep = 1.0f;
constexpr std::int64_t kGapScanFrames = 3;
// The jump planner's steps, seconds, and its longest flight.
constexpr float kPlanStep = 1.0f / 30.0f;
constexpr float kPlanFlight = 3.0f;
// The air jump is 1.1 times the jump force; a fall landing this much lower than the ground the
// runner last stood on is a fall into a pit.
constexpr float kAirJumpFactor = 1.1f;
constexpr float kPitDepth = 3.0f;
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
  for (SceneObject* pool : GetEngine().FindObjectsWithTag(kTagPool)) {
    if (Collider* volume = pool->GetComponent<Collider>()) pools_.push_back(volume);
  }
  for (std::string_view tag : {kTagDirek, kTagTirmanmaCubugu}) {
    for (SceneObject* piece : GetEngine().FindObjectsWithTag(tag)) {
      if (Collider* volume = piece->GetComponent<Collider>()) carriers_.push_back(volume);
    }
  }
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
    groundY_ = position.y - kHalfHeight;
    // No progress along x for a while: pressed against something the rays below missed.
    if (stuckSince_ < 0.0 || std::fabs(position.x - stuckX_) > kStuckDistance) {
      stuckSince_ = now;
      stuckX_ = position.x;
    } else if (now - stuckSince_ >= kStuckSeconds && !player.freezeX) {
      return AutopilotReason::Stuck;
    }
    // A wall or an obstacle ahead, at the chest or at the shins (not under a zip line: the
    // planned jumps below check their own flight against it).
    for (float height : {0.0f, -0.7f}) {
      if (zipNear) break;
      const Vector3 from = position + Vector3(0.0f, height, 0.0f);
      if (auto hit = SolidAlong(world, from, ahead, kWallReach)) {
        if (hit->object->layer == kSlideLayer) continue;  // a ramp to run onto
        return AutopilotReason::Wall;
      }
    }

    // A gap ahead: jump at the first moment a jump clears everything and comes down beyond it,
    // so that it lands soon after the gap instead of flying 34 units past it. At the edge with
    // no such jump, jump anyway when there is ground beyond, or when the drop is deep.
    const bool plain = !player.sliding && !player.insideOfPool;
    const bool atEdge = !SolidAlong(world, position + ahead * kEdgeProbe, down, kHalfHeight + 1.0f);
    const bool scan = atEdge || GetEngine().GetTime().frameCount % kGapScanFrames == 0;
    if (const auto gap = scan && plain ? GroundEndsAhead(position, direction) : std::nullopt) {
      const float feet = position.y - kHalfHeight;
      std::optional<float> far;  // where the ground comes back at about this height
      for (float reach = *gap + kLandingStep; reach <= *gap + kLandingTo && !far;
           reach += kLandingStep) {
        const Vector3 above = position + ahead * reach + Vector3(0.0f, kLandingRise, 0.0f);
        const auto land = SolidAlong(world, above, down, kLandingRise + kHalfHeight + kLandingDrop);
        if (land && land->point.y >= feet - kLandingDrop) far = reach;
      }
      if (far) {
        const auto landing = JumpLanding(player, position, direction);
        if (landing && (landing->x - position.x) * direction >= *far &&
            landing->y >= feet - kLandingDrop) {
          return AutopilotReason::Gap;
        }
        if (atEdge && !zipNear) return AutopilotReason::Gap;
      } else if (atEdge && !zipNear) {
        // No far side: a step down to take when the ground below is near, else a jump.
        if (!SolidAlong(world, position + ahead * kEdgeProbe, down, kHalfHeight + kStepDownDepth))
          return AutopilotReason::Gap;
      }
    } else if (atEdge && !zipNear &&
               !SolidAlong(world, position + ahead * kEdgeProbe, down,
                           kHalfHeight + kStepDownDepth)) {
      return AutopilotReason::Gap;
    }

    // A pool ahead slows the runner to 17 / 2.4: jump over it when a jump clears everything
    // and comes down beyond it.
    if (scan && plain) {
      if (const auto pool = PoolEndAhead(position, direction)) {
        const auto landing = JumpLanding(player, position, direction);
        const float feet = position.y - kHalfHeight;
        if (landing && (landing->x - position.x) * direction >= *pool + 0.5f &&
            landing->y >= feet - kLandingDrop) {
          return AutopilotReason::Pool;
        }
      }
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

  // The extra jump when the fall, flown ahead, comes down nowhere, or well below the ground the
  // runner last stood on (into a pit) where the jump would not.
  if (!player.extraJump || player.verticalVelocity > -1.0f || player.insideOfPool)
    return std::nullopt;
  if (GetEngine().GetTime().frameCount % kGapScanFrames != 0) return std::nullopt;
  const float vx = direction * player.speed;
  // A flight that meets a piece slides down it: it ends on the ground below that point.
  const auto outcome = [&](float vy) -> std::optional<Vector3> {
    Vector3 blocked(0.0f, floorY_ - 1.0f, 0.0f);
    if (auto landing = Flight(position, vx, vy, player.gravity, &blocked)) return landing;
    if (blocked.y <= floorY_) return std::nullopt;
    const auto below = SolidAlong(world, blocked, down, blocked.y - floorY_);
    return below ? std::optional<Vector3>(below->point) : std::nullopt;
  };
  const auto fall = outcome(player.verticalVelocity);
  if (!fall) return AutopilotReason::AirRescue;  // nothing to come down on
  const float up = player.jumpableExtraJump ? player.jumpFroce : kAirJumpFactor * player.jumpFroce;
  const auto jump = outcome(up);
  if (fall->y < groundY_ - kPitDepth && jump && jump->y >= groundY_ - kLandingDrop)
    return AutopilotReason::AirRescue;
  return std::nullopt;
}

std::optional<float> Autopilot::GroundEndsAhead(Vector3 position, float direction) {
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  const Vector3 down(0.0f, -1.0f, 0.0f);
  for (float reach = kEdgeProbe; reach <= kGapScan; reach += kGapScanStep) {
    const Vector3 from = position + Vector3(direction * reach, 0.0f, 0.0f);
    if (!SolidAlong(world, from, down, kHalfHeight + 1.0f)) return reach;
  }
  return std::nullopt;
}

std::optional<float> Autopilot::PoolEndAhead(Vector3 position, float direction) const {
  const float feet = position.y - kHalfHeight;
  std::optional<float> nearest;
  float nearestStart = 0.0f;
  for (const Ref<Collider>& ref : pools_) {
    const Collider* pool = ref.Get();
    if (!pool || !pool->IsActiveAndEnabled()) continue;
    const Aabb box = pool->GetWorldBounds();
    if (box.max.y < feet || box.min.y > feet + 1.0f) continue;  // not on this floor
    const float start = direction > 0.0f ? box.min.x - position.x : position.x - box.max.x;
    const float end = direction > 0.0f ? box.max.x - position.x : position.x - box.min.x;
    if (start < 0.0f || start > kGapScan) continue;  // behind, inside, or too far
    if (!nearest || start < nearestStart) {
      nearest = end;
      nearestStart = start;
    }
  }
  return nearest;
}

bool Autopilot::SkipsCarrier(Vector3 from, Vector3 to) const {
  const float x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
  for (const Ref<Collider>& ref : carriers_) {
    const Collider* volume = ref.Get();
    if (!volume || !volume->IsActiveAndEnabled()) continue;
    const Aabb box = volume->GetWorldBounds();
    const bool reachable = box.min.y <= from.y + kHalfHeight && box.max.y >= from.y - kHalfHeight;
    if (reachable && box.min.x > x0 && box.max.x < x1) return true;
  }
  return false;
}

std::optional<Vector3> Autopilot::JumpLanding(const PlayerController& player, Vector3 position,
                                              float direction) {
  return Flight(position, direction * player.speed, player.jumpFroce, player.gravity);
}

std::optional<Vector3> Autopilot::Flight(Vector3 position, float vx, float vy, float g,
                                         Vector3* blockedAt) {
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  constexpr float kRadius = 0.45f;  // a little inside the mover's 0.5
  // What the body meets at p: nothing, a pole or a bar that takes it, a ceiling (a solid piece
  // wholly above its middle), or anything else solid or a zip line.
  enum class Meets { Nothing, Carrier, Ceiling, Blocked };
  const auto meets = [&](Vector3 p) {
    // The body, feet lifted a little so that the ground it leaves or meets does not count.
    world.OverlapCapsule(p + Vector3(0.0f, -0.4f, 0.0f), p + Vector3(0.0f, 0.5f, 0.0f), kRadius,
                         kDefaultRaycastLayers, QueryTriggers::Collide, overlaps_);
    Meets found = Meets::Nothing;
    for (const Collider* hit : overlaps_) {
      const SceneObject& object = hit->GetObject();
      if (IsRunner(object)) continue;
      if (hit->isTrigger.Get()) {
        if (TagIs(object, kTagDirek) || TagIs(object, kTagTirmanmaCubugu)) return Meets::Carrier;
        if (object.GetComponent<ZipLine>()) return Meets::Blocked;
        continue;
      }
      if (hit->GetWorldBounds().min.y < p.y + 0.3f) return Meets::Blocked;
      found = Meets::Ceiling;
    }
    return found;
  };
  // The runner's own vertical speed is not stopped by a ceiling: it slides along under it
  // until gravity turns it down.
  Vector3 previous = position;
  float rise = vy;
  for (float t = kPlanStep; t <= kPlanFlight; t += kPlanStep) {
    Vector3 p = previous + Vector3(vx * kPlanStep, (rise - 0.5f * g * kPlanStep) * kPlanStep, 0.0f);
    rise -= g * kPlanStep;
    if (p.y < floorY_) return std::nullopt;
    if (p.y < previous.y) {
      // Down on something: ground that the feet passed between the two samples (a top above
      // the feet before is no ground to land on; the body meets its side instead).
      const float feetBefore = previous.y - kHalfHeight + 0.05f;
      const float drop = previous.y - p.y + 0.05f;
      if (const auto ground =
              SolidAlong(world, Vector3(p.x, feetBefore, p.z), Vector3(0, -1, 0), drop)) {
        if (SkipsCarrier(position, ground->point)) return std::nullopt;
        return ground->point;
      }
    }
    Meets met = meets(p);
    if (met == Meets::Ceiling) {
      p.y = previous.y;  // held under it
      met = meets(p);
    }
    if (met == Meets::Carrier) return p;
    if (met != Meets::Nothing) {
      if (blockedAt) *blockedAt = previous;
      return std::nullopt;  // a wall, a blade, a ceiling it cannot pass under, or a zip line
    }
    previous = p;
  }
  return std::nullopt;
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
