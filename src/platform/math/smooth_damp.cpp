#include "platform/math/smooth_damp.h"

#include <algorithm>

namespace lapdash {
namespace {

// One step of the spring x'' = -omega^2 (x - target) - 2 omega x', solved exactly over the
// step except for e^-x, which uses a cheap rational fit that is accurate for small steps.
struct SpringStep {
  float omega;
  float decay;
};

SpringStep MakeStep(float smoothTime, float deltaTime) {
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  return {omega, decay};
}

}  // namespace

float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                 float maxSpeed, float deltaTime) {
  if (deltaTime <= 0.0f) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  SpringStep step = MakeStep(smoothTime, deltaTime);
  float originalTarget = target;
  // Limiting the offset limits the speed the spring can build up to maxSpeed.
  float maxChange = maxSpeed * smoothTime;
  float change = Clamp(current - target, -maxChange, maxChange);
  target = current - change;
  float temp = (currentVelocity + step.omega * change) * deltaTime;
  currentVelocity = (currentVelocity - step.omega * temp) * step.decay;
  float output = target + (change + temp) * step.decay;
  if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
    // Passed (or reached) the target: stop on it.
    output = originalTarget;
    currentVelocity = 0.0f;
  }
  return output;
}

Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                   float maxSpeed, float deltaTime) {
  if (deltaTime <= 0.0f) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  SpringStep step = MakeStep(smoothTime, deltaTime);
  Vector3 originalTarget = target;
  Vector3 change = Vector3::ClampMagnitude(current - target, maxSpeed * smoothTime);
  target = current - change;
  Vector3 temp = (currentVelocity + change * step.omega) * deltaTime;
  currentVelocity = (currentVelocity - temp * step.omega) * step.decay;
  Vector3 output = target + (change + temp) * step.decay;
  if (Vector3::Dot(originalTarget - current, output - originalTarget) > 0.0f) {
    output = originalTarget;
    currentVelocity = Vector3::Zero();
  }
  return output;
}

}  // namespace lapdash
