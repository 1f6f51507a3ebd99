/*
 * Enrols cameras in the render system and computes the matrices that carry a world point to view
 * space, clip space and finally pixels. The screen projection uses the same two matrix functions
 * that the camera view header offers to render code.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/trigonometric.hpp>

#include "platform/core/engine.h"
#include "platform/core/transform.h"
#include "platform/render/camera_view.h"
#include "platform/render/render_system.h"

namespace lapdash {

void Camera::Awake() {
  RenderSystem::Of(GetEngine()).Add(*this);
}

void Camera::OnDestroy() {
  // The lookup can give null, and then there is no list to leave.
  if (RenderSystem* system = GetEngine().GetSystem<RenderSystem>()) system->Remove(*this);
}

glm::mat4 CameraViewMatrix(const Camera& camera) {
  const Transform& transform = camera.GetTransform();
  Vector3 right, up, forward;
  transform.Rotation().Axes(right, up, forward);
  const Vector3 p = transform.Position();
  // The inverse of a rotation and a translation: the axes become rows.
  glm::mat4 view(1.0f);
  // glm indexes as [column][row], so these three lines fill the first row.
  view[0][0] = right.x;
  view[1][0] = right.y;
  view[2][0] = right.z;
  view[0][1] = up.x;
  view[1][1] = up.y;
  view[2][1] = up.z;
  view[0][2] = forward.x;
  view[1][2] = forward.y;
  view[2][2] = forward.z;
  // The position is expressed along the camera's axes and negated: an unrotated camera at (0, 0,
  // -10) gets 10 in view[3][2], putting the world origin at depth 10.
  view[3][0] = -Vector3::Dot(right, p);
  view[3][1] = -Vector3::Dot(up, p);
  view[3][2] = -Vector3::Dot(forward, p);
  return view;
}

glm::mat4 CameraProjectionMatrix(const Camera& camera, float aspect) {
  const float fov = std::clamp(camera.fieldOfView, 1.0f, 179.0f);
  const float nearClip = std::max(camera.nearClip, 1e-4f);
  // Keeps the depth range from being empty, which would divide by zero: near 0.3 with far 0.1
  // gives far 0.3003.
  const float farClip = std::max(camera.farClip, nearClip * 1.001f);
  return glm::perspectiveLH_NO(glm::radians(fov), aspect > 0 ? aspect : 1.0f, nearClip, farClip);
}

std::optional<ScreenPoint> WorldToScreenPoint(const Camera& camera, Vector3 world, int widthPixels,
                                              int heightPixels) {
  if (widthPixels <= 0 || heightPixels <= 0) return std::nullopt;
  const float aspect = static_cast<float>(widthPixels) / static_cast<float>(heightPixels);
  const glm::vec4 view = CameraViewMatrix(camera) * glm::vec4(world.x, world.y, world.z, 1.0f);
  // In this projection clip.w equals view.z, so the test also rules out dividing by zero below.
  if (view.z <= 0) return std::nullopt;
  const glm::vec4 clip = CameraProjectionMatrix(camera, aspect) * view;
  const float ndcX = clip.x / clip.w, ndcY = clip.y / clip.w;
  // Y is flipped because pixels count downwards: ndcY 1 gives 0 and -1 gives the full height.
  // Points outside the screen are still returned, with coordinates beyond its edges.
  return ScreenPoint{(ndcX * 0.5f + 0.5f) * static_cast<float>(widthPixels),
                     (0.5f - ndcY * 0.5f) * static_cast<float>(heightPixels), view.z};
}

}  // namespace lapdash
