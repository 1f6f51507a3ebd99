// What a character mover reports for each collider it touches during a move.
#pragma once

#include "platform/math/vector3.h"

namespace lapdash {

class Collider;
class SceneObject;
class Transform;

// One touched collider of one CharacterMover::Move, handed to OnMoverContact of every component
// of the mover's object after the move is done (one per collider per move, in touch order).
struct MoverContact {
  Collider* collider = nullptr;    // the collider that was touched
  SceneObject* object = nullptr;   // the touched collider's object
  Transform* transform = nullptr;  // the touched collider's transform
  Vector3 point;                   // world-space contact point on the touched surface
  Vector3 normal;                  // unit contact normal, pointing from the surface to the mover
  Vector3 moveDirection;  // unit direction the mover was going when it touched (one pass's motion)
  float moveLength = 0.0f;  // units travelled along moveDirection in that pass before the touch
};

}  // namespace lapdash
