/*
 * Flattens the scene's UI trees into elements_, a list in draw order that drawing and hit testing
 * both read. Layout rebuilds the list from the registered canvases, LayoutTree fills it depth
 * first, and ApplyStates then tints the graphics. BuildDrawList turns the list into quads, while
 * the pointer methods search it from the end and climb parent indices to find a control. Elements
 * hold raw pointers and boxes that fit the scene only as it stood, so these entry points run
 * Layout again first. pressed_ and focused_ outlive a layout, which is why hidden controls must go
 * through Forget.
 */
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/res/resources.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_input_field.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"

namespace lapdash {
namespace {

// An object under a canvas without a rectangle fills its parent.
const UiRectLayout kFillParent{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

// Scales and shifts a box. A negative scale swaps the edges, so they are sorted again: x from 50
// to 80 with sx = -1 and tx = 200 gives 150 and 120, stored as 120 to 150.
UiBox Map(const UiBox& b, float sx, float sy, float tx, float ty) {
  const float ax = sx * b.x0 + tx, bx = sx * b.x1 + tx;
  const float ay = sy * b.y0 + ty, by = sy * b.y1 + ty;
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// Starts at the parent so that a canvas does not find itself. A nested canvas is skipped as a root
// because the outer canvas's tree walk already reaches it; under a disabled outer canvas it counts
// as a root.
bool IsUnderCanvas(const UiCanvas& canvas) {
  for (Transform* t = canvas.GetTransform().Parent(); t; t = t->Parent()) {
    if (UiCanvas* outer = t->GetObject().GetComponent<UiCanvas>(); outer && outer->IsEnabled()) {
      return true;
    }
  }
  return false;
}

}  // namespace

UiSystem::UiSystem(Engine& engine)
    : engine_(engine),
      imageLoader_([](std::string_view path) { return Resources::LoadImage(path); }) {}

UiSystem::~UiSystem() = default;

UiSystem& UiSystem::Of(Engine& engine) {
  return engine.GetOrAddSystem<UiSystem>();
}

void UiSystem::SetScreenSize(int widthPixels, int heightPixels) {
  if (widthPixels <= 0 || heightPixels <= 0) {
    LogErrorFormat("UI: screen size {}x{} is not positive; keeping {}x{}", widthPixels,
                   heightPixels, screenWidth_, screenHeight_);
    return;
  }
  screenWidth_ = widthPixels;
  screenHeight_ = heightPixels;
}

void UiSystem::SetImageLoader(ImageLoader loader) {
  imageLoader_ = std::move(loader);
  // Cached pictures, and cached failures, came from the old loader.
  images_.clear();
}

void UiSystem::AddCanvas(UiCanvas& canvas) {
  if (std::find(canvases_.begin(), canvases_.end(), &canvas) == canvases_.end()) {
    canvases_.push_back(&canvas);
  }
}

void UiSystem::RemoveCanvas(UiCanvas& canvas) {
  std::erase(canvases_, &canvas);
}

// Compares addresses and clears pointers only; EndEdit is not called on a field dropped this way.
void UiSystem::Forget(UiSelectable& control) {
  if (pressed_ == &control) pressed_ = nullptr;
  if (focused_ == &control) focused_ = nullptr;
}

void UiSystem::Focus(UiInputField* field) {
  if (focused_ == field) return;
  UiInputField* previous = focused_;
  // Cleared before EndEdit runs, so code called from there sees no focused field. A new field that
  // is inactive or not interactable still ends the old edit and leaves nothing focused.
  focused_ = nullptr;
  if (previous) previous->EndEdit();
  if (field && field->IsActiveAndEnabled() && field->interactable) {
    focused_ = field;
    field->focused_ = true;
  }
}

// ---- Layout ----

void UiSystem::Layout(int widthPixels, int heightPixels) {
  elements_.clear();
  drawOrder_.clear();
  for (UiCanvas* canvas : canvases_) {
    if (canvas->IsBeingDestroyed() || !canvas->IsActiveAndEnabled() || IsUnderCanvas(*canvas)) {
      continue;
    }
    // Insertion by sort order keeps enable order among equals and needs no scratch memory.
    auto at =
        std::upper_bound(drawOrder_.begin(), drawOrder_.end(), canvas,
                         [](UiCanvas* a, UiCanvas* b) { return a->sortOrder < b->sortOrder; });
    // Sort orders 2, 0, 2 arriving in turn end up as 0, 2, 2, with the later 2 drawn on top of the
    // earlier one.
    drawOrder_.insert(at, canvas);
  }
  const UiBox window{0, 0, static_cast<float>(widthPixels), static_cast<float>(heightPixels)};
  for (UiCanvas* canvas : drawOrder_) {
    canvas->scale_ = CanvasScale(window.x1, window.y1, canvas->referenceWidth,
                                 canvas->referenceHeight, canvas->matchWidthOrHeight);
    LayoutTree(canvas->GetTransform(), -1, window, Affine{}, canvas->scale_);
  }
  // Runs after every canvas is laid out, because a control's target graphic may sit under another
  // canvas.
  ApplyStates();
}

// Adds this object and then its children, so a parent's index is lower than those of its
// descendants. localParent is the parent's rectangle before any transform scale; affine carries
// the scales gathered so far and maps such rectangles to window pixels.
void UiSystem::LayoutTree(Transform& transform, int parent, const UiBox& localParent,
                          const Affine& affine, float canvasScale) {
  SceneObject& object = transform.GetObject();
  // Returning here leaves out the whole subtree, not just this object.
  if (!object.ActiveInHierarchy() || object.IsBeingDestroyed()) return;
  Element element;
  element.object = &object;
  element.parent = parent;
  UiRect* rect = nullptr;
  for (const auto& c : object.Components()) {
    // An object left with no graphic or control still becomes an element, since its children need
    // it as their parent.
    if (c->IsBeingDestroyed() || !c->IsEnabled()) continue;
    Component* component = c.get();
    if (!rect) rect = dynamic_cast<UiRect*>(component);
    if (!element.graphic) {
      if (auto* image = dynamic_cast<UiImage*>(component)) {
        element.graphic = element.image = image;
      } else if (auto* label = dynamic_cast<UiText*>(component)) {
        element.graphic = element.label = label;
      }
    }
    if (!element.control) element.control = dynamic_cast<UiSelectable*>(component);
  }
  // A canvas covers the window; everything else is laid out in its parent's rectangle.
  UiBox local = localParent;
  UiVec2 pivot{0.5f, 0.5f};
  if (parent >= 0) {
    const UiRectLayout layout = rect ? rect->Layout() : kFillParent;
    local = LayoutChildBox(localParent, layout, canvasScale);
    pivot = layout.pivot;
  }
  // The local scale applies about the pivot, to this rectangle and everything below it.
  Affine own = affine;
  if (parent >= 0) {
    const Vector3 scale = transform.LocalScale();
    const UiVec2 p = PivotPoint(local, pivot);
    // This offset keeps the pivot in place: with scale 2 and pivot 100 it is -100, so 100 stays at
    // 100 while 150 moves to 200.
    const float tx = (1 - scale.x) * p[0], ty = (1 - scale.y) * p[1];
    // The object's own scale is applied first and the inherited map after it, hence affine.sx * tx
    // + affine.tx.
    own = {affine.sx * scale.x, affine.sy * scale.y, affine.sx * tx + affine.tx,
           affine.sy * ty + affine.ty};
  }
  element.box = Map(local, own.sx, own.sy, own.tx, own.ty);
  // The absolute value keeps text size and caret width positive on a mirrored object.
  element.pixelsPerUnit = canvasScale * std::fabs(own.sy);
  if (rect) rect->screenBox_ = element.box;
  // Children refer to their parent by index, because growing the vector would invalidate a pointer
  // or reference to the element.
  const int index = static_cast<int>(elements_.size());
  elements_.push_back(element);
  // Children get the unscaled rectangle together with the combined map; passing element.box
  // instead would apply the scale twice.
  for (Transform* child : transform.Children())
    LayoutTree(*child, index, local, own, canvasScale);
}

// Resets every shown graphic to white before tinting, so a tint from a control that no longer
// applies does not linger. When two controls share a target, the later one in draw order wins.
void UiSystem::ApplyStates() {
  for (Element& e : elements_) {
    if (e.graphic) e.graphic->stateTint_ = Color::White();
  }
  for (Element& e : elements_) {
    UiSelectable* control = e.control;
    if (!control) continue;
    UiGraphic* target = control->targetGraphic ? control->targetGraphic : e.graphic;
    // A target elsewhere is tinted only when it is shown in this layout (so never through a
    // pointer to a graphic that has been freed since the scene set it).
    if (target && target != e.graphic) {
      const bool shown = std::any_of(elements_.begin(), elements_.end(),
                                     [target](const Element& o) { return o.graphic == target; });
      if (!shown) target = nullptr;
    }
    if (target) {
      // The disabled colour takes precedence over the pressed one, even while a press is held.
      target->stateTint_ = !control->interactable ? control->disabledColor
                           : control->pressed_    ? control->pressedColor
                                                  : control->normalColor;
    }
    // Fields written directly (field.text = ...) show their text too.
    if (auto* field = dynamic_cast<UiInputField*>(control)) field->ShowText();
  }
}

// ---- Drawing ----

const UiDrawList& UiSystem::BuildDrawList(int widthPixels, int heightPixels) {
  SetScreenSize(widthPixels, heightPixels);
  // Uses the stored size, not the arguments: if SetScreenSize refused them, the last good size
  // still applies.
  Layout(screenWidth_, screenHeight_);
  // A grown or restarted glyph atlas moves the glyphs laid out before it: emit once more (the
  // glyphs are all in the atlas by then).
  const std::uint32_t generation = font_.Generation();
  EmitAll();
  if (font_.Generation() != generation) EmitAll();
  return drawList_;
}

void UiSystem::EmitAll() {
  // Emptied first so that a second pass replaces the quads of the first instead of adding to them.
  drawList_.quads.clear();
  for (const Element& e : elements_)
    EmitElement(e);
}

void UiSystem::EmitElement(const Element& e) {
  if (e.image) {
    const Color color = e.image->DrawnColor();
    if (color.a > 0) {
      UiQuad quad;
      quad.x0 = e.box.x0;
      quad.y0 = e.box.y0;
      quad.x1 = e.box.x1;
      quad.y1 = e.box.y1;
      quad.color = color;
      // A picture set on the component comes before its sprite path. With neither, or when the
      // sprite does not load, the quad is still emitted with a null image and the colour.
      quad.image = e.image->Picture()        ? e.image->Picture()
                   : e.image->sprite.empty() ? nullptr
                                             : SpriteImage(e.image->sprite);
      if (quad.image && e.image->preserveAspect && quad.image->width > 0 &&
          quad.image->height > 0 && e.box.Width() > 0 && e.box.Height() > 0) {
        // The largest rectangle of the sprite's shape that fits, centred.
        const float spriteAspect = static_cast<float>(quad.image->width) / quad.image->height;
        // A 50x50 sprite in a 200x100 box has aspect 1, so w = min(200, 100) = 100 and h = 100,
        // leaving 50 free on the left and right.
        const float w = std::min(e.box.Width(), e.box.Height() * spriteAspect);
        const float h = w / spriteAspect;
        const float cx = (e.box.x0 + e.box.x1) * 0.5f, cy = (e.box.y0 + e.box.y1) * 0.5f;
        quad.x0 = cx - w * 0.5f;
        quad.x1 = cx + w * 0.5f;
        quad.y0 = cy - h * 0.5f;
        quad.y1 = cy + h * 0.5f;
      }
      drawList_.quads.push_back(quad);
    }
  }
  // Checked again: laying out may have switched a placeholder off.
  if (e.label && e.label->IsEnabled()) {
    TextStyle style;
    // Rounded to whole pixels and at least 1: size 40 at 0.5 pixels per unit gives 20, while at
    // 0.01 the 0.4 would round to 0.
    style.pixelSize =
        std::max(1, static_cast<int>(std::lround(e.label->fontSize * e.pixelsPerUnit)));
    style.fontStyle = e.label->fontStyle;
    style.alignment = e.label->alignment;
    style.lineSpacing = e.label->lineSpacing;
    style.wrap = e.label->wordWrap;
    style.color = e.label->DrawnColor();
    const bool caret = focused_ && focused_->textComponent == e.label;
    // A fully transparent label is still laid out while its field has the focus, because the caret
    // position comes from the layout result.
    if (style.color.a > 0 || caret) {
      const TextLayoutResult result =
          LayoutText(font_, style, e.box, e.label->text, drawList_.quads);
      if (caret) {
        const double blinks = engine_.GetTime().realtimeSinceStartup * focused_->caretBlinkRate;
        // Shown during the first half of each blink: at rate 1 it is visible at 3.2 seconds and
        // hidden at 3.7. A rate of zero or less keeps it steady.
        if (focused_->caretBlinkRate <= 0 || blinks - std::floor(blinks) < 0.5) {
          UiQuad quad;
          quad.x0 = std::round(result.caretX);
          // Two reference pixels wide, but at least one window pixel: scale 1.5 gives 3, and scale
          // 0.2 rounds to 0 and becomes 1.
          quad.x1 = quad.x0 + std::max(1.0f, std::round(2.0f * e.pixelsPerUnit));
          quad.y0 = result.caretTop;
          quad.y1 = result.caretBottom;
          quad.color = focused_->caretColor;
          drawList_.quads.push_back(quad);
        }
      }
    }
  }
}

const Image* UiSystem::SpriteImage(const std::string& path) {
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  const Image* image = imageLoader_ ? imageLoader_(path) : nullptr;
  // Null results are stored too, so a sprite that fails to load is not tried again on every frame.
  images_.emplace(path, image);
  return image;
}

// ---- Presses and typing ----

int UiSystem::HitTest(float x, float y) const {
  // Walks backwards because later elements are drawn on top. A control catches presses even when
  // its graphic does not; the result is -1 when nothing is hit.
  for (int i = static_cast<int>(elements_.size()) - 1; i >= 0; --i) {
    const Element& e = elements_[i];
    const bool catches =
        (e.graphic && e.graphic->raycastTarget && e.graphic->IsEnabled()) || e.control;
    if (catches && e.box.Contains(x, y)) return i;
  }
  return -1;
}

// Lets a press on a label inside a button reach the button. An index of -1 skips the loop and
// gives null.
UiSelectable* UiSystem::ControlFor(int element) const {
  for (int i = element; i >= 0; i = elements_[i].parent) {
    if (elements_[i].control) return elements_[i].control;
  }
  return nullptr;
}

bool UiSystem::IsPointerOverUi(float x, float y) {
  Layout(screenWidth_, screenHeight_);
  return HitTest(x, y) >= 0;
}

bool UiSystem::PointerDown(float x, float y) {
  Layout(screenWidth_, screenHeight_);
  const int hit = HitTest(x, y);
  UiSelectable* control = ControlFor(hit);
  // A press anywhere but on the focused field ends its edit.
  if (focused_ && control != focused_) Focus(nullptr);
  // A disabled control or a panel swallows the press: caught, but nothing is pressed.
  if (control && control->interactable) {
    // The system's pressed_ remembers where the press began, while the control's own flag drives
    // its look and can change during the hold.
    pressed_ = control;
    control->pressed_ = true;
    if (auto* field = dynamic_cast<UiInputField*>(control)) Focus(field);
  }
  return hit >= 0;
}

void UiSystem::PointerUp(float x, float y) {
  UiSelectable* pressed = pressed_;
  if (!pressed) return;
  // Both marks are cleared before the layout and before Press, so the tint returns to normal and
  // the button's handler finds no press held.
  pressed_ = nullptr;
  pressed->pressed_ = false;
  // Down and up must land on the same control: sliding off cancels the press.
  Layout(screenWidth_, screenHeight_);
  // Checks interactable again, since it may have been switched off during the hold.
  if (ControlFor(HitTest(x, y)) != pressed || !pressed->interactable) return;
  if (auto* button = dynamic_cast<UiButton*>(pressed)) button->Press();
}

void UiSystem::OnInput(Input& input) {
  const float x = input.PointerX(), y = input.PointerY();
  const bool down = input.GetPointerDown(), up = input.GetPointerUp();
  // A press the UI catches is claimed before game code reads the tap.
  bool caught = false;
  if (down && up) {
    // Both in one frame: still held means an earlier press ended and a new one began.
    if (input.GetPointer()) {
      PointerUp(x, y);
      caught = PointerDown(x, y);
    } else {
      caught = PointerDown(x, y);
      PointerUp(x, y);
    }
  } else if (down) {
    caught = PointerDown(x, y);
  } else if (up) {
    PointerUp(x, y);
  } else if (pressed_) {
    // The pressed look lasts while the pointer stays on the control.
    Layout(screenWidth_, screenHeight_);
    // Only the look changes here; pressed_ stays set, so sliding back onto the control restores
    // the press.
    pressed_->pressed_ = ControlFor(HitTest(x, y)) == pressed_;
  }
  if (caught) input.ClaimPointer();

  if (focused_ && !focused_->interactable) Focus(nullptr);
  if (focused_) {
    // Typing is applied before the keys that end the edit, so text arriving in the same frame as
    // Return or Escape still reaches the field.
    focused_->ApplyTyping(input.TextTyped(), input.GetKeyDown(Key::Backspace));
    if (input.GetKeyDown(Key::Return) || input.GetKeyDown(Key::Escape)) Focus(nullptr);
  }
}

void UiSystem::OnSceneUnload() {
  // The pointers are dropped without EndEdit or flag changes, which would touch objects that are
  // already gone.
  pressed_ = nullptr;
  focused_ = nullptr;
}

}  // namespace lapdash
