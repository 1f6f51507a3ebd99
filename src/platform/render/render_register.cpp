#include "platform/render/render_register.h"

#include "platform/reflect/kind_builder.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_effect.h"
#include "platform/render/scene_lighting.h"
#include "platform/render/sprite_renderer.h"

namespace lapdash {

void RegisterRenderKinds() {
  RegisterEnum<MeshKind>("MeshKind", {{"Box", static_cast<int>(MeshKind::Box)},
                                      {"Wedge", static_cast<int>(MeshKind::Wedge)},
                                      {"Cylinder", static_cast<int>(MeshKind::Cylinder)},
                                      {"Capsule", static_cast<int>(MeshKind::Capsule)},
                                      {"Sphere", static_cast<int>(MeshKind::Sphere)}});
  RegisterEnum<MaterialKind>("MaterialKind", {{"Plain", static_cast<int>(MaterialKind::Plain)},
                                              {"Water", static_cast<int>(MaterialKind::Water)},
                                              {"Stripes", static_cast<int>(MaterialKind::Stripes)},
                                              {"Rope", static_cast<int>(MaterialKind::Rope)},
                                              {"Checker", static_cast<int>(MaterialKind::Checker)},
                                              {"Brick", static_cast<int>(MaterialKind::Brick)},
                                              {"Panel", static_cast<int>(MaterialKind::Panel)},
                                              {"Wood", static_cast<int>(MaterialKind::Wood)},
                                              {"Metal", static_cast<int>(MaterialKind::Metal)},
                                              {"Grass", static_cast<int>(MaterialKind::Grass)},
                                              {"Stone", static_cast<int>(MaterialKind::Stone)}});
  RegisterEnum<SpriteDrawMode>("SpriteDrawMode",
                               {{"Simple", static_cast<int>(SpriteDrawMode::Simple)},
                                {"Tiled", static_cast<int>(SpriteDrawMode::Tiled)}});

  RegisterKind<MeshRenderer>("MeshRenderer")
      .Field("mesh", &MeshRenderer::mesh)
      .Field("color", &MeshRenderer::color)
      .Field("material", &MeshRenderer::material);

  RegisterKind<SpriteRenderer>("SpriteRenderer")
      .Field("sprite", &SpriteRenderer::sprite)
      .Field("drawMode", &SpriteRenderer::drawMode)
      .Field("size", &SpriteRenderer::size)
      .Field("color", &SpriteRenderer::color)
      .Field("pixelsPerUnit", &SpriteRenderer::pixelsPerUnit);

  RegisterKind<ParticleEffect>("ParticleEffect")
      .Field("rate", &ParticleEffect::rate)
      .Field("lifetime", &ParticleEffect::lifetime)
      .Field("startSpeed", &ParticleEffect::startSpeed)
      .Field("size", &ParticleEffect::size)
      .Field("color", &ParticleEffect::color);

  RegisterKind<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClip", &Camera::nearClip)
      .Field("farClip", &Camera::farClip)
      .Field("backgroundColor", &Camera::backgroundColor);

  RegisterKind<SceneLighting>("SceneLighting")
      .Field("lightDirection", &SceneLighting::lightDirection)
      .Field("lightColor", &SceneLighting::lightColor)
      .Field("ambientColor", &SceneLighting::ambientColor)
      .Field("groundColor", &SceneLighting::groundColor)
      .Field("fog", &SceneLighting::fog)
      .Field("fogColor", &SceneLighting::fogColor)
      .Field("fogStart", &SceneLighting::fogStart)
      .Field("fogEnd", &SceneLighting::fogEnd);
}

}  // namespace lapdash
