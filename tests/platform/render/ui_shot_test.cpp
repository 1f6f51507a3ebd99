// The UI as a person sees and uses it in a real window: a label drawn legibly in its rectangle,
// presses and typing injected as SDL events reaching buttons and input fields.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/reflect/kind_builder.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_input_field.h"
#include "platform/ui/ui_rect.h"
#include "shot_fixture.h"

namespace lapdash::testing {
namespace {

constexpr int kWidth = 270;
constexpr int kHeight = 480;

// Records the buttons' calls.
class ShotProbe : public Component {
 public:
  void Hit(int which) { hits.push_back(which); }
  std::vector<int> hits;
};

class UiShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKind<ShotProbe>("ShotProbe").Operation("Hit", &ShotProbe::Hit);
    scene_ = std::make_unique<ShotScene>(kWidth, kHeight);
    ASSERT_TRUE(scene_->Ready()) << scene_->Error();
    ASSERT_TRUE(scene_->Load(kRenderFixtures + "/ui.json"));
    scene_->Run(1);
  }
  void TearDown() override { scene_.reset(); }

  SceneObject& Object(const char* name) {
    for (const auto& object : scene_->GetEngine().Objects()) {
      if (object->name == name) return *object;
    }
    ADD_FAILURE() << "no object " << name;
    std::abort();
  }
  UiBox Box(const char* name) { return Object(name).GetComponent<UiRect>()->ScreenBox(); }

  // A left-button click at a window point, as SDL delivers it: down in one frame, up in the
  // next.
  void Click(float x, float y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event event;
      std::memset(&event, 0, sizeof(event));
      event.type = type;
      event.button.button = SDL_BUTTON_LEFT;
      event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.button.clicks = 1;
      event.button.x = static_cast<Sint32>(x);
      event.button.y = static_cast<Sint32>(y);
      ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
      scene_->Run(1);
    }
  }
  void ClickCentre(const char* name) {
    const UiBox box = Box(name);
    Click((box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f);
  }
  // Text typed on the keyboard, as one SDL text input event.
  void Type(const char* utf8) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    scene_->Run(1);
  }
  void PressKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event;
      std::memset(&event, 0, sizeof(event));
      event.type = type;
      event.key.keysym.sym = key;
      event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
      scene_->Run(1);
    }
  }

  std::unique_ptr<ShotScene> scene_;
};

TEST_F(UiShotTest, ALabelIsDrawnLegiblyInsideItsRectangle) {
  const UiBox box = Box("Title");
  ASSERT_GT(box.Width(), 100.0f);
  const Color background{0.1f, 0.1f, 0.15f};
  auto isInk = [&](int x, int y) {
    const Color c = scene_->Pixel(static_cast<float>(x), static_cast<float>(y));
    return (c.r + c.g + c.b) - (background.r + background.g + background.b) > 0.9f;
  };
  int ink = 0, inkLeft = kWidth, inkRight = -1, inkTop = kHeight, inkBottom = -1;
  int inkColumns = 0;
  for (int x = static_cast<int>(box.x0); x < static_cast<int>(box.x1); ++x) {
    bool column = false;
    for (int y = static_cast<int>(box.y0); y < static_cast<int>(box.y1); ++y) {
      if (!isInk(x, y)) continue;
      ++ink;
      column = true;
      inkLeft = std::min(inkLeft, x);
      inkRight = std::max(inkRight, x);
      inkTop = std::min(inkTop, y);
      inkBottom = std::max(inkBottom, y);
    }
    inkColumns += column ? 1 : 0;
  }
  const float area = box.Width() * box.Height();
  // Letters, not a smudge or a filled block: some but not most of the box is ink, spread
  // across a line of text with gaps between the letters.
  EXPECT_GT(ink, area * 0.04f) << ink << " ink pixels";
  EXPECT_LT(ink, area * 0.5f) << ink << " ink pixels";
  EXPECT_GT(inkRight - inkLeft, box.Width() * 0.6f);
  EXPECT_GT(inkBottom - inkTop, 8);
  EXPECT_LT(inkColumns, inkRight - inkLeft + 1) << "no gaps between the letters";
  // Centred in the box.
  EXPECT_NEAR((inkLeft + inkRight) * 0.5f, (box.x0 + box.x1) * 0.5f, box.Width() * 0.1f);
  // Nothing drawn just outside it.
  for (int x = static_cast<int>(box.x0); x < static_cast<int>(box.x1); ++x) {
    EXPECT_FALSE(isInk(x, static_cast<int>(box.y0) - 3)) << "ink above the box at x " << x;
    EXPECT_FALSE(isInk(x, static_cast<int>(box.y1) + 2)) << "ink below the box at x " << x;
  }
}

TEST_F(UiShotTest, AClickCallsTheButtonsOperationAndADisabledButtonsNot) {
  auto* probe = Object("Probe").GetComponent<ShotProbe>();
  ClickCentre("Go");
  EXPECT_EQ(probe->hits, std::vector<int>{1});
  ClickCentre("Locked");
  EXPECT_EQ(probe->hits, std::vector<int>{1}) << "the disabled button calls nothing";
  Click(5, 5);  // on no button
  EXPECT_EQ(probe->hits, std::vector<int>{1});
  // The buttons are drawn where they take presses: the enabled one in its colour, the
  // disabled one in its dimmer disabled look.
  const UiBox go = Box("Go"), locked = Box("Locked");
  const Color goPixel = scene_->Pixel((go.x0 + go.x1) / 2, (go.y0 + go.y1) / 2);
  const Color lockedPixel = scene_->Pixel((locked.x0 + locked.x1) / 2, (locked.y0 + locked.y1) / 2);
  EXPECT_TRUE(ColorNear(goPixel, {0.2f, 0.7f, 0.3f}, 0.03f));
  EXPECT_FALSE(ColorNear(lockedPixel, goPixel, 0.05f));
}

TEST_F(UiShotTest, TypingIntoAFocusedInputFieldChangesItsText) {
  auto* field = Object("Nick").GetComponent<UiInputField>();
  Type("lost");  // not focused yet: nothing
  EXPECT_EQ(field->GetText(), "");
  ClickCentre("Nick");
  ASSERT_TRUE(field->IsFocused());
  Type("Çağrı");
  Type("42");
  EXPECT_EQ(field->GetText(), "Çağrı42");
  PressKey(SDLK_BACKSPACE);
  EXPECT_EQ(field->GetText(), "Çağrı4");
  // The typed text is drawn dark in the white field.
  const UiBox box = Box("Nick");
  int dark = 0;
  for (int y = static_cast<int>(box.y0); y < static_cast<int>(box.y1); ++y) {
    for (int x = static_cast<int>(box.x0); x < static_cast<int>(box.x1); ++x)
      dark += scene_->Pixel(static_cast<float>(x), static_cast<float>(y)).r < 0.3f ? 1 : 0;
  }
  EXPECT_GT(dark, 20);
}

}  // namespace
}  // namespace lapdash::testing
