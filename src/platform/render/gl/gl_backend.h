// The OpenGL backend: draws RenderFrames with GL 3.3 core (or GLES 3) through libepoxy.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/render_backend.h"

namespace lapdash {

struct Image;

// Draws into the current GL context's window, or into an offscreen target of its own (shots).
// Every call needs that context current on the calling thread.
class GlBackend : public RenderBackend {
 public:
  // A backend for the current context; gles picks the GLES 3 shader header.
  explicit GlBackend(bool gles);
  ~GlBackend() override;
  GlBackend(const GlBackend&) = delete;
  GlBackend& operator=(const GlBackend&) = delete;

  // Compiles the shaders and makes the buffers; false with error set when GL refuses.
  bool Init(std::string& error);
  // The size of the window's drawable, in pixels (called on start and resize).
  void SetDrawableSize(int widthPixels, int heightPixels);
  // Draws into an offscreen colour and depth target of this size instead of the window; false
  // with error set when the target cannot be made.
  bool UseOffscreenTarget(int widthPixels, int heightPixels, std::string& error);
  // The pixels of the last frame drawn, RGBA with rows from the top.
  bool ReadPixels(Image& out);

  bool WantsFrames() const override { return ready_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetStaticBatch(int id, std::span<const LitVertex> vertices,
                      std::span<const std::uint32_t> indices) override;
  void ReleaseStaticBatch(int id) override;
  void Draw(const RenderFrame& frame) override;
  RenderStats Stats() const override { return stats_; }

 private:
  // A GL texture made from an Image, kept until the image's version changes.
  struct Texture {
    unsigned id = 0;
    std::uint32_t version = 0;
    int width = 0;
    int height = 0;
    std::uint64_t lastFrame = 0;
  };
  // A vertex array with its buffer.
  struct Buffer {
    unsigned vao = 0;
    unsigned vbo = 0;
    unsigned ibo = 0;             // triangle indices (lit buffers only)
    int vertexCount = 0;          // vertices, or indices when ibo is set
    std::size_t vertexBytes = 0;  // storage made for vbo (buffers refilled every frame)
    std::size_t indexBytes = 0;   // storage made for ibo
  };

  void MakeLitBuffer(Buffer& buffer);
  void MakeBlendBuffer(Buffer& buffer);
  static void FreeBuffer(Buffer& buffer);
  unsigned TextureFor(const Image* image);
  void DrawLit(Buffer& buffer, std::span<const LitVertex> vertices,
               std::span<const std::uint32_t> indices);
  void DrawBlendRuns(Buffer& buffer, std::span<const BlendVertex> vertices,
                     std::span<const BlendRun> runs, const float* viewProjection);
  void DropUnusedTextures();

  bool gles_;
  bool ready_ = false;
  int width_ = 0;
  int height_ = 0;
  unsigned litProgram_ = 0;
  unsigned blendProgram_ = 0;
  unsigned framebuffer_ = 0;  // 0: the window's
  unsigned colorTarget_ = 0;
  unsigned depthTarget_ = 0;
  unsigned whiteTexture_ = 0;
  std::vector<Buffer> staticBatches_;
  Buffer dynamicLit_;
  Buffer translucentLit_;
  Buffer worldBlend_;
  Buffer uiBlend_;
  std::unordered_map<const Image*, Texture> textures_;
  std::uint64_t frameNumber_ = 0;
  RenderStats stats_;
  int pendingUploads_ = 0;
  bool errorLogged_ = false;
  // Uniform locations.
  int litViewProjection_ = -1, litCamera_ = -1, litToLight_ = -1, litLightColor_ = -1;
  int litAmbient_ = -1, litGround_ = -1, litFogColor_ = -1, litFog_ = -1, litTime_ = -1;
  int blendViewProjection_ = -1, blendTexture_ = -1;
};

}  // namespace lapdash
