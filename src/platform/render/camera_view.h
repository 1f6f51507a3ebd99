// The matrices of a camera (render code only).
#pragma once

#include <glm/mat4x4.hpp>

#include "platform/render/camera.h"

namespace lapdash {

// World to view space: the camera at the origin looking along +z with y up (left-handed).
glm::mat4 CameraViewMatrix(const Camera& camera);
// View to clip space for a screen of this width / height.
glm::mat4 CameraProjectionMatrix(const Camera& camera, float aspect);

}  // namespace lapdash
