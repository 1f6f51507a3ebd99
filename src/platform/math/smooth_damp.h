// SmoothDamp: eases a value towards a target like a critically damped spring, for cameras and
// followers that should settle without overshooting.
#pragma once

#include "platform/math/vector3.h"

namespace lapdash {

// Moves current towards target over about smoothTime seconds (floored at 0.0001) and returns
// the new value. currentVelocity (units per second) is kept between calls; the move is limited
// to maxSpeed units per second and never passes the target; deltaTime 0 changes nothing.
float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                 float maxSpeed, float deltaTime);

// The Vector3 form of SmoothDamp: the same spring on the offset to the target, with the speed
// limit on its length and no overshoot past the target along the way there.
Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                   float maxSpeed, float deltaTime);

}  // namespace lapdash
