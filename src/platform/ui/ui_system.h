// The UI system: lays out canvases, builds the draw list the renderer draws after the 3D scene,
// and routes presses and typing to buttons and input fields.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/engine_system.h"
#include "platform/ui/font_atlas.h"
#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_layout.h"

namespace lapdash {

class Engine;
class SceneObject;
class Transform;
class UiCanvas;
class UiGraphic;
class UiImage;
class UiInputField;
class UiSelectable;
class UiText;

// One per engine. Each canvas is laid out over the whole window and drawn depth first (an object,
// then its children in order; later ones on top). A press goes to the topmost element under the
// pointer that catches presses; the nearest button or input field at or above it takes it when
// interactable, and swallows it when not. A press the UI catches is claimed in the input phase,
// so that it is not the game's tap.
class UiSystem : public EngineSystem {
 public:
  // Decodes a sprite by resource path; null when it does not load.
  using ImageLoader = std::function<const Image*(std::string_view path)>;

  // Made by Engine::GetOrAddSystem.
  explicit UiSystem(Engine& engine);
  // Frees the glyph atlas and the layout.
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

  // Routes this frame's presses and typing; claims a pointer press that lands on the UI.
  void OnInput(Input& input) override;
  // Drops the press and focus (their objects are gone).
  void OnSceneUnload() override;

  // Whether the pointer is over a UI element that catches presses (window pixels).
  bool IsPointerOverUi(float x, float y);
  // The focused input field, or null.
  UiInputField* FocusedField() const { return focused_; }
  // Whether a field takes typing now: the window turns text input on while it does.
  bool WantsTextInput() const { return focused_ != nullptr; }
  // Focuses an input field (null: ends the current edit).
  void Focus(UiInputField* field);

  // The UI font and its glyph atlas.
  FontAtlas& Font() { return font_; }
  // Replaces how sprites are decoded (tests; by default resources' PNG decoding).
  void SetImageLoader(ImageLoader loader);

  // Used by canvases as they are enabled and disabled.
  void AddCanvas(UiCanvas& canvas);
  // Used by canvases as they are enabled and disabled.
  void RemoveCanvas(UiCanvas& canvas);
  // Used by controls that stop being shown: drops their press and focus.
  void Forget(UiSelectable& control);

 private:
  // A 2D map p -> scale * p + offset: the transforms' scales about their pivots.
  struct Affine {
    float sx = 1, sy = 1, tx = 0, ty = 0;
  };
  // One shown UI object of this layout, in draw order.
  struct Element {
    SceneObject* object = nullptr;
    int parent = -1;               // index of the parent element, -1 for a canvas
    UiBox box;                     // as drawn, window pixels
    float pixelsPerUnit = 1;       // window pixels per reference pixel, vertically
    UiGraphic* graphic = nullptr;  // first enabled image or label
    UiImage* image = nullptr;
    UiText* label = nullptr;
    UiSelectable* control = nullptr;  // first enabled button or input field
  };

  void Layout(int widthPixels, int heightPixels);
  void LayoutTree(Transform& transform, int parent, const UiBox& localParent, const Affine& affine,
                  float canvasScale);
  void ApplyStates();
  void EmitAll();
  void EmitElement(const Element& element);
  int HitTest(float x, float y) const;
  UiSelectable* ControlFor(int element) const;
  bool PointerDown(float x, float y);
  void PointerUp(float x, float y);
  const Image* SpriteImage(const std::string& path);

  Engine& engine_;
  int screenWidth_ = 1080;
  int screenHeight_ = 1920;
  UiDrawList drawList_;
  FontAtlas font_;
  ImageLoader imageLoader_;
  std::unordered_map<std::string, const Image*> images_;
  std::vector<UiCanvas*> canvases_;   // enabled canvases, in enable order
  std::vector<UiCanvas*> drawOrder_;  // this layout's root canvases by sort order
  std::vector<Element> elements_;
  UiSelectable* pressed_ = nullptr;  // where the held press went down
  UiInputField* focused_ = nullptr;
};

}  // namespace lapdash
