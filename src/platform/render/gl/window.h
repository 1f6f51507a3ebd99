// The game window: an SDL2 window with an OpenGL 3.3 core context, high-DPI aware.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace lapdash {

// How the window opens.
struct WindowSettings {
  int width = 540;          // window width, screen units (portrait 9:16 by default)
  int height = 960;         // window height, screen units
  bool fullscreen = false;  // fill the desktop instead
  bool hidden = false;      // never shown (screenshots)
  bool resizable = true;    // the player may resize it
  bool vsync = true;        // wait for the display's refresh when presenting
  bool gles = false;        // ask for GLES 3 first (what phones have) instead of GL 3.3 core
  std::string title = "lapdash";
};

// One open window with its GL context (current on the thread that opened it).
class Window {
 public:
  // Whether this machine has a display to open a window on; when not, why (one line).
  static bool DisplayAvailable(std::string& why);
  // Opens a window and its context; null with error set (one line) when it cannot. A hidden
  // window opens without a display too (SDL's offscreen driver); a shown one needs a display.
  static std::unique_ptr<Window> Open(const WindowSettings& settings, std::string& error);

  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows the frame drawn since the last call.
  void Present();
  // Reads the window and drawable sizes again (after a resize).
  void RefreshSize();
  // Width in screen units (what mouse events report).
  int Width() const { return width_; }
  // Height in screen units.
  int Height() const { return height_; }
  // Width of the drawable in pixels (larger than Width() on high-DPI screens).
  int DrawableWidth() const { return drawableWidth_; }
  // Height of the drawable in pixels.
  int DrawableHeight() const { return drawableHeight_; }
  // Whether the context is GLES (shaders take the GLES header).
  bool IsGles() const { return gles_; }
  // The SDL window.
  SDL_Window* Handle() const { return window_; }

 private:
  Window() = default;

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool gles_ = false;
  int width_ = 0;
  int height_ = 0;
  int drawableWidth_ = 0;
  int drawableHeight_ = 0;
};

}  // namespace lapdash
