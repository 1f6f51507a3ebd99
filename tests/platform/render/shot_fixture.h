// A scene rendered in a real window (under Xvfb when there is no display) with a fixed frame
// time, and the pixels of its frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/math/color.h"
#include "platform/render/gl/render_host.h"
#include "platform/res/image.h"

namespace lapdash::testing {

// The render fixtures of these tests.
inline const std::string kRenderFixtures = LAPDASH_SOURCE_DIR "/tests/platform/render/fixtures";

// One engine drawing into an offscreen target of a hidden window.
class ShotScene {
 public:
  // Registers the kinds and opens the window (with a GLES 3 context when gles); check Ready()
  // (the error says why not).
  ShotScene(int width, int height, bool gles = false);
  ~ShotScene();

  // Whether the window and GL came up.
  bool Ready() const { return host_ != nullptr; }
  // Why the window did not come up.
  const std::string& Error() const { return error_; }
  // Loads a scene file; false with a gtest failure when it does not load.
  bool Load(const std::string& file);
  // Runs frames of 1/60 s; the last one's pixels are read into Picture().
  void Run(int frames = 1);
  // The last frame read.
  const Image& Picture() const { return picture_; }
  // The colour of a pixel of the last frame (clamped to the picture).
  Color Pixel(float x, float y) const;
  // The engine.
  Engine& GetEngine() { return engine_; }
  // The window host.
  RenderHost& Host() { return *host_; }
  // Width in pixels.
  int Width() const { return width_; }
  // Height in pixels.
  int Height() const { return height_; }

 private:
  Engine engine_;
  std::unique_ptr<RenderHost> host_;
  std::string error_;
  Image picture_;
  int width_;
  int height_;
};

// Whether two colours match within tolerance on red, green and blue.
::testing::AssertionResult ColorNear(Color actual, Color expected, float tolerance);

}  // namespace lapdash::testing
