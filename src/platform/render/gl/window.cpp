#include "platform/render/gl/window.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/render/gl/driver_pin.h"

namespace lapdash {

bool Window::DisplayAvailable(std::string& why) {
#if defined(__linux__) && !defined(__ANDROID__)
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) {
    why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
#endif
  (void)why;
  return true;
}

std::unique_ptr<Window> Window::Open(const WindowSettings& settings, std::string& error) {
  std::string noDisplay;
  const bool display = DisplayAvailable(noDisplay);
  if (!display && !settings.hidden) {
    error = noDisplay;
    return nullptr;
  }
  // A hidden window needs no display: SDL's offscreen driver renders through EGL (Mesa's
  // software rasterizer on a machine without a GPU). On X11 alone SDL is not left to probe for
  // Wayland, which only prints complaints. A driver the player chose is kept.
  std::string drivers;
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!chosen || !*chosen) {
    if (!display) {
      drivers = "offscreen";
    } else if (!wayland || !*wayland) {
      drivers = "x11,offscreen";
    }
  }
  if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (!drivers.empty()) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (started != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // When the display cannot be reached SDL falls back to drivers that show nothing; a window
  // meant to be seen needs a real one.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string driverName = driver ? driver : "";
  if (!settings.hidden && (driverName == "offscreen" || driverName == "dummy")) {
    const char* x11 = std::getenv("DISPLAY");
    error = std::string("no display (cannot reach DISPLAY=") + (x11 ? x11 : "") + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window());
  // Desktop GL 3.3 core, else GLES 3 (devices without desktop GL: phones, some boards); or
  // GLES 3 alone when asked for.
  auto makeContext = [&](bool gles) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    window->context_ = SDL_GL_CreateContext(window->window_);
    window->gles_ = gles;
    return window->context_ != nullptr;
  };
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // The window must be made with the profile attributes already set (EGL picks its config then).
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      settings.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  window->window_ =
      SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       settings.width, settings.height, flags);
  if (!window->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  if (!makeContext(settings.gles) && !settings.gles) makeContext(true);
  if (!window->context_) {
    error = std::string("cannot make an OpenGL 3.3 or GLES 3 context: ") + SDL_GetError();
    return nullptr;  // the destructor closes the window
  }
  SDL_GL_MakeCurrent(window->window_, window->context_);
  PinGlDriversForLeakChecks();
  if (settings.vsync) SDL_GL_SetSwapInterval(1);
  window->RefreshSize();
  return window;
}

Window::~Window() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

void Window::Present() {
  SDL_GL_SwapWindow(window_);
}

void Window::RefreshSize() {
  SDL_GetWindowSize(window_, &width_, &height_);
  SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
}

}  // namespace lapdash
