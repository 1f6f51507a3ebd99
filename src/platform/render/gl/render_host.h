// A window drawing one engine: the window, its GL backend, the SDL input source and the UI's
// screen size kept in step. `lapdash play`, `lapdash shot` and the screenshot tests use it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/gl/gl_backend.h"
#include "platform/render/gl/window.h"

namespace lapdash {

class Engine;
class SdlInputSource;
struct Image;

// Opens a window and makes it the engine's renderer and input source.
class RenderHost {
 public:
  // Opens the window for engine; null with error set (one line) when there is no display or
  // no usable GL. With offscreen, frames are drawn into a target of the window's size that
  // ReadFrame reads (the window stays hidden). tapTimes add scripted Space taps.
  static std::unique_ptr<RenderHost> Open(Engine& engine, const WindowSettings& settings,
                                          bool offscreen, std::vector<double> tapTimes,
                                          std::string& error);
  ~RenderHost();
  RenderHost(const RenderHost&) = delete;
  RenderHost& operator=(const RenderHost&) = delete;

  // Runs one engine frame and shows it; false once the window was closed.
  bool Frame();
  // The pixels of the last frame, rows from the top.
  bool ReadFrame(Image& out);
  // The window.
  Window& GetWindow() { return *window_; }
  // The GL backend.
  GlBackend& Backend() { return *backend_; }
  // The input source (owned by the engine).
  SdlInputSource& Input() { return *input_; }

 private:
  RenderHost() = default;
  void ApplySize();

  Engine* engine_ = nullptr;
  std::unique_ptr<Window> window_;
  std::unique_ptr<GlBackend> backend_;
  SdlInputSource* input_ = nullptr;
  bool offscreen_ = false;
};

}  // namespace lapdash
