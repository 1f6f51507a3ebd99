#include "platform/render/gl/gl_backend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/log/log.h"
#include "platform/render/gl/shaders.h"
#include "platform/res/image.h"

namespace lapdash {
namespace {

// Compiles one shader; 0 with error set when it does not compile.
GLuint Compile(GLenum type, const std::string& source, std::string& error) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  // Zero-filled and passed one byte short, so the text ends in a zero whatever the driver writes;
  // a longer log is cut.
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
  error = std::string("a shader does not compile: ") + log;
  glDeleteShader(shader);
  return 0;
}

// Links a program from two shader bodies; 0 with error set when it fails.
GLuint Link(bool gles, const char* vertexBody, const char* fragmentBody, std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, ShaderSource(gles, vertexBody), error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, ShaderSource(gles, fragmentBody), error);
  // The vertex shader is not owned by a program yet, so it has to be deleted here by hand.
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Deleting an attached shader just marks it: GL keeps it until the program goes, so nobody has
  // to remember the two shader names, whether the link works or not.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return program;
  char log[1024] = {};
  glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
  error = std::string("a shader program does not link: ") + log;
  glDeleteProgram(program);
  return 0;
}

// With a buffer bound, GL reads the pointer argument of glVertexAttribPointer as a byte offset
// into that buffer; this makes the cast.
const void* Offset(std::size_t bytes) {
  return reinterpret_cast<const void*>(bytes);
}

// Writes a frame's data into the buffer bound to target. Its storage stays at the largest size
// a frame has needed (with room to grow) and is made again only when a frame needs more, so
// drivers neither allocate nor free memory for it frame after frame.
void Refill(GLenum target, std::size_t& storedBytes, const void* data, std::size_t bytes) {
  // A first frame of 10,000 bytes gets the 65,536-byte minimum; a later one of 100,000 gets
  // 150,000, and frames up to that size then reuse the storage. Making storage anew discards the
  // old contents, which is fine because the write below starts at 0 and covers all the bytes the
  // frame draws from.
  if (bytes > storedBytes) {
    storedBytes = std::max(bytes + bytes / 2, std::size_t{64} * 1024);
    glBufferData(target, static_cast<GLsizeiptr>(storedBytes), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace

GlBackend::GlBackend(bool gles) : gles_(gles) {}

// Also runs after an Init that stopped halfway, hence the tests for 0. The GL context must still
// be current here, so the owner has to destroy the backend before the window.
GlBackend::~GlBackend() {
  for (Buffer& buffer : staticBatches_)
    FreeBuffer(buffer);
  FreeBuffer(dynamicLit_);
  FreeBuffer(translucentLit_);
  FreeBuffer(worldBlend_);
  FreeBuffer(uiBlend_);
  for (auto& [image, texture] : textures_)
    glDeleteTextures(1, &texture.id);
  if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (colorTarget_) glDeleteRenderbuffers(1, &colorTarget_);
  if (depthTarget_) glDeleteRenderbuffers(1, &depthTarget_);
  if (litProgram_) glDeleteProgram(litProgram_);
  if (blendProgram_) glDeleteProgram(blendProgram_);
}

bool GlBackend::Init(std::string& error) {
  litProgram_ = Link(gles_, kLitVertexShader, kLitFragmentShader, error);
  if (!litProgram_) return false;
  blendProgram_ = Link(gles_, kBlendVertexShader, kBlendFragmentShader, error);
  if (!blendProgram_) return false;
  litViewProjection_ = glGetUniformLocation(litProgram_, "uViewProjection");
  litCamera_ = glGetUniformLocation(litProgram_, "uCameraPosition");
  litToLight_ = glGetUniformLocation(litProgram_, "uToLight");
  litLightColor_ = glGetUniformLocation(litProgram_, "uLightColor");
  litAmbient_ = glGetUniformLocation(litProgram_, "uAmbientColor");
  litFogColor_ = glGetUniformLocation(litProgram_, "uFogColor");
  litFog_ = glGetUniformLocation(litProgram_, "uFog");
  litGround_ = glGetUniformLocation(litProgram_, "uGroundColor");
  litTime_ = glGetUniformLocation(litProgram_, "uTime");
  blendViewProjection_ = glGetUniformLocation(blendProgram_, "uViewProjection");
  blendTexture_ = glGetUniformLocation(blendProgram_, "uTexture");

  MakeLitBuffer(dynamicLit_);
  MakeLitBuffer(translucentLit_);
  MakeBlendBuffer(worldBlend_);
  MakeBlendBuffer(uiBlend_);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (const GLenum problem = glGetError(); problem != GL_NO_ERROR) {
    error = "GL set-up failed with error " + std::to_string(problem);
    return false;
  }
  ready_ = true;
  return true;
}

void GlBackend::SetDrawableSize(int widthPixels, int heightPixels) {
  if (framebuffer_) return;  // an offscreen target keeps its own size
  width_ = std::max(widthPixels, 0);
  height_ = std::max(heightPixels, 0);
}

// From here on framebuffer_ is not 0, which makes Draw and ReadPixels use this target and
// SetDrawableSize leave the size alone. The size must be fixed here because the renderbuffers are
// not made again on a resize.
bool GlBackend::UseOffscreenTarget(int widthPixels, int heightPixels, std::string& error) {
  if (widthPixels <= 0 || heightPixels <= 0) {
    error = "the offscreen target needs a size above zero";
    return false;
  }
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glGenRenderbuffers(1, &colorTarget_);
  glBindRenderbuffer(GL_RENDERBUFFER, colorTarget_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, widthPixels, heightPixels);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorTarget_);
  glGenRenderbuffers(1, &depthTarget_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthTarget_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, widthPixels, heightPixels);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depthTarget_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "the offscreen target is not complete on this GL";
    return false;
  }
  width_ = widthPixels;
  height_ = heightPixels;
  return true;
}

// A false return leaves out untouched, since it is written after the read has succeeded.
bool GlBackend::ReadPixels(Image& out) {
  if (width_ <= 0 || height_ <= 0) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width_) * height_ * 4);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  if (glGetError() != GL_NO_ERROR) return false;
  // GL's rows start at the bottom; images start at the top.
  out.width = width_;
  out.height = height_;
  out.rgba.resize(rows.size());
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    // With a height of 3, image row 0 comes from GL row 2, row 1 from row 1 and row 2 from row 0.
    std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * stride,
                rows.data() + static_cast<std::size_t>(height_ - 1 - y) * stride, stride);
  }
  // An opaque frame: the alpha left in the target says nothing about what a person sees.
  for (std::size_t i = 3; i < out.rgba.size(); i += 4)
    out.rgba[i] = 255;
  // A new version makes TextureFor upload the pixels again if this image is also drawn as a
  // texture.
  ++out.version;
  return true;
}

namespace {

// One vertex attribute of a buffer's layout.
struct VertexAttribute {
  GLint components;
  GLenum type;
  GLboolean normalized;
  std::size_t offset;
};

// Makes a vertex array and its vertex buffer with the given layout (attribute i at location i),
// and an index buffer when ibo is given.
void MakeVertexArray(unsigned& vao, unsigned& vbo, unsigned* ibo, GLsizei stride,
                     std::initializer_list<VertexAttribute> attributes) {
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the call, so
  // vbo must be bound before the loop.
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  GLuint location = 0;
  for (const VertexAttribute& a : attributes) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, a.components, a.type, a.normalized, stride, Offset(a.offset));
    ++location;
  }
  if (ibo) {
    glGenBuffers(1, ibo);
    // The index buffer binding is part of the vertex array: bound while vao is, it comes back with
    // each later glBindVertexArray(vao).
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *ibo);
  }
  // Unbound so that a later index buffer binding cannot replace the one stored in this vertex
  // array.
  glBindVertexArray(0);
}

}  // namespace

void GlBackend::MakeLitBuffer(Buffer& buffer) {
  MakeVertexArray(buffer.vao, buffer.vbo, &buffer.ibo, sizeof(LitVertex),
                  {{3, GL_FLOAT, GL_FALSE, offsetof(LitVertex, position)},
                   {3, GL_FLOAT, GL_FALSE, offsetof(LitVertex, normal)},
                   {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(LitVertex, color)},
                   {4, GL_UNSIGNED_BYTE, GL_FALSE, offsetof(LitVertex, material)}});
}

// Same rule for the blend vertex shader: position 0, uv 1, colour 2. There is no index buffer, so
// these vertices are drawn in sequence, three to a triangle.
void GlBackend::MakeBlendBuffer(Buffer& buffer) {
  MakeVertexArray(buffer.vao, buffer.vbo, nullptr, sizeof(BlendVertex),
                  {{3, GL_FLOAT, GL_FALSE, offsetof(BlendVertex, position)},
                   {2, GL_FLOAT, GL_FALSE, offsetof(BlendVertex, uv)},
                   {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(BlendVertex, color)}});
}

void GlBackend::FreeBuffer(Buffer& buffer) {
  if (buffer.vbo) glDeleteBuffers(1, &buffer.vbo);
  if (buffer.ibo) glDeleteBuffers(1, &buffer.ibo);
  if (buffer.vao) glDeleteVertexArrays(1, &buffer.vao);
  // Resetting the names to 0 marks the slot as empty for Draw and SetStaticBatch, and makes a
  // second call harmless. The stored sizes go to 0 too, so they cannot claim storage that is gone.
  buffer = Buffer{};
}

void GlBackend::SetStaticBatch(int id, std::span<const LitVertex> vertices,
                               std::span<const std::uint32_t> indices) {
  if (!ready_ || id < 0) return;
  // Ids index the vector directly: id 5 on an empty vector makes six slots, and slots 0 to 4 stay
  // without a vertex array, which Draw skips.
  if (id >= static_cast<int>(staticBatches_.size())) staticBatches_.resize(id + 1);
  Buffer& buffer = staticBatches_[id];
  if (!buffer.vao) MakeLitBuffer(buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data(),
               GL_STATIC_DRAW);
  // The vertex array has to be bound before the index upload, because GL_ELEMENT_ARRAY_BUFFER
  // refers to the buffer stored in it. The vertex upload above does not depend on it.
  glBindVertexArray(buffer.vao);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size_bytes()),
               indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  // Holds the index count, as lit buffers are drawn by index; an empty batch gets 0 and is skipped
  // in Draw.
  buffer.vertexCount = static_cast<int>(indices.size());
  ++pendingUploads_;
}

void GlBackend::ReleaseStaticBatch(int id) {
  if (id < 0 || id >= static_cast<int>(staticBatches_.size())) return;
  // The slot stays in the vector, so other ids keep their meaning and this one can be set again.
  FreeBuffer(staticBatches_[id]);
}

// Returns the texture to bind for an image, uploading it when it is new or its version or size has
// changed. A missing image, an empty one or one with too few bytes gets the white texture; a 2 x 2
// image needs 16 bytes, and the check keeps glTexImage2D from reading past the end of rgba. It
// leaves the upload bound, but not a cached texture, so callers bind the result.
unsigned GlBackend::TextureFor(const Image* image) {
  if (!image || image->width <= 0 || image->height <= 0 ||
      image->rgba.size() < static_cast<std::size_t>(image->width) * image->height * 4) {
    return whiteTexture_;
  }
  Texture& texture = textures_[image];
  texture.lastFrame = frameNumber_;
  if (texture.id && texture.version == image->version && texture.width == image->width &&
      texture.height == image->height) {
    return texture.id;
  }
  if (!texture.id) glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image->rgba.data());
  // GL's default minifying filter expects mipmaps; without them, and without this line, the
  // texture would be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  texture.version = image->version;
  texture.width = image->width;
  texture.height = image->height;
  return texture.id;
}

void GlBackend::DropUnusedTextures() {
  // Images come and go with scenes; a texture unused for ten seconds of frames is let go.
  constexpr std::uint64_t kUnusedFrames = 600;
  for (auto it = textures_.begin(); it != textures_.end();) {
    // Draw calls this at frames 600, 1200 and so on, so a texture last used at frame 650 survives
    // the check at 1200 (550 frames) and goes at 1800. The Image pointer is not followed, so the
    // image itself may be gone by now.
    if (frameNumber_ - it->second.lastFrame > kUnusedFrames) {
      glDeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void GlBackend::DrawLit(Buffer& buffer, std::span<const LitVertex> vertices,
                        std::span<const std::uint32_t> indices) {
  if (indices.empty()) return;
  // The lit program is in use; the buffer is refilled every frame.
  glBindVertexArray(buffer.vao);
  // Needed for Refill: unlike the index buffer, the GL_ARRAY_BUFFER binding does not come back
  // with the vertex array.
  glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
  Refill(GL_ARRAY_BUFFER, buffer.vertexBytes, vertices.data(), vertices.size_bytes());
  Refill(GL_ELEMENT_ARRAY_BUFFER, buffer.indexBytes, indices.data(), indices.size_bytes());
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
  ++stats_.drawCalls;
  // Counts indices, so a quad of 4 shared vertices and 6 indices adds 6.
  stats_.vertices += static_cast<int>(indices.size());
}

void GlBackend::DrawBlendRuns(Buffer& buffer, std::span<const BlendVertex> vertices,
                              std::span<const BlendRun> runs, const float* viewProjection) {
  if (vertices.empty()) return;
  glUseProgram(blendProgram_);
  glUniformMatrix4fv(blendViewProjection_, 1, GL_FALSE, viewProjection);
  glUniform1i(blendTexture_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(buffer.vao);
  glBindBuffer(GL_ARRAY_BUFFER, buffer.vbo);
  Refill(GL_ARRAY_BUFFER, buffer.vertexBytes, vertices.data(), vertices.size_bytes());
  // The runs share one upload, each drawing its own range of it in the given order, so later runs
  // blend over earlier ones.
  for (const BlendRun& run : runs) {
    glBindTexture(GL_TEXTURE_2D, TextureFor(run.image));
    // Wrapping belongs to the texture and not to the draw call, so it is set for each run: one
    // image may be repeated in one run and clamped in the next.
    const GLint wrap = run.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glDrawArrays(GL_TRIANGLES, run.firstVertex, run.vertexCount);
    ++stats_.drawCalls;
    stats_.vertices += run.vertexCount;
  }
}

void GlBackend::Draw(const RenderFrame& frame) {
  if (!ready_) return;
  ++frameNumber_;
  stats_ = RenderStats{};
  stats_.batchUploads = pendingUploads_;  // made while the frame was built
  pendingUploads_ = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
  glDepthMask(GL_TRUE);
  glClearColor(frame.background.r, frame.background.g, frame.background.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (frame.hasCamera) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    // Only front faces: the far side of a closed mesh is hidden anyway and the rasterizer
    // skips half the triangles. Mesh triangles wind (b - a) x (c - a) outwards; seen from
    // outside through the left-handed view that is clockwise on the screen.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glUseProgram(litProgram_);
    glUniformMatrix4fv(litViewProjection_, 1, GL_FALSE, glm::value_ptr(frame.viewProjection));
    glUniform3f(litCamera_, frame.cameraPosition.x, frame.cameraPosition.y, frame.cameraPosition.z);
    Vector3 toLight = -frame.lighting.lightDirection;
    const float length = toLight.Magnitude();
    toLight = length > 0 ? toLight * (1.0f / length) : Vector3{0, 1, 0};
    glUniform3f(litToLight_, toLight.x, toLight.y, toLight.z);
    const LightingValues& l = frame.lighting;
    glUniform3f(litLightColor_, l.lightColor.r, l.lightColor.g, l.lightColor.b);
    glUniform3f(litAmbient_, l.ambientColor.r, l.ambientColor.g, l.ambientColor.b);
    glUniform3f(litGround_, l.groundColor.r, l.groundColor.g, l.groundColor.b);
    // Wrapped so that the moving patterns keep their precision in long runs.
    glUniform1f(litTime_, std::fmod(frame.time, 3600.0f));
    glUniform3f(litFogColor_, l.fogColor.r, l.fogColor.g, l.fogColor.b);
    const bool fog = l.fog && l.fogEnd > l.fogStart;
    glUniform3f(litFog_, l.fogStart, l.fogEnd, fog ? 1.0f : 0.0f);
    for (int id : frame.staticBatches) {
      if (id < 0 || id >= static_cast<int>(staticBatches_.size())) continue;
      const Buffer& buffer = staticBatches_[id];
      if (!buffer.vao || buffer.vertexCount == 0) continue;
      glBindVertexArray(buffer.vao);
      glDrawElements(GL_TRIANGLES, buffer.vertexCount, GL_UNSIGNED_INT, nullptr);
      ++stats_.drawCalls;
      stats_.vertices += buffer.vertexCount;
    }
    DrawLit(dynamicLit_, frame.litVertices, frame.litIndices);

    // See-through pieces and blended world quads test depth against the scene but do not
    // write it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Front faces only here too, so that a see-through box does not show its far side doubled.
    DrawLit(translucentLit_, frame.translucentVertices, frame.translucentIndices);
    glDisable(GL_CULL_FACE);
    DrawBlendRuns(worldBlend_, frame.worldBlend, frame.worldRuns,
                  glm::value_ptr(frame.viewProjection));
    glDepthMask(GL_TRUE);
  }

  // The UI on top, in pixels with the origin at the top-left corner.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const glm::mat4 pixels =
      glm::ortho(0.0f, static_cast<float>(width_), static_cast<float>(height_), 0.0f, -1.0f, 1.0f);
  DrawBlendRuns(uiBlend_, frame.uiBlend, frame.uiRuns, glm::value_ptr(pixels));
  glBindVertexArray(0);
  if (frameNumber_ % 600 == 0) DropUnusedTextures();
  stats_.staticBatches = 0;
  for (const Buffer& buffer : staticBatches_)
    stats_.staticBatches += buffer.vao ? 1 : 0;
  if (const GLenum problem = glGetError(); problem != GL_NO_ERROR && !errorLogged_) {
    errorLogged_ = true;  // once: a broken state would repeat every frame
    LogErrorFormat("render: GL error {} while drawing a frame", problem);
  }
}

}  // namespace lapdash
