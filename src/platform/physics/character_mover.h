// The character mover: a capsule that game code moves by a displacement, colliding and sliding
// against solid colliders, with a grounded flag and a contact callback per touched collider.
// The algorithm and its conventions are described in docs/physics_mover.md.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/vector3.h"
#include "platform/physics/capsule_sweep.h"
#include "platform/physics/collider.h"
#include "platform/physics/mover_contact.h"
#include "platform/physics/near_list.h"

namespace lapdash {

// Which sides of the mover the last move touched; bit flags.
enum class CollisionFlags : std::uint8_t {
  None = 0,        // touched nothing
  Sides = 1 << 0,  // a wall, or a slope steeper than the slope limit
  Above = 1 << 1,  // a ceiling, met while moving up
  Below = 1 << 2,  // ground: a surface no steeper than the slope limit
};

// Both sets of flags.
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
// The flags in both sets.
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
// Adds flags in place.
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) {
  return a = a | b;
}
// Whether flags holds every flag of test.
constexpr bool HasFlags(CollisionFlags flags, CollisionFlags test) {
  return (flags & test) == test;
}

// A capsule along its object's local y axis, moved only by Move. Its object also counts as a
// capsule collider for ray casts, overlaps and other movers.
class CharacterMover : public Collider {
 public:
  // Size fields are plain values: other queries see a change after the mover's next Move (or
  // at once after MarkShapeChanged()).
  float height = 2.0f;             // total height end to end, in local units (at least 2 × radius)
  float radius = 0.5f;             // capsule radius, in local units
  Vector3 center;                  // capsule centre relative to the object, in local units
  float skinWidth = 0.08f;         // gap kept between the capsule and what it touches, in units
  float stepOffset = 0.3f;         // tallest step climbed without a jump, in units
  float slopeLimit = 45.0f;        // steepest ground stood on, in degrees from horizontal
  float minMoveDistance = 0.001f;  // moves shorter than this (units) are skipped

  bool isGrounded = false;                               // the last move touched ground below
  CollisionFlags collisionFlags = CollisionFlags::None;  // what the last move touched
  Vector3 velocity;  // the last move's actual displacement per second of frame time (units/s)

  // Moves by displacement (world units), colliding and sliding; sets collisionFlags and
  // isGrounded and returns the flags. Contacts are delivered to OnMoverContact of the object's
  // components after the move is done, in the order they were touched. A displacement with NaN
  // or infinity is refused (error log line): nothing moves and None is returned.
  CollisionFlags Move(Vector3 displacement);
  // The grounded flag of the last move.
  bool IsGrounded() const { return isGrounded; }

  // The capsule in world space (without the skin).
  WorldShape GetWorldShape() const override;
  // Movers get trigger events and are seen by other movers.
  bool IsMover() const override { return true; }
  // Clamps a zero or negative height or radius (error log line) once the fields are applied.
  void Awake() override;

 private:
  // A collider met by this move, prepared for sweeps.
  struct Candidate {
    Collider* collider;
    SweepShape shape;
  };
  // The nearest touch of one sweep over every candidate.
  struct Touch {
    const Candidate* candidate = nullptr;
    SweepHit hit;
  };
  // The moving capsule: its position and its shape relative to it.
  struct Body {
    Vec3d position;  // the object's world position, in units
    Vec3d a;         // first end-sphere centre relative to position
    Vec3d b;         // second end-sphere centre relative to position
    double radius;   // real radius (without skin), in units
  };

  void GatherCandidates(const Body& body, double reach);
  bool SweepAll(const Body& body, Vec3d displacement, Touch& touch) const;
  void Recover(Body& body, CollisionFlags& flags);
  double SweepUp(Body& body, double distance, bool report, CollisionFlags& flags);
  // One sliding sweep: moves the body by remaining up to the first touch and records it; false
  // when the move is too short, or went all the way without touching anything.
  bool SlideStep(Body& body, Vec3d remaining, Touch& touch);
  void SlideSide(Body& body, Vec3d displacement, double stepTopY, CollisionFlags& flags);
  void SlideDown(Body& body, double distance, double stepTopY, CollisionFlags& flags,
                 bool& stepFailed);
  void Record(const Touch& touch, Vec3d direction, double length);
  void RecordCollider(Collider& collider, Vec3d point, Vec3d normal, Vec3d direction,
                      double length);
  CollisionFlags Classify(Vec3d normal) const;
  bool Walkable(Vec3d normal) const;
  bool IsOwnCollider(const Collider& collider) const;
  void DeliverContacts();

  std::vector<Candidate> candidates_;  // colliders near this move, by collider id
  NearList near_;                      // static colliders around the last moves
  std::vector<MoverContact> pending_;  // contacts of the move in progress
  double skin_ = 0.0;                  // skin width of the move in progress, in units
  double walkableCos_ = 0.0;           // cosine of the slope limit of the move in progress
  float walkableCosOf_ = 0.0f;         // the slope limit walkableCos_ was made of
  bool walkableCosMade_ = false;       // walkableCos_ holds a slope limit's cosine
  int moveNesting_ = 0;                // Move calls in progress (contact handlers may move again)
  float seenHeight_ = 2.0f;            // height as the world last saw it
  float seenRadius_ = 0.5f;            // radius as the world last saw it
  Vector3 seenCenter_;                 // center as the world last saw it
};

// Registers CharacterMover and CollisionFlags with the reflection registry (idempotent).
void RegisterCharacterMover();

}  // namespace lapdash
