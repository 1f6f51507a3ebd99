// Sections: shape and set-up; Move (the passes in order); the passes (recovery, up, side, down);
// contacts and their delivery; registration.
#include "platform/physics/character_mover.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics_world.h"
#include "platform/reflect/kind_builder.h"

namespace lapdash {
namespace {

// Overlap recovery passes over the candidates before a move gives up on a tight spot.
constexpr int kRecoveryPasses = 4;
// Sweeps of the side pass: the first touch and a few slides along planes and creases.
constexpr int kSideSweeps = 5;
// Sweeps of the down pass: landing, or sliding down steep surfaces into a crease.
constexpr int kDownSweeps = 4;
// Extra push beyond a measured overlap, in units, so recovery ends clear of the surface.
constexpr double kRecoverySlack = 1e-4;
// Extra reach of the candidate query beyond the move's own reach, in units.
constexpr double kGatherMargin = 0.05;
// How far around a move's query the list of static colliders near the mover reaches, in units:
// several frames of running before it is made again.
constexpr float kNearReach = 2.0f;
// Tolerance of the step height tests, in units.
constexpr double kStepSlack = 1e-4;
// Remaining motion shorter than this (units) ends a pass.
constexpr double kMinSlide = 1e-7;
// Clipped motion may lean this far into a plane (share of its length) and still count as along.
constexpr double kPlaneLean = 1e-9;
// Contact handlers that call Move on the same mover may nest this deep.
constexpr int kMaxMoveNesting = 4;

const Vec3d kUp(0, 1, 0);

// The part of v that moves along or away from every contact plane (unit normals): v itself when
// it leans into none; else v with its part into one plane taken off, when that clears the
// others; else v projected onto the crease line of two planes, when that clears the rest; zero
// when the planes box the motion in.
Vec3d ClipToPlanes(Vec3d v, const Vec3d* planes, int count) {
  const double length = v.Length();
  auto clear = [&](Vec3d c, int skipA, int skipB) {
    for (int k = 0; k < count; ++k) {
      if (k == skipA || k == skipB) continue;
      if (Vec3d::Dot(c, planes[k]) < -kPlaneLean * length) return false;
    }
    return true;
  };
  if (clear(v, -1, -1)) return v;
  for (int i = 0; i < count; ++i) {
    const double into = Vec3d::Dot(v, planes[i]);
    if (into >= 0.0) continue;
    const Vec3d c = v - planes[i] * into;
    if (clear(c, i, -1)) return c;
  }
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      Vec3d crease = Vec3d::Cross(planes[i], planes[j]);
      const double creaseLength = crease.Length();
      if (creaseLength < 1e-9) continue;
      crease = crease * (1.0 / creaseLength);
      const Vec3d c = crease * Vec3d::Dot(crease, v);
      if (clear(c, i, j)) return c;
    }
  }
  return {};
}

double Positive(float v) {
  return v > 0.0f ? v : 0.0;
}

}  // namespace

// ---- Shape and set-up ----

WorldShape CharacterMover::GetWorldShape() const {
  WorldShape shape;
  shape.kind = ShapeKind::Capsule;
  shape.capsule = WorldCapsule(GetTransform(), center, radius, height, 1);
  return shape;
}

void CharacterMover::Awake() {
  // Room for the colliders near a move and its contacts from the start, so that a runner's
  // first crowded moves in a race do not allocate.
  candidates_.reserve(64);
  pending_.reserve(16);
  radius = ClampSize(radius, "radius");
  height = ClampSize(height, "height");
  if (!(skinWidth >= 0.0f)) {
    LogErrorFormat("CharacterMover on '{0}': skinWidth {1} is negative; using 0", GetObject().name,
                   skinWidth);
    skinWidth = 0.0f;
  }
}

bool CharacterMover::IsOwnCollider(const Collider& collider) const {
  const Transform* own = &GetTransform();
  for (const Transform* t = &collider.GetTransform(); t != nullptr; t = t->Parent()) {
    if (t == own) return true;
  }
  return false;
}

void CharacterMover::GatherCandidates(const Body& body, double reach) {
  candidates_.clear();
  const double pad = body.radius + reach;
  const Vec3d lo =
      Vec3d::Min(body.position + body.a, body.position + body.b) - Vec3d(pad, pad, pad);
  const Vec3d hi =
      Vec3d::Max(body.position + body.a, body.position + body.b) + Vec3d(pad, pad, pad);
  const Aabb box{lo.ToFloat(), hi.ToFloat()};
  PhysicsWorld::Of(GetEngine())
      .QueryAabbNear(near_, box, kNearReach,
                     [&](Collider& collider, const WorldShape& shape, const BoxFrame& frame) {
                       if (collider.isTrigger || IsOwnCollider(collider)) return;
                       candidates_.push_back({&collider, PrepareSweepShape(shape, frame)});
                     });
  // The broadphase gives no set order; equal-time touches go to the lower id, every run alike.
  std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& x, const Candidate& y) {
    return x.collider->Id() < y.collider->Id();
  });
}

// ---- Move ----

CollisionFlags CharacterMover::Move(Vector3 displacement) {
  SceneObject& object = GetObject();
  if (!displacement.IsFinite()) {
    LogErrorFormat("CharacterMover on '{0}': Move({1}) refused: the displacement is not finite",
                   object.name, displacement);
    return CollisionFlags::None;
  }
  Transform& transform = GetTransform();
  const Vector3 startPosition = transform.Position();
  if (!startPosition.IsFinite()) {
    LogErrorFormat("CharacterMover on '{0}': Move refused: the position {1} is not finite",
                   object.name, startPosition);
    return CollisionFlags::None;
  }
  if (moveNesting_ >= kMaxMoveNesting) {
    LogErrorFormat("CharacterMover on '{0}': Move refused: contact handlers nest moves too deep",
                   object.name);
    return CollisionFlags::None;
  }
  // Too short to move: nothing changes, the flags of the last move stand (a paused game moves
  // by zero every frame and must stay grounded).
  if (displacement.SqrMagnitude() < minMoveDistance * minMoveDistance) return collisionFlags;
  ++moveNesting_;
  // The size fields are plain values; tell the world when they changed since the last move.
  if (height != seenHeight_ || radius != seenRadius_ || center != seenCenter_) {
    seenHeight_ = height;
    seenRadius_ = radius;
    seenCenter_ = center;
    MarkShapeChanged();
  }

  // The capsule relative to the object's position, in double so far-out positions keep it.
  Body body;
  body.position = Vec3d(startPosition);
  {
    Vector3 right, up, forward;
    transform.WorldAxes(right, up, forward);
    const Vector3 s = transform.LossyScale();
    const double sx = std::fabs(s.x), sy = std::fabs(s.y), sz = std::fabs(s.z);
    const double r = std::max(radius, kMinColliderSize) * std::max(sx, sz);
    const double halfSegment = std::max(0.0, 0.5 * std::max(height, kMinColliderSize) * sy - r);
    const Vec3d c = Vec3d(right) * (center.x * s.x) + Vec3d(up) * (center.y * s.y) +
                    Vec3d(forward) * (center.z * s.z);
    body.a = c - Vec3d(up) * halfSegment;
    body.b = c + Vec3d(up) * halfSegment;
    body.radius = r;
  }
  skin_ = Positive(skinWidth);
  // The cosine is made again only when the slope limit changed (NaN never equals itself).
  if (!walkableCosMade_ || slopeLimit != walkableCosOf_) {
    const double limit =
        std::isfinite(slopeLimit) ? std::clamp(double{slopeLimit}, 0.0, 180.0) : 45.0;
    walkableCos_ = std::cos(limit * (3.14159265358979323846 / 180.0));
    walkableCosOf_ = slopeLimit;
    walkableCosMade_ = true;
  }

  const Vec3d d(displacement);
  const double step = Positive(stepOffset);
  pending_.clear();
  // Every pass together stays within 2 |d| + the step offset of the start (slides never grow
  // the motion); a little more covers the overlap recovery.
  GatherCandidates(body, 2.0 * d.Length() + step + skin_ + kGatherMargin);

  CollisionFlags flags = CollisionFlags::None;
  Recover(body, flags);

  // Up, side, down: vertical motion first so that a jump clears a ledge before moving over it,
  // and ground contact last so that the move ends standing on what is below.
  const double upMove = d.y > 0.0 ? d.y : 0.0;
  const double downMove = d.y < 0.0 ? -d.y : 0.0;
  const Vec3d side(d.x, 0.0, d.z);
  const bool hasSide = side.LengthSquared() > 0.0;
  if (upMove > 0.0) SweepUp(body, upMove, true, flags);

  bool stepping = hasSide && upMove == 0.0 && step > 0.0;
  const Body beforeStep = body;
  const std::size_t contactsBeforeStep = pending_.size();
  const CollisionFlags flagsBeforeStep = flags;
  // Step heights are measured from the lowest point of the skin, where the ground it rests on is.
  const double footY = body.position.y + std::min(body.a.y, body.b.y) - (body.radius + skin_);
  for (;;) {
    const double lifted = stepping ? SweepUp(body, step, false, flags) : 0.0;
    if (hasSide) SlideSide(body, side, footY + step, flags);
    bool stepFailed = false;
    if (lifted + downMove > 0.0) {
      SlideDown(body, lifted + downMove, stepping ? footY + step : INFINITY, flags, stepFailed);
    }
    if (!stepping || !stepFailed) break;
    // Coming down from the step lift onto something too steep to stand on, or onto ground
    // higher than the step offset: the lift would let the mover walk up steep slopes or tall
    // steps a little at a time, so the move is redone without it.
    body = beforeStep;
    pending_.resize(contactsBeforeStep);
    flags = flagsBeforeStep;
    stepping = false;
  }

  const Vector3 endPosition = body.position.ToFloat();
  if (!endPosition.IsFinite()) {
    LogErrorFormat("CharacterMover on '{0}': Move({1}) ended at a non-finite position; not moved",
                   object.name, displacement);
    pending_.clear();
    --moveNesting_;
    return CollisionFlags::None;
  }
  if (endPosition != startPosition) transform.SetPosition(endPosition);
  const float dt = GetEngine().GetTime().deltaTime;
  velocity = dt > 0.0f ? (endPosition - startPosition) / dt : Vector3();
  collisionFlags = flags;
  isGrounded = HasFlags(flags, CollisionFlags::Below);
  DeliverContacts();
  --moveNesting_;
  return flags;
}

// ---- The passes ----

bool CharacterMover::SweepAll(const Body& body, Vec3d displacement, Touch& touch) const {
  const MovingCapsule capsule{body.position + body.a, body.position + body.b, body.radius + skin_};
  // The swept capsule's bounds skip the candidates that lie off this sweep's path.
  const double pad = capsule.radius + 2.0 * kSweepTolerance;
  const Vec3d lo = Vec3d::Min(Vec3d::Min(capsule.a, capsule.b),
                              Vec3d::Min(capsule.a, capsule.b) + displacement) -
                   Vec3d(pad, pad, pad);
  const Vec3d hi = Vec3d::Max(Vec3d::Max(capsule.a, capsule.b),
                              Vec3d::Max(capsule.a, capsule.b) + displacement) +
                   Vec3d(pad, pad, pad);
  bool found = false;
  for (const Candidate& candidate : candidates_) {
    const SweepShape& shape = candidate.shape;
    if (shape.boundsMin.x > hi.x || shape.boundsMax.x < lo.x || shape.boundsMin.y > hi.y ||
        shape.boundsMax.y < lo.y || shape.boundsMin.z > hi.z || shape.boundsMax.z < lo.z) {
      continue;
    }
    SweepHit hit;
    if (!SweepCapsuleShape(capsule, displacement, shape, hit)) continue;
    if (!found || hit.time < touch.hit.time) {
      touch.candidate = &candidate;
      touch.hit = hit;
      found = true;
    }
  }
  return found;
}

void CharacterMover::Recover(Body& body, CollisionFlags& flags) {
  for (int pass = 0; pass < kRecoveryPasses; ++pass) {
    bool pushed = false;
    for (const Candidate& candidate : candidates_) {
      const MovingCapsule capsule{body.position + body.a, body.position + body.b, body.radius};
      Penetration p;
      if (!CapsulePenetration(capsule, candidate.shape, p)) continue;
      const double push = p.depth + kRecoverySlack;
      body.position += p.direction * push;
      flags |= Classify(p.direction);
      RecordCollider(*candidate.collider, p.point, p.direction, p.direction, push);
      pushed = true;
    }
    if (!pushed) return;
  }
}

double CharacterMover::SweepUp(Body& body, double distance, bool report, CollisionFlags& flags) {
  const Vec3d motion = kUp * distance;
  Touch touch;
  if (!SweepAll(body, motion, touch)) {
    body.position += motion;
    return distance;
  }
  body.position += motion * touch.hit.time;
  // The step lift is a probe, not a move the game asked for: what it meets is not reported.
  if (report) {
    flags |= CollisionFlags::Above;
    Record(touch, kUp, distance * touch.hit.time);
  }
  return distance * touch.hit.time;
}

bool CharacterMover::SlideStep(Body& body, Vec3d remaining, Touch& touch) {
  const double length = remaining.Length();
  if (length < kMinSlide) return false;
  if (!SweepAll(body, remaining, touch)) {
    body.position += remaining;
    return false;
  }
  body.position += remaining * touch.hit.time;
  Record(touch, remaining * (1.0 / length), length * touch.hit.time);
  return true;
}

void CharacterMover::SlideSide(Body& body, Vec3d displacement, double stepTopY,
                               CollisionFlags& flags) {
  Vec3d remaining = displacement;
  Vec3d planes[kSideSweeps];
  int planeCount = 0;
  for (int sweep = 0; sweep < kSideSweeps; ++sweep) {
    Touch touch;
    if (!SlideStep(body, remaining, touch)) return;
    const Vec3d n = touch.hit.normal;
    Vec3d plane = n;
    // A ground face (a ramp) is walked along. An edge, corner or round shape touched at a
    // walkable angle is slid over only up to the step offset: above it, it is a step too tall.
    const bool groundFace =
        touch.candidate->shape.kind == ShapeKind::Box && touch.hit.faceCount == 1;
    if (Walkable(n) && (groundFace || touch.hit.point.y <= stepTopY + kStepSlack)) {
      // Ground met sideways (a ramp, a low bump): slide along it, up if it rises.
      flags |= CollisionFlags::Below;
    } else {
      // A wall or a steep slope blocks like an upright wall, so it cannot be walked up.
      flags |= CollisionFlags::Sides;
      const Vec3d flat(n.x, 0.0, n.z);
      const double flatLength = flat.Length();
      if (n.y != 0.0 && flatLength > 1e-9) plane = flat * (1.0 / flatLength);
    }
    remaining = remaining * (1.0 - touch.hit.time);
    planes[planeCount++] = plane;
    remaining = ClipToPlanes(remaining, planes, planeCount);
    // Never slide back against the asked direction (no bouncing in corners).
    if (Vec3d::Dot(remaining, displacement) <= 0.0) return;
  }
}

void CharacterMover::SlideDown(Body& body, double distance, double stepTopY, CollisionFlags& flags,
                               bool& stepFailed) {
  const Vec3d intent = kUp * -distance;
  Vec3d remaining = intent;
  Vec3d planes[kDownSweeps];
  int planeCount = 0;
  for (int sweep = 0; sweep < kDownSweeps; ++sweep) {
    Touch touch;
    if (!SlideStep(body, remaining, touch)) return;
    // Standing is judged by the touched surface: on a box's edge or corner, by the flattest
    // face meeting there, so the mover can stand on the rim of a step it is climbing.
    bool stands = false;
    for (int k = 0; k < touch.hit.faceCount; ++k)
      stands = stands || Walkable(touch.hit.faceNormals[k]);
    if (stands) {
      flags |= CollisionFlags::Below;
      if (touch.hit.point.y > stepTopY + kStepSlack) stepFailed = true;
      return;
    }
    // Too steep: slide down along it.
    flags |= CollisionFlags::Sides;
    stepFailed = true;
    remaining = remaining * (1.0 - touch.hit.time);
    planes[planeCount++] = touch.hit.normal;
    remaining = ClipToPlanes(remaining, planes, planeCount);
    if (Vec3d::Dot(remaining, intent) <= 0.0) return;
  }
}

bool CharacterMover::Walkable(Vec3d normal) const {
  return normal.y >= walkableCos_ - 1e-7;
}

CollisionFlags CharacterMover::Classify(Vec3d normal) const {
  if (Walkable(normal)) return CollisionFlags::Below;
  if (normal.y <= -walkableCos_) return CollisionFlags::Above;
  return CollisionFlags::Sides;
}

// ---- Contacts ----

void CharacterMover::Record(const Touch& touch, Vec3d direction, double length) {
  RecordCollider(*touch.candidate->collider, touch.hit.point, touch.hit.normal, direction, length);
}

void CharacterMover::RecordCollider(Collider& collider, Vec3d point, Vec3d normal, Vec3d direction,
                                    double length) {
  // One contact per collider per move: the first touch.
  for (const MoverContact& existing : pending_) {
    if (existing.collider == &collider) return;
  }
  MoverContact contact;
  contact.collider = &collider;
  contact.object = &collider.GetObject();
  contact.transform = &collider.GetTransform();
  contact.point = point.ToFloat();
  contact.normal = normal.ToFloat();
  contact.moveDirection = direction.ToFloat();
  contact.moveLength = static_cast<float>(length);
  pending_.push_back(contact);
}

void CharacterMover::DeliverContacts() {
  if (pending_.empty()) return;
  // Handlers may call Move again (which fills pending_ anew), add or destroy components, or
  // deactivate the object; they are handed a list of their own.
  std::vector<MoverContact> contacts;
  contacts.swap(pending_);
  SceneObject& object = GetObject();
  for (const MoverContact& contact : contacts) {
    if (!object.ActiveInHierarchy()) break;
    const auto& components = object.Components();
    const std::size_t count = components.size();
    for (std::size_t i = 0; i < count && i < components.size(); ++i) {
      Component* c = components[i].get();
      if (!c->IsBeingDestroyed()) c->OnMoverContact(contact);
    }
  }
  // Keep the buffer for the next move (no allocation per move once warmed up).
  contacts.clear();
  if (pending_.empty() && pending_.capacity() < contacts.capacity()) pending_.swap(contacts);
}

// ---- Registration ----

void RegisterCharacterMover() {
  // Every combination has a name, so traces and scene files read them back.
  RegisterEnum<CollisionFlags>("CollisionFlags", {{"None", 0},
                                                  {"Sides", 1},
                                                  {"Above", 2},
                                                  {"Sides|Above", 3},
                                                  {"Below", 4},
                                                  {"Sides|Below", 5},
                                                  {"Above|Below", 6},
                                                  {"Sides|Above|Below", 7}});
  RegisterKind<CharacterMover>("CharacterMover")
      .Field("height", &CharacterMover::height)
      .Field("radius", &CharacterMover::radius)
      .Field("center", &CharacterMover::center)
      .Field("skinWidth", &CharacterMover::skinWidth)
      .Field("stepOffset", &CharacterMover::stepOffset)
      .Field("slopeLimit", &CharacterMover::slopeLimit)
      .Field("minMoveDistance", &CharacterMover::minMoveDistance)
      .Field("isGrounded", &CharacterMover::isGrounded)
      .Field("collisionFlags", &CharacterMover::collisionFlags)
      .Field("velocity", &CharacterMover::velocity);
}

}  // namespace lapdash
