// The UI system: lays out canvases, builds the draw list the renderer draws after the 3D scene,
// and routes presses and typing to buttons and input fields.
#pragma once

#include "platform/core/engine_system.h"
#include "platform/ui/ui_draw_list.h"

namespace lapdash {

class Engine;

// One per engine; the renderer asks it for the UI's rectangles each frame.
class UiSystem : public EngineSystem {
 public:
  // Made by Engine::GetOrAddSystem.
  explicit UiSystem(Engine& engine);
  ~UiSystem() override;

  // The engine's UI system, created on first use.
  static UiSystem& Of(Engine& engine);

  // The window's size in pixels; the window calls it on start and on resize (1080x1920 until then).
  void SetScreenSize(int widthPixels, int heightPixels);
  // The window's width in pixels.
  int ScreenWidth() const { return screenWidth_; }
  // The window's height in pixels.
  int ScreenHeight() const { return screenHeight_; }

  // Lays out every shown canvas for a window of this size and returns its rectangles in draw
  // order; valid until the next call.
  const UiDrawList& BuildDrawList(int widthPixels, int heightPixels);

  // Routes this frame's presses and typing.
  void OnInput() override;

 private:
  Engine& engine_;
  int screenWidth_ = 1080;
  int screenHeight_ = 1920;
  UiDrawList drawList_;
};

}  // namespace lapdash
