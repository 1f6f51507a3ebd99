/*
 * Ties a window, a GL backend and an input source to one engine, and unties them again on
 * destruction. Open builds them in order of need, since the backend works in the window's GL
 * context. The engine owns the input source, while the backend stays with the host and is lent to
 * the render system.
 */
#include "platform/render/gl/render_host.h"

#include "platform/core/engine.h"
#include "platform/render/gl/sdl_input_source.h"
#include "platform/render/render_system.h"
#include "platform/ui/ui_system.h"

namespace lapdash {

std::unique_ptr<RenderHost> RenderHost::Open(Engine& engine, const WindowSettings& settings,
                                             bool offscreen, std::vector<double> tapTimes,
                                             std::string& error) {
  std::unique_ptr<RenderHost> host(new RenderHost());
  host->engine_ = &engine;
  host->offscreen_ = offscreen;
  WindowSettings windowSettings = settings;
  if (offscreen) {
    windowSettings.hidden = true;
    windowSettings.resizable = false;
    windowSettings.vsync = false;
  }
  host->window_ = Window::Open(windowSettings, error);
  if (!host->window_) return nullptr;
  host->backend_ = std::make_unique<GlBackend>(host->window_->IsGles());
  if (!host->backend_->Init(error)) return nullptr;
  // The target takes its size from the settings, so the hidden window's drawable size does not
  // affect the picture.
  if (offscreen && !host->backend_->UseOffscreenTarget(settings.width, settings.height, error)) {
    return nullptr;
  }
  auto input = std::make_unique<SdlInputSource>(*host->window_, std::move(tapTimes));
  host->input_ = input.get();
  engine.SetInputSource(std::move(input));
  RenderSystem::Of(engine).SetBackend(host->backend_.get());
  host->ApplySize();
  return host;
}

// Runs before the members are destroyed, so the engine lets go of the backend first; then backend_
// goes before window_, in reverse order of declaration. After a failed Open input_ is still null,
// and the engine's input source is left alone.
RenderHost::~RenderHost() {
  if (!engine_) return;
  // The engine may outlive the window: it goes back to the null renderer and no input.
  if (backend_) {
    if (RenderSystem* system = engine_->GetSystem<RenderSystem>()) system->SetBackend(nullptr);
  }
  if (input_) engine_->SetInputSource(nullptr);
}

void RenderHost::ApplySize() {
  backend_->SetDrawableSize(window_->DrawableWidth(), window_->DrawableHeight());
  // Asks the backend and not the window: an offscreen backend ignores the call above and reports
  // its target's size.
  UiSystem::Of(*engine_).SetScreenSize(backend_->Width(), backend_->Height());
}

bool RenderHost::Frame() {
  engine_->Frame();
  // Applied after the engine's frame, so a new size counts from the next one.
  if (input_->TakeResized()) ApplySize();
  if (!offscreen_) window_->Present();
  return !input_->QuitRequested();
}

bool RenderHost::ReadFrame(Image& out) {
  return backend_->ReadPixels(out);
}

}  // namespace lapdash
