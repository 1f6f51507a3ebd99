#include "platform/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/math/mathf.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/render/camera_view.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/particle_effect.h"
#include "platform/render/scene_lighting.h"
#include "platform/render/sprite_renderer.h"
#include "platform/res/image.h"
#include "platform/ui/ui_system.h"

namespace lapdash {
namespace {

// Whether a component is drawn this frame: enabled, on an active object, not being destroyed.
bool IsShown(const Component& c) {
  return c.IsEnabled() && c.GetObject().ActiveInHierarchy() && !c.IsBeingDestroyed();
}

// Whether an object or one below it draws a mesh: a mover whose runner switched off every
// renderer of its model (riding a pole) casts no shadow. Stops at the first one found, which is
// near the top of a shown runner.
bool ShowsMesh(const Transform& transform) {
  const SceneObject& object = transform.GetObject();
  // An inactive object ends the search for its whole subtree, so its children are not visited.
  if (!object.ActiveInHierarchy() || object.IsBeingDestroyed()) return false;
  for (const auto& component : object.Components()) {
    if (component->IsEnabled() && !component->IsBeingDestroyed() &&
        dynamic_cast<const MeshRenderer*>(component.get())) {
      return true;
    }
  }
  for (const Transform* child : transform.Children()) {
    if (ShowsMesh(*child)) return true;
  }
  return false;
}

// The soft round texture of blob shadows and dust: white, alpha falling off from the centre.
std::unique_ptr<Image> MakeBlobImage() {
  auto image = std::make_unique<Image>();
  constexpr int kSize = 64;
  image->width = kSize;
  image->height = kSize;
  image->rgba.resize(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Texel centres are mapped to -1..1 on both axes, so r is 0 in the middle and reaches 1 at
      // the edge of the inscribed circle. Clamping r there gives the corners an alpha of zero,
      // which hides the square shape of the quad.
      const float dx = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
      const float dy = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
      const float r = std::min(std::sqrt(dx * dx + dy * dy), 1.0f);
      // A smoothstep of s = 1 - r, that is s * s * (3 - 2s): at r = 0.5 it gives 0.25 * 2 = 0.5,
      // and it flattens out at both ends so that neither the centre nor the rim shows a crease.
      const float alpha = (1.0f - r) * (1.0f - r) * (3.0f - 2.0f * (1.0f - r));
      std::uint8_t* p = &image->rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    }
  }
  image->version = 1;
  return image;
}

// Appends a quad (two triangles) with corners a, b, c, d in order around its edge.
void AppendQuad(std::vector<BlendVertex>& out, const Vector3 (&corner)[4], const float (&uv)[4][2],
                std::uint32_t color) {
  // Both triangles share the diagonal from corner 0 to corner 2. The six vertices written per quad
  // are what AddToRuns counts on.
  static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
  for (int i : kOrder) {
    BlendVertex v;
    v.position[0] = corner[i].x;
    v.position[1] = corner[i].y;
    v.position[2] = corner[i].z;
    v.uv[0] = uv[i][0];
    v.uv[1] = uv[i][1];
    std::memcpy(v.color, &color, 4);
    out.push_back(v);
  }
}

// Adds the last six vertices of out to the run list, merging with the previous run when it
// uses the same texture.
void AddToRuns(std::vector<BlendRun>& runs, const std::vector<BlendVertex>& out, const Image* image,
               bool repeat) {
  // Must be called straight after each AppendQuad on the same list. Only the last run is looked
  // at, so textures A, A, B, A give three runs of 12, 6 and 6 vertices, and the quads keep their
  // drawing order.
  const int first = static_cast<int>(out.size()) - 6;
  if (!runs.empty() && runs.back().image == image && runs.back().repeat == repeat &&
      runs.back().firstVertex + runs.back().vertexCount == first) {
    runs.back().vertexCount += 6;
    return;
  }
  runs.push_back({image, repeat, first, 6});
}

Vector3 ToVector(const glm::vec4& v) {
  return {v.x, v.y, v.z};
}

// A world cell as one key: 21 bits per axis.
std::int64_t CellKey(const glm::vec3& p) {
  auto axis = [](float v) {
    // Floor, not truncation, keeps the cells on either side of zero apart: with a side of 48, x =
    // 50 falls in cell 1 and x = -1 in cell -1.
    const auto cell = static_cast<std::int64_t>(std::floor(v / RenderSystem::kBatchCellSize));
    // Adding 2^20 makes the cell number non-negative, so cell -1 becomes 1048575 and fits 21 bits
    // without spilling into the next axis. Positions beyond the range share the outermost cell.
    // Three axes use 63 bits, which leaves the sign bit clear.
    return (std::clamp<std::int64_t>(cell, -(1 << 20), (1 << 20) - 1) + (1 << 20)) & 0x1FFFFF;
  };
  return axis(p.x) | (axis(p.y) << 21) | (axis(p.z) << 42);
}

// The largest extent of a mesh placed by world, in world units.
float MeshExtent(MeshKind kind, const glm::mat4& world) {
  // Cylinders and capsules count as two units tall before scaling, the other kinds as one. A
  // cylinder scaled by (1, 3, 1) therefore has an extent of 6.
  const float tall = kind == MeshKind::Cylinder || kind == MeshKind::Capsule ? 2.0f : 1.0f;
  return std::max({glm::length(glm::vec3(world[0])), tall * glm::length(glm::vec3(world[1])),
                   glm::length(glm::vec3(world[2]))});
}

// Whether a mesh kind has coarser cuts at all.
bool HasDetailLevels(MeshKind kind) {
  return kind != MeshKind::Box && kind != MeshKind::Wedge;
}

// Whether a world box is entirely outside one side of the view volume.
bool OutsideView(const glm::mat4& viewProjection, const float (&bounds)[6]) {
  // Counts, for each of the six clip planes, how many corners lie beyond it. The comparison is
  // against w without dividing, so corners behind the camera need no special case.
  int outside[6] = {};
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 p = viewProjection * glm::vec4(bounds[(i & 1) ? 3 : 0], bounds[(i & 2) ? 4 : 1],
                                                   bounds[(i & 4) ? 5 : 2], 1.0f);
    outside[0] += p.x < -p.w;
    outside[1] += p.x > p.w;
    outside[2] += p.y < -p.w;
    outside[3] += p.y > p.w;
    outside[4] += p.z < -p.w;
    outside[5] += p.z > p.w;
  }
  for (int count : outside) {
    // All eight corners must be beyond the same plane. A large box whose corners are outside
    // different planes may still cross the view, so it is kept, even if that sometimes keeps a box
    // that is not visible.
    if (count == 8) return true;
  }
  return false;
}

}  // namespace

// backend_ starts at the built-in null backend and SetBackend puts it back there for null, so the
// other methods use it without a check.
RenderSystem::RenderSystem(Engine& engine)
    : engine_(engine), backend_(&nullBackend_), blobImage_(MakeBlobImage()) {}

RenderSystem::~RenderSystem() {
  // Components outlive nothing here: the engine frees its systems after its objects, but a
  // component freed later must not reach back into a dead system.
  for (Record& record : records_)
    record.renderer->renderSlot_ = -1;
  for (ParticleEffect* effect : effects_)
    effect->renderSlot_ = -1;
  for (Camera* camera : cameras_)
    camera->renderSlot_ = -1;
  for (SceneLighting* lighting : lightings_)
    lighting->renderSlot_ = -1;
}

RenderSystem& RenderSystem::Of(Engine& engine) {
  return engine.GetOrAddSystem<RenderSystem>();
}

void RenderSystem::SetBackend(RenderBackend* backend) {
  // Comes before the switch because the stored batches must be released by the backend that holds
  // them. The old backend therefore still has to be alive during this call. The records keep their
  // still counts, so settled pieces join new batches in the next frame built.
  ClearBatches();
  backend_ = backend ? backend : &nullBackend_;
}

// ---- Registration ----

template <typename T>
void RenderSystem::RemoveSlot(std::vector<T*>& list, T& item) {
  const int slot = item.renderSlot_;
  // The slot is trusted only if the list really holds this item there, so removing an item twice,
  // or one that was never added, does nothing.
  if (slot < 0 || slot >= static_cast<int>(list.size()) || list[slot] != &item) return;
  // The last entry fills the gap, which avoids shifting the list but changes its order. If item is
  // itself the last entry, these lines write it onto itself, and its slot becomes -1 only at the
  // end; resetting it earlier would be undone.
  list[slot] = list.back();
  list[slot]->renderSlot_ = slot;
  list.pop_back();
  item.renderSlot_ = -1;
}

void RenderSystem::Add(Renderer& renderer) {
  if (renderer.renderSlot_ >= 0) return;
  Record record;
  record.renderer = &renderer;
  record.mesh = dynamic_cast<MeshRenderer*>(&renderer);
  record.changeCount = renderer.GetTransform().ChangeCount();
  // Pieces that arrive with the scene count as still: they join a static batch at once.
  record.stillFrames = kSettleFrames;
  renderer.renderSlot_ = static_cast<int>(records_.size());
  records_.push_back(record);
}

void RenderSystem::Remove(Renderer& renderer) {
  const int slot = renderer.renderSlot_;
  if (slot < 0 || slot >= static_cast<int>(records_.size()) ||
      records_[slot].renderer != &renderer) {
    return;
  }
  // Has to happen before the record is overwritten or popped, since LeaveBatch finds the batch
  // through it and patches other records by index.
  LeaveBatch(records_[slot]);
  if (slot != static_cast<int>(records_.size()) - 1) {
    records_[slot] = records_.back();
    Record& moved = records_[slot];
    moved.renderer->renderSlot_ = slot;
    // Batches store record indexes, so the moved record must be renumbered there too. With records
    // at 0, 1 and 2, removing 0 moves record 2 into its place, and the entry 2 in that record's
    // batch becomes 0.
    if (moved.batch >= 0) batches_[moved.batch].members[moved.batchSlot] = slot;
  }
  records_.pop_back();
  renderer.renderSlot_ = -1;
}

void RenderSystem::Add(ParticleEffect& effect) {
  if (effect.renderSlot_ >= 0) return;
  effect.renderSlot_ = static_cast<int>(effects_.size());
  effects_.push_back(&effect);
}

void RenderSystem::Remove(ParticleEffect& effect) {
  RemoveSlot(effects_, effect);
}

void RenderSystem::Add(Camera& camera) {
  if (camera.renderSlot_ >= 0) return;
  camera.renderSlot_ = static_cast<int>(cameras_.size());
  cameras_.push_back(&camera);
}

void RenderSystem::Remove(Camera& camera) {
  RemoveSlot(cameras_, camera);
}

void RenderSystem::Add(SceneLighting& lighting) {
  if (lighting.renderSlot_ >= 0) return;
  lighting.renderSlot_ = static_cast<int>(lightings_.size());
  lightings_.push_back(&lighting);
}

void RenderSystem::Remove(SceneLighting& lighting) {
  RemoveSlot(lightings_, lighting);
}

// ---- Queries ----

Camera* RenderSystem::ActiveCamera() const {
  Camera* best = nullptr;
  for (Camera* camera : cameras_) {
    if (!IsShown(*camera)) continue;
    // The lowest object id wins, not the first in the list, because removals reorder cameras_.
    if (!best || camera->GetObject().Id() < best->GetObject().Id()) best = camera;
  }
  return best;
}

LightingValues RenderSystem::ActiveLighting() const {
  const SceneLighting* best = nullptr;
  for (const SceneLighting* lighting : lightings_) {
    if (!IsShown(*lighting)) continue;
    if (!best || lighting->GetObject().Id() < best->GetObject().Id()) best = lighting;
  }
  return best ? best->Values() : LightingValues{};
}

int RenderSystem::StaticBatchCount() const {
  int count = 0;
  // Emptied batches stay in batches_ so that the ids of the others do not shift; they are left out
  // of the count here.
  for (const Batch& batch : batches_)
    count += batch.members.empty() ? 0 : 1;
  return count;
}

// ---- The frame ----

void RenderSystem::OnRender() {
  // Runs before the early return, so particles age even when the backend wants no frames. In that
  // case frame_ keeps what was built last.
  StepParticles();
  if (!backend_->WantsFrames()) return;
  BuildFrame();
  backend_->Draw(frame_);
}

void RenderSystem::OnSceneUnload() {
  // The list holds raw pointers to movers between frames, and CollectShadows fills it again from
  // the physics world.
  movers_.clear();
}

void RenderSystem::StepParticles() {
  const float dt = engine_.GetTime().deltaTime;
  for (ParticleEffect* effect : effects_)
    effect->Step(dt, IsShown(*effect));
}

void RenderSystem::BuildFrame() {
  frame_.Clear();
  frame_.width = backend_->Width();
  frame_.height = backend_->Height();
  frame_.lighting = ActiveLighting();
  frame_.time = static_cast<float>(engine_.GetTime().time);
  const Camera* camera = ActiveCamera();
  frame_.hasCamera = camera != nullptr && frame_.width > 0 && frame_.height > 0;
  frame_.background = camera ? camera->backgroundColor : Color{0.1f, 0.1f, 0.12f, 1.0f};
  if (frame_.hasCamera) {
    const float aspect = static_cast<float>(frame_.width) / static_cast<float>(frame_.height);
    frame_.viewProjection = CameraProjectionMatrix(*camera, aspect) * CameraViewMatrix(*camera);
    frame_.cameraPosition = camera->GetTransform().Position();
    cameraForward_ = camera->GetTransform().Forward();
    nearClip_ = std::max(camera->nearClip, 1e-4f);
    const float fov = std::clamp(camera->fieldOfView, 1.0f, 179.0f) * kDeg2Rad;
    pixelsPerUnitAt1_ = static_cast<float>(frame_.height) * 0.5f / std::tan(fov * 0.5f);
    CollectMeshes();
    ChooseBatchDetail();
    RebuildDirtyBatches();
    for (int id = 0; id < static_cast<int>(batches_.size()); ++id) {
      const Batch& batch = batches_[id];
      if (batch.stored && !OutsideView(frame_.viewProjection, batch.bounds)) {
        frame_.staticBatches.push_back(id);
      }
    }
    CollectSprites();
    CollectShadows();
    CollectParticles();
  }
  CollectUi();
}

void RenderSystem::CollectMeshes() {
  staticPieces_ = 0;
  translucent_.clear();
  for (int i = 0; i < static_cast<int>(records_.size()); ++i) {
    Record& record = records_[i];
    if (!record.mesh) continue;
    const MeshRenderer& mesh = *record.mesh;
    const std::uint32_t changeCount = mesh.GetTransform().ChangeCount();
    if (changeCount != record.changeCount) {
      record.changeCount = changeCount;
      record.stillFrames = 0;
    } else if (record.stillFrames < kSettleFrames) {
      ++record.stillFrames;
    }
    const bool shown = IsShown(mesh);
    const std::uint32_t color = PackColor(mesh.color);
    if (record.batch >= 0) {
      if (shown && record.stillFrames > 0 && color == record.bakedColor &&
          static_cast<std::uint8_t>(mesh.mesh) == record.bakedMesh &&
          static_cast<std::uint8_t>(mesh.material) == record.bakedMaterial) {
        ++staticPieces_;
        continue;
      }
      LeaveBatch(record);
    }
    if (!shown) continue;
    if (mesh.color.a < kOpaqueAlpha) {
      // See-through pieces (water) are drawn after the opaque ones, farthest first.
      const Vector3 offset = mesh.GetTransform().Position() - frame_.cameraPosition;
      translucent_.push_back({offset.SqrMagnitude(), &mesh});
      continue;
    }
    if (record.stillFrames >= kSettleFrames) {
      JoinBatch(i);
      ++staticPieces_;
      continue;
    }
    const glm::mat4 world = WorldMatrix(mesh.GetTransform());
    AppendMesh(mesh.mesh, world, color, frame_.litVertices, frame_.litIndices,
               PieceLod(mesh.mesh, world), mesh.material);
  }
  std::stable_sort(translucent_.begin(), translucent_.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [distance, mesh] : translucent_) {
    const glm::mat4 world = WorldMatrix(mesh->GetTransform());
    AppendMesh(mesh->mesh, world, PackColor(mesh->color), frame_.translucentVertices,
               frame_.translucentIndices, PieceLod(mesh->mesh, world), mesh->material);
  }
}

float RenderSystem::NearestDepth(const float (&bounds)[6]) const {
  float nearest = kInfinity;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i pick the low or high side on x, y and z: i = 5 takes high x, low y, high
    // z. Corners behind the camera give negative depths, which callers treat as nearer than the
    // near clip.
    const Vector3 corner{bounds[(i & 1) ? 3 : 0], bounds[(i & 2) ? 4 : 1], bounds[(i & 4) ? 5 : 2]};
    nearest = std::min(nearest, Vector3::Dot(corner - frame_.cameraPosition, cameraForward_));
  }
  return nearest;
}

int RenderSystem::PieceLod(MeshKind kind, const glm::mat4& world) const {
  if (!HasDetailLevels(kind)) return 0;
  // Its size on screen at the depth of its nearest side.
  const float extent = MeshExtent(kind, world);
  const Vector3 centre{world[3][0], world[3][1], world[3][2]};
  // Subtracting the full extent puts the depth at or in front of the piece's nearest side, so the
  // estimate errs towards finer detail. A piece that reaches the near clip gets level 0, which
  // also avoids dividing by zero or a negative depth.
  const float depth = Vector3::Dot(centre - frame_.cameraPosition, cameraForward_) - extent;
  if (depth <= nearClip_) return 0;
  return MeshLodForPixels(extent * pixelsPerUnitAt1_ / depth);
}

void RenderSystem::ChooseBatchDetail() {
  // A batch is cut for the pixels per unit at its nearest corner, rounded up to a power of two,
  // so every piece in it is cut at least as finely as it needs. Bands overlap a little so that
  // a camera standing at a band's edge does not rebuild the batch every frame.
  constexpr float kOverlap = 0.3f;
  constexpr int kFinestBand = 30;  // at or before the near clip
  for (Batch& batch : batches_) {
    if (batch.members.empty()) continue;
    const float depth = NearestDepth(batch.bounds);
    const float level = depth > nearClip_ ? std::log2(pixelsPerUnitAt1_ / depth) : kFinestBand;
    // For example, a level of 5.2 picks band 6, and the batch then keeps it while the level stays
    // above 4.7 and at most 6.3.
    if (batch.band != kNoBand && level > batch.band - 1 - kOverlap &&
        level <= batch.band + kOverlap) {
      continue;
    }
    const int band = std::clamp(static_cast<int>(std::ceil(level)), -kFinestBand, kFinestBand);
    // Levels beyond the clamp end up in the same outermost band each frame; without this check
    // they would cause a rebuild every time.
    if (band == batch.band) continue;
    batch.band = band;
    batch.dirty = true;
  }
}

void RenderSystem::JoinBatch(int recordIndex) {
  Record& record = records_[recordIndex];
  const glm::mat4 world = WorldMatrix(record.mesh->GetTransform());
  const std::int64_t cell = CellKey(glm::vec3(world[3]));
  int id;
  if (auto found = batchOfCell_.find(cell); found != batchOfCell_.end()) {
    id = found->second;
  } else {
    if (!freeBatches_.empty()) {
      id = freeBatches_.back();
      freeBatches_.pop_back();
    } else {
      id = static_cast<int>(batches_.size());
      batches_.emplace_back();
    }
    Batch& fresh = batches_[id];
    fresh.cell = cell;
    fresh.band = kNoBand;
    // Until it is built its box is its cell's, which its pieces' centres are in.
    for (int axis = 0; axis < 3; ++axis) {
      const float low = std::floor(world[3][axis] / kBatchCellSize) * kBatchCellSize;
      fresh.bounds[axis] = low;
      fresh.bounds[axis + 3] = low + kBatchCellSize;
    }
    batchOfCell_.emplace(cell, id);
  }
  Batch& batch = batches_[id];
  record.batch = id;
  record.batchSlot = static_cast<int>(batch.members.size());
  record.bakedColor = PackColor(record.mesh->color);
  record.bakedMesh = static_cast<std::uint8_t>(record.mesh->mesh);
  record.bakedMaterial = static_cast<std::uint8_t>(record.mesh->material);
  batch.members.push_back(recordIndex);
  batch.dirty = true;
}

void RenderSystem::LeaveBatch(Record& record) {
  if (record.batch < 0) return;
  Batch& batch = batches_[record.batch];
  const int slot = record.batchSlot;
  // The last member fills the gap and its record learns the new slot. When the leaving record is
  // the last member, it is written onto itself, and its slot is cleared below.
  batch.members[slot] = batch.members.back();
  records_[batch.members[slot]].batchSlot = slot;
  batch.members.pop_back();
  // An emptied batch is not freed here. It keeps its cell until RebuildDirtyBatches, so a piece
  // that joins the same cell again in this frame finds it.
  batch.dirty = true;
  record.batch = -1;
  record.batchSlot = -1;
}

void RenderSystem::RebuildDirtyBatches() {
  for (int id = 0; id < static_cast<int>(batches_.size()); ++id) {
    Batch& batch = batches_[id];
    if (!batch.dirty) continue;
    batch.dirty = false;
    if (batch.members.empty()) {
      if (batch.stored) backend_->ReleaseStaticBatch(id);
      batch.stored = false;
      batchOfCell_.erase(batch.cell);
      freeBatches_.push_back(id);
      continue;
    }
    scratch_.clear();
    scratchIndices_.clear();
    const float pixelsPerUnit = std::ldexp(1.0f, batch.band);
    for (int member : batch.members) {
      const Record& record = records_[member];
      const auto kind = static_cast<MeshKind>(record.bakedMesh);
      const glm::mat4 world = WorldMatrix(record.mesh->GetTransform());
      const int lod = batch.band == kNoBand || !HasDetailLevels(kind)
                          ? 0
                          : MeshLodForPixels(MeshExtent(kind, world) * pixelsPerUnit);
      AppendMesh(kind, world, record.bakedColor, scratch_, scratchIndices_, lod,
                 static_cast<MaterialKind>(record.bakedMaterial));
    }
    float* b = batch.bounds;
    b[0] = b[1] = b[2] = kInfinity;
    b[3] = b[4] = b[5] = -kInfinity;
    for (const LitVertex& v : scratch_) {
      for (int axis = 0; axis < 3; ++axis) {
        b[axis] = std::min(b[axis], v.position[axis]);
        b[axis + 3] = std::max(b[axis + 3], v.position[axis]);
      }
    }
    backend_->SetStaticBatch(id, scratch_, scratchIndices_);
    batch.stored = true;
  }
}

void RenderSystem::ClearBatches() {
  for (int id = 0; id < static_cast<int>(batches_.size()); ++id) {
    // Batch ids are indexes into batches_, so the backend has to release them before the list is
    // cleared.
    if (batches_[id].stored) backend_->ReleaseStaticBatch(id);
  }
  batches_.clear();
  freeBatches_.clear();
  batchOfCell_.clear();
  for (Record& record : records_) {
    record.batch = -1;
    record.batchSlot = -1;
  }
  staticPieces_ = 0;
}

void RenderSystem::CollectSprites() {
  // Blended quads are drawn back to front, so that a nearer sprite blends over a farther one;
  // sprites at the same distance keep their renderer order.
  sprites_.clear();
  for (Record& record : records_) {
    if (record.mesh) continue;
    auto* sprite = dynamic_cast<SpriteRenderer*>(record.renderer);
    if (!sprite || !IsShown(*sprite)) continue;
    const Vector3 offset = sprite->GetTransform().Position() - frame_.cameraPosition;
    sprites_.push_back({offset.SqrMagnitude(), sprite});
  }
  std::stable_sort(sprites_.begin(), sprites_.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [distance, sprite] : sprites_) {
    const Image* image = sprite->GetImage();
    if (!image) continue;
    const std::array<float, 2> size = sprite->DrawnSize();
    const glm::mat4 world = WorldMatrix(sprite->GetTransform());
    const float hx = size[0] * 0.5f, hy = size[1] * 0.5f;
    const Vector3 corner[4] = {
        ToVector(world * glm::vec4(-hx, hy, 0, 1)), ToVector(world * glm::vec4(hx, hy, 0, 1)),
        ToVector(world * glm::vec4(hx, -hy, 0, 1)), ToVector(world * glm::vec4(-hx, -hy, 0, 1))};
    // One copy of the image covers a simple sprite. For a tiled one the coordinates run past 1: a
    // 64 pixel image at 32 pixels per unit is 2 units wide, so a drawn width of 6 gives u1 = 3,
    // and the run is marked as repeating.
    float u1 = 1, v1 = 1;
    const bool tiled = sprite->drawMode == SpriteDrawMode::Tiled;
    if (tiled) {
      // Guards the divisions below against a zero or negative setting.
      const float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 100.0f;
      u1 = size[0] / (static_cast<float>(image->width) / ppu);
      v1 = size[1] / (static_cast<float>(image->height) / ppu);
    }
    const float uv[4][2] = {{0, 0}, {u1, 0}, {u1, v1}, {0, v1}};
    AppendQuad(frame_.worldBlend, corner, uv, PackColor(sprite->color));
    AddToRuns(frame_.worldRuns, frame_.worldBlend, image, tiled);
  }
}

void RenderSystem::CollectShadows() {
  // The physics world keeps the enabled movers as they come and go; only their own objects
  // are looked through, never the whole scene.
  PhysicsWorld* world = engine_.GetSystem<PhysicsWorld>();
  if (!world) return;
  movers_.clear();
  for (CharacterMover* mover : world->Movers()) {
    if (IsShown(*mover) && ShowsMesh(mover->GetTransform())) movers_.push_back(mover);
  }
  if (movers_.empty()) return;
  PhysicsWorld& physics = *world;
  constexpr float kReach = 30.0f;  // units below the mover where shadows stop
  for (CharacterMover* mover : movers_) {
    const Transform& transform = mover->GetTransform();
    const Vector3 origin = transform.TransformPoint(mover->center);
    auto hit = physics.RayCast(origin, Vector3{0, -1, 0}, kReach, kDefaultRaycastLayers,
                               QueryTriggers::Ignore);
    if (!hit) continue;
    const Vector3 scale = transform.LossyScale();
    const float radius = mover->radius * std::max(std::fabs(scale.x), std::fabs(scale.z)) * 1.3f;
    // The ray starts at the mover's centre, so half its scaled height is taken off to measure from
    // its feet. With a height of 2 and a hit at distance 4 this gives 3, and so a strength of 0.25
    // and a quad 1.45 times the radius. The shadow fades to nothing at 6 units.
    const float height = std::max(hit->distance - mover->height * 0.5f * std::fabs(scale.y), 0.f);
    const float strength = 0.5f * std::clamp(1.0f - height / 6.0f, 0.0f, 1.0f);
    if (strength <= 0.01f) continue;
    // The quad lies on the surface hit, lifted a little so that it does not fight the ground.
    const Vector3 n = hit->normal;
    Vector3 tangent = Vector3::Cross(n, Vector3{0, 0, 1});
    // The first cross product vanishes when the normal lies along z, so another axis is used
    // before the length is divided by. On level ground the tangent is x and the bitangent is z.
    if (tangent.SqrMagnitude() < 1e-6f) tangent = Vector3::Cross(n, Vector3{1, 0, 0});
    tangent = tangent * (1.0f / tangent.Magnitude());
    const Vector3 bitangent = Vector3::Cross(tangent, n);
    const Vector3 centre = hit->point + n * 0.02f;
    const float r = radius * (1.0f + height * 0.15f);
    const Vector3 corner[4] = {
        centre - tangent * r - bitangent * r, centre + tangent * r - bitangent * r,
        centre + tangent * r + bitangent * r, centre - tangent * r + bitangent * r};
    static constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    AppendQuad(frame_.worldBlend, corner, kUv, PackColor(Color{0, 0, 0, strength}));
    AddToRuns(frame_.worldRuns, frame_.worldBlend, blobImage_.get(), false);
  }
}

void RenderSystem::CollectParticles() {
  // Billboards face the camera: their corners step along the view's right and up axes.
  const Camera* camera = ActiveCamera();
  if (!camera) return;
  const Transform& eye = camera->GetTransform();
  const Vector3 right = eye.Right(), up = eye.Up();
  static constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const ParticleEffect* effect : effects_) {
    // Keeps the age division valid when an effect has a lifetime of zero or less.
    const float life = effect->lifetime > 0 ? effect->lifetime : 1.0f;
    for (int i = 0; i < effect->AliveCount(); ++i) {
      const ParticleEffect::Particle& p = effect->Alive()[i];
      const float t = std::clamp(p.age / life, 0.0f, 1.0f);
      // Half the side, so a particle is born size wide and ends twice that. A quarter through its
      // life it is 1.25 times size wide and has three quarters of the effect's alpha.
      const float half = effect->size * (0.5f + 0.5f * t);  // puffs grow as they fade
      const Vector3 corner[4] = {
          p.position - right * half + up * half, p.position + right * half + up * half,
          p.position + right * half - up * half, p.position - right * half - up * half};
      AppendQuad(frame_.worldBlend, corner, kUv,
                 PackColor(effect->color.WithAlpha(effect->color.a * (1.0f - t))));
      AddToRuns(frame_.worldRuns, frame_.worldBlend, blobImage_.get(), false);
    }
  }
}

void RenderSystem::CollectUi() {
  UiSystem* ui = engine_.GetSystem<UiSystem>();
  if (!ui || frame_.width <= 0 || frame_.height <= 0) return;
  const UiDrawList& list = ui->BuildDrawList(frame_.width, frame_.height);
  // The quads keep the order of the draw list and are not sorted. Their corners are passed on as
  // they come, with z at 0 and without the camera's matrix.
  for (const UiQuad& q : list.quads) {
    const Vector3 corner[4] = {{q.x0, q.y0, 0}, {q.x1, q.y0, 0}, {q.x1, q.y1, 0}, {q.x0, q.y1, 0}};
    const float uv[4][2] = {{q.u0, q.v0}, {q.u1, q.v0}, {q.u1, q.v1}, {q.u0, q.v1}};
    AppendQuad(frame_.uiBlend, corner, uv, PackColor(q.color));
    AddToRuns(frame_.uiRuns, frame_.uiBlend, q.image, false);
  }
}

}  // namespace lapdash
