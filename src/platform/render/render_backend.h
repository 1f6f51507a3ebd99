// The seam between the render system (what to draw, built on the CPU) and a graphics API (how
// to draw it). A port implements RenderBackend; the frame data is plain vertices in world or
// screen space, so a backend only uploads and draws.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <span>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector3.h"
#include "platform/render/scene_lighting.h"

namespace lapdash {

struct Image;

// A vertex of a lit, opaque surface, in world space with its colour baked in.
struct LitVertex {
  float position[3];         // world position, units
  float normal[3];           // world unit normal
  std::uint8_t color[4];     // material colour, 0-255 RGBA
  std::uint8_t material[4];  // the MaterialKind, then three bytes kept at zero
};

// A vertex of a textured, alpha-blended quad (sprites, shadows, particles, UI).
struct BlendVertex {
  float position[3];      // world position (units), or screen pixels for the UI (z unused)
  float uv[2];            // texture coordinates, v down the image
  std::uint8_t color[4];  // tint, 0-255 RGBA
};

// A run of blended triangles that share one texture.
struct BlendRun {
  const Image* image = nullptr;  // null: plain white (the tint alone)
  bool repeat = false;           // texture coordinates wrap (tiled sprites)
  int firstVertex = 0;           // index into the frame's vertex list
  int vertexCount = 0;           // a multiple of 3
};

// Everything one frame draws, in order: clear, static batches, moving lit pieces, see-through
// lit pieces, blended world quads, then the UI on top.
struct RenderFrame {
  int width = 0;                          // drawable width, pixels
  int height = 0;                         // drawable height, pixels
  Color background;                       // clear colour
  bool hasCamera = false;                 // false: only the clear and the UI are drawn
  glm::mat4 viewProjection{1.0f};         // world to clip space
  Vector3 cameraPosition;                 // world position of the camera, units
  LightingValues lighting;                // light, ambient and fog
  float time = 0;                         // seconds of game time, for moving patterns (water)
  std::vector<int> staticBatches;         // ids of static batches in view
  std::vector<LitVertex> litVertices;     // moving pieces this frame
  std::vector<std::uint32_t> litIndices;  // their triangles: three indices into litVertices each
  std::vector<LitVertex> translucentVertices;     // see-through meshes, farthest first
  std::vector<std::uint32_t> translucentIndices;  // their triangles
  std::vector<BlendVertex> worldBlend;            // sprites, shadows and particles, triangles
  std::vector<BlendRun> worldRuns;                // runs of worldBlend
  std::vector<BlendVertex> uiBlend;  // the UI in drawable pixels (top-left origin), triangles
  std::vector<BlendRun> uiRuns;      // runs of uiBlend

  // Empties the lists, keeping their storage.
  void Clear() {
    staticBatches.clear();
    litVertices.clear();
    litIndices.clear();
    translucentVertices.clear();
    translucentIndices.clear();
    worldBlend.clear();
    worldRuns.clear();
    uiBlend.clear();
    uiRuns.clear();
  }
};

// What the last frame cost the graphics API.
struct RenderStats {
  int drawCalls = 0;      // draw calls issued
  int vertices = 0;       // vertices drawn
  int staticBatches = 0;  // static batches stored
  int batchUploads = 0;   // static batches (re)uploaded during the frame
};

// A graphics API behind the render system.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  // Whether the render system should build frames at all (the null renderer says no).
  virtual bool WantsFrames() const = 0;
  // The drawable width in pixels.
  virtual int Width() const = 0;
  // The drawable height in pixels.
  virtual int Height() const = 0;
  // Stores or replaces the static batch with this id: its vertices and its triangles (three
  // indices into vertices each).
  virtual void SetStaticBatch(int id, std::span<const LitVertex> vertices,
                              std::span<const std::uint32_t> indices) = 0;
  // Forgets a static batch.
  virtual void ReleaseStaticBatch(int id) = 0;
  // Draws a frame.
  virtual void Draw(const RenderFrame& frame) = 0;
  // What the last Draw cost.
  virtual RenderStats Stats() const = 0;
};

// The renderer of headless runs: draws nothing and asks for no frames.
class NullBackend : public RenderBackend {
 public:
  bool WantsFrames() const override { return false; }
  int Width() const override { return 0; }
  int Height() const override { return 0; }
  void SetStaticBatch(int, std::span<const LitVertex>, std::span<const std::uint32_t>) override {}
  void ReleaseStaticBatch(int) override {}
  void Draw(const RenderFrame&) override {}
  RenderStats Stats() const override { return {}; }
};

}  // namespace lapdash
