/*
 * Drains SDL's event queue into the engine's Input, and turns mouse and touch into one pointer in
 * drawable pixels. Closing and resizing are kept as flags for the owner to read after Poll: the
 * quit flag stays set, the resize flag is cleared by reading it. Scripted taps, if there are any,
 * are polled after the real events.
 */
#include "platform/render/gl/sdl_input_source.h"

#include <SDL.h>

#include "platform/render/gl/window.h"

namespace lapdash {
namespace {

// The game's key for an SDL key, or Key::Count for keys the game does not ask about.
Key KeyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:  // the phone's back button
      return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Return;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    default:
      return Key::Count;
  }
}

}  // namespace

SdlInputSource::SdlInputSource(Window& window, std::vector<double> tapTimes) : window_(&window) {
  if (!tapTimes.empty()) taps_.emplace(std::move(tapTimes));
}

// Several size changes between two calls give a single true, which is enough because the owner
// then reads the current size.
bool SdlInputSource::TakeResized() {
  const bool resized = resized_;
  resized_ = false;
  return resized;
}

void SdlInputSource::PointerAt(Input& input, float x, float y) {
  // Mouse events come in window units; the UI lays out in drawable pixels.
  const float sx =
      window_->Width() > 0 ? static_cast<float>(window_->DrawableWidth()) / window_->Width() : 1.0f;
  const float sy = window_->Height() > 0
                       ? static_cast<float>(window_->DrawableHeight()) / window_->Height()
                       : 1.0f;
  input.MovePointer(x * sx, y * sy);
}

void SdlInputSource::Poll(Input& input, double gameTime) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // Refreshed before the flag is raised, so the owner asks for the drawable size after the
          // window has been told of the change.
          window_->RefreshSize();
          resized_ = true;
        }
        break;
      case SDL_KEYDOWN: {
        const Key key = KeyOf(event.key.keysym.sym);
        if (key == Key::Count) break;
        // Held Backspace repeats, so that holding it keeps deleting; other keys go down once.
        if (event.key.repeat && key == Key::Backspace) input.ReleaseKey(key);
        input.PressKey(key);
        break;
      }
      case SDL_KEYUP: {
        const Key key = KeyOf(event.key.keysym.sym);
        if (key != Key::Count) input.ReleaseKey(key);
        break;
      }
      case SDL_TEXTINPUT:
        input.TypeText(event.text.text);
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as finger events
        PointerAt(input, static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // SDL can also report a touch as a mouse event; letting those through would press the
        // pointer twice for one tap.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
          break;
        }
        // The position goes first, so the press or release happens where the button was and not at
        // the last motion event.
        PointerAt(input, static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN) {
          input.PressPointer();
        } else {
          input.ReleasePointer();
        }
        break;
      case SDL_FINGERDOWN:
        if (finger_) break;  // only the first touch is the primary pointer
        finger_ = event.tfinger.fingerId;
        // Finger positions run from 0 to 1 across the window, so they are scaled by the drawable
        // size and skip PointerAt: 0.5 on 1600 pixels is 800.
        input.MovePointer(event.tfinger.x * window_->DrawableWidth(),
                          event.tfinger.y * window_->DrawableHeight());
        input.PressPointer();
        break;
      case SDL_FINGERMOTION:
        if (finger_ && *finger_ == event.tfinger.fingerId) {
          input.MovePointer(event.tfinger.x * window_->DrawableWidth(),
                            event.tfinger.y * window_->DrawableHeight());
        }
        break;
      case SDL_FINGERUP:
        if (finger_ && *finger_ == event.tfinger.fingerId) {
          input.MovePointer(event.tfinger.x * window_->DrawableWidth(),
                            event.tfinger.y * window_->DrawableHeight());
          input.ReleasePointer();
          // Frees the pointer for the next SDL_FINGERDOWN. A second finger already resting on the
          // screen does not take over, as its down event was passed over.
          finger_.reset();
        }
        break;
      default:
        break;
    }
  }
  if (taps_) taps_->Poll(input, gameTime);
}

}  // namespace lapdash
