// The render system: each frame it finds what is visible, keeps still pieces in static batches,
// steps the particles, and hands one RenderFrame to its backend (the null renderer by default).
//
// Sections: the system and its backend; registration (used by the components); the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/engine_system.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_backend.h"

namespace lapdash {

class Camera;
class CharacterMover;
class Engine;
class MeshRenderer;
class ParticleEffect;
class Renderer;
class SceneLighting;
class SpriteRenderer;
class Transform;

// One engine's rendering. Components join it on Awake; with the null backend only particles
// are stepped, so headless runs pay almost nothing.
class RenderSystem : public EngineSystem {
 public:
  // A render system for an engine; use Of() to get the engine's own.
  explicit RenderSystem(Engine& engine);
  ~RenderSystem() override;
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;

  // The render system of an engine (made on first use, with the null backend).
  static RenderSystem& Of(Engine& engine);

  // Draws through backend from now on (not owned; null returns to the null renderer). Static
  // batches are rebuilt for the new backend.
  void SetBackend(RenderBackend* backend);
  // The backend frames go to.
  RenderBackend& Backend() const { return *backend_; }

  // The camera that renders: the first active, enabled camera in object order, or null.
  Camera* ActiveCamera() const;
  // The lighting in use: the first active SceneLighting's, else the defaults.
  LightingValues ActiveLighting() const;
  // The frame built last (for tests and tools).
  const RenderFrame& LastFrame() const { return frame_; }
  // How many static batches hold pieces.
  int StaticBatchCount() const;
  // How many mesh renderers are drawn from static batches.
  int StaticPieceCount() const { return staticPieces_; }

  // Steps particles, then builds and draws the frame.
  void OnRender() override;
  // Forgets the batches (their pieces are gone).
  void OnSceneUnload() override;

  // ---- Registration, used by the components ----

  void Add(Renderer& renderer);
  void Remove(Renderer& renderer);
  void Add(ParticleEffect& effect);
  void Remove(ParticleEffect& effect);
  void Add(Camera& camera);
  void Remove(Camera& camera);
  void Add(SceneLighting& lighting);
  void Remove(SceneLighting& lighting);

  // Frames a still piece waits before it (re)joins a static batch after moving.
  static constexpr int kSettleFrames = 30;
  // Mesh colours with less opacity than this are see-through: blended, never batched.
  static constexpr float kOpaqueAlpha = 0.995f;
  // Side of the cube of world space whose still pieces share one static batch, units.
  static constexpr float kBatchCellSize = 48.0f;

 private:
  // What the system keeps of one renderer.
  struct Record {
    Renderer* renderer = nullptr;
    MeshRenderer* mesh = nullptr;    // the renderer as a mesh renderer, or null
    std::uint32_t changeCount = 0;   // the transform's change count when last looked at
    int stillFrames = 0;             // frames since it last moved
    int batch = -1;                  // the static batch holding it, or -1
    int batchSlot = -1;              // its index in that batch's member list
    std::uint32_t bakedColor = 0;    // the colour its batch was built with
    std::uint8_t bakedMesh = 0;      // the mesh its batch was built with
    std::uint8_t bakedMaterial = 0;  // the material its batch was built with
  };
  // A static batch's detail band: its meshes were cut for at most 2^band pixels per unit.
  static constexpr int kNoBand = -1000;
  // A static batch: still pieces of one cell of world space.
  struct Batch {
    std::int64_t cell = 0;
    std::vector<int> members;  // record indexes
    bool dirty = false;
    bool stored = false;   // the backend holds its vertices
    float bounds[6] = {};  // world box of its vertices (or its cell before it is built)
    int band = kNoBand;    // the detail band it is (to be) built for
  };

  // Removes item from a list of registered components, fixing the moved one's slot.
  template <typename T>
  static void RemoveSlot(std::vector<T*>& list, T& item);

  void StepParticles();
  void BuildFrame();
  void CollectMeshes();
  void RebuildDirtyBatches();
  void LeaveBatch(Record& record);
  void JoinBatch(int recordIndex);
  void ChooseBatchDetail();
  float NearestDepth(const float (&bounds)[6]) const;
  int PieceLod(MeshKind kind, const glm::mat4& world) const;
  void CollectShadows();
  void CollectSprites();
  void CollectParticles();
  void CollectUi();
  void ClearBatches();

  Engine& engine_;
  NullBackend nullBackend_;
  RenderBackend* backend_;
  RenderFrame frame_;

  std::vector<Record> records_;
  std::vector<ParticleEffect*> effects_;
  std::vector<Camera*> cameras_;
  std::vector<SceneLighting*> lightings_;
  std::vector<Batch> batches_;
  std::vector<int> freeBatches_;
  std::unordered_map<std::int64_t, int> batchOfCell_;
  std::vector<LitVertex> scratch_;
  std::vector<std::uint32_t> scratchIndices_;
  std::vector<CharacterMover*> movers_;
  std::vector<std::pair<float, SpriteRenderer*>> sprites_;          // squared distance, sprite
  std::vector<std::pair<float, const MeshRenderer*>> translucent_;  // squared distance, mesh
  int staticPieces_ = 0;
  Vector3 cameraForward_;       // this frame's view direction
  float nearClip_ = 0.3f;       // this frame's near clip distance, units
  float pixelsPerUnitAt1_ = 0;  // pixels one unit covers one unit in front of the camera
  std::unique_ptr<struct Image> blobImage_;  // the soft round texture of shadows and particles
};

}  // namespace lapdash
