/*
 * Tints a runner by looking up a fixed list of paths below its root and setting the colour of the
 * mesh found at each. The paths must match the model's child names, since a renamed part is simply
 * not found.
 */
#include "runner/runner_look.h"

#include <array>
#include <string_view>

#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"
#include "platform/render/mesh_renderer.h"

namespace lapdash {
namespace {

// The kit parts of the runner model, as paths under its root (see docs/anim.md for the rig).
constexpr std::array<std::string_view, 8> kKitParts = {
    "Hips/Mesh",
    "Hips/Torso/Mesh",
    "Hips/Torso/LeftUpperArm/Mesh",
    "Hips/Torso/RightUpperArm/Mesh",
    "Hips/LeftUpperLeg/Mesh",
    "Hips/LeftUpperLeg/LeftLowerLeg/Mesh",
    "Hips/RightUpperLeg/Mesh",
    "Hips/RightUpperLeg/RightLowerLeg/Mesh",
};

}  // namespace

void RunnerLook::Apply() {
  int painted = 0;
  for (std::string_view part : kKitParts) {
    Transform* t = GetTransform().Find(part);
    MeshRenderer* mesh = t ? t->GetObject().GetComponent<MeshRenderer>() : nullptr;
    // A missing part, or one without a mesh, is skipped quietly.
    if (!mesh) continue;
    mesh->color = color;
    ++painted;
  }
  // Only a model with no match at all is logged; with seven of the eight parts found, nothing is
  // reported.
  if (painted == 0) {
    LogErrorFormat("RunnerLook on '{}': no kit part (such as 'Hips/Torso/Mesh') to paint",
                   GetObject().name);
  }
}

void RegisterRunnerLookKind() {
  RegisterKind<RunnerLook>("RunnerLook")
      .Field("color", &RunnerLook::color)
      .Operation("Apply", &RunnerLook::Apply);
}

}  // namespace lapdash
