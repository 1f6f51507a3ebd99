// Press routing: the topmost element under the pointer takes the press, disabled buttons
// swallow it, hidden ones are skipped, down and up must land on the same button; scene-file
// bindings call operations with each kind of argument.
#include <gmock/gmock.h>

#include "platform/log/log.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "ui_fixture.h"

namespace lapdash::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string ButtonCalling(const std::string& operation, const std::string& extra = "") {
  return R"({"type": "Image"}, {"type": "Button", "fields": {"onPressTarget": 90, )"
         R"("onPressOperation": ")" +
         operation + "\"" + extra + "}}";
}

const std::string kProbe = R"({"id": 90, "name": "Probe", "components": [{"type": "UiProbe"}]})";

// Two overlapping buttons at the centre of a 1080x1920 window: Lower is 400x400, Upper 200x200
// on top of it (a later sibling).
class PressTest : public UiTest {
 protected:
  void LoadButtons(const std::string& upperExtra = "", bool upperActive = true,
                   const std::string& more = "") {
    LoadObjects(
        kProbe + ", " + CanvasObject(1) + ", " +
        UiObject(2, "Lower", 1, R"("sizeDelta": [400, 400])", ButtonCalling("Ping")) + ", " +
        UiObject(3, "Upper", 1, R"("sizeDelta": [200, 200])",
                 ButtonCalling("TakeInt", R"(, "onPressInt": 7)" + upperExtra), upperActive) +
        more);
  }
};

TEST_F(PressTest, TheTopmostButtonUnderThePointerTakesThePress) {
  LoadButtons();
  Tap(540, 960);  // both are under the centre: Upper is on top
  Tap(700, 960);  // only Lower
  Tap(100, 100);  // nothing
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:TakeInt(7)", "Probe:Ping()"));
  EXPECT_EQ(Get<UiButton>("Upper").PressCount(), 1);
  EXPECT_EQ(Get<UiButton>("Lower").PressCount(), 1);
}

TEST_F(PressTest, ADisabledButtonSwallowsThePressAndCallsNothing) {
  LoadButtons(R"(, "interactable": false)");
  Tap(540, 960);
  EXPECT_THAT(ProbeCalls(), IsEmpty()) << "neither the disabled button nor the one below";
  Tap(700, 960);
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:Ping()"));
  // Made interactable by game code, it takes presses again; and not, it stops.
  Get<UiButton>("Upper").SetInteractable(true);
  Tap(540, 960);
  Get<UiButton>("Lower").SetInteractable(false);
  Tap(700, 960);
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:Ping()", "Probe:TakeInt(7)"));
}

TEST_F(PressTest, HiddenButtonsAndDisabledComponentsAreSkipped) {
  LoadButtons("", /*upperActive=*/false);
  Tap(540, 960);
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:Ping()")) << "the hidden Upper is not there";
  Object("Upper").SetActive(true);
  Tap(540, 960);
  Get<UiButton>("Upper").SetEnabled(false);
  Get<UiImage>("Upper").SetEnabled(false);
  Tap(540, 960);
  Object("Canvas").SetActive(false);
  Tap(540, 960);
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:Ping()", "Probe:TakeInt(7)", "Probe:Ping()"));
}

TEST_F(PressTest, DownAndUpMustLandOnTheSameButton) {
  LoadButtons();
  DownUp(540, 960, 700, 960);  // down on Upper, up on Lower only
  DownUp(700, 960, 540, 960);  // down on Lower, up on Upper
  EXPECT_THAT(ProbeCalls(), IsEmpty());
  DownUp(530, 950, 560, 980);  // both on Upper, a little apart
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:TakeInt(7)"));
}

TEST_F(PressTest, ThePressedLookLastsWhileHeldOnTheButton) {
  LoadButtons();
  auto& upper = Get<UiButton>("Upper");
  Frame([](Input& in) {
    in.MovePointer(540, 960);
    in.PressPointer();
  });
  EXPECT_TRUE(upper.IsPressed());
  Frame([](Input& in) { in.MovePointer(100, 100); });
  EXPECT_FALSE(upper.IsPressed()) << "slid off";
  Frame([](Input& in) {
    in.MovePointer(540, 960);
    in.ReleasePointer();
  });
  EXPECT_FALSE(upper.IsPressed());
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:TakeInt(7)")) << "back on it when released";
}

TEST_F(PressTest, ALabelOnAButtonPassesThePressToTheButton) {
  LoadButtons(
      "", true,
      ", " + UiObject(4, "Label", 3, "", R"({"type": "Text", "fields": {"text": "Oyna"}})"));
  Tap(540, 960);
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:TakeInt(7)"));
}

TEST_F(PressTest, APanelOnTopBlocksPressesUnlessItIgnoresThem) {
  LoadButtons("", true,
              ", " + UiObject(5, "Panel", 1,
                              R"("anchorMin": [0, 0], "anchorMax": [1, 1], )"
                              R"("sizeDelta": [0, 0])",
                              R"({"type": "Image", "fields": {"color": [0, 0, 0, 0.5]}})"));
  Tap(540, 960);
  EXPECT_THAT(ProbeCalls(), IsEmpty());
  EXPECT_TRUE(Ui().IsPointerOverUi(20, 20));
  Get<UiImage>("Panel").raycastTarget = false;
  Tap(540, 960);
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:TakeInt(7)"));
  EXPECT_FALSE(Ui().IsPointerOverUi(20, 20));
}

TEST_F(PressTest, ButtonsFollowTheWindowSize) {
  LoadButtons();
  Ui().SetScreenSize(540, 960);  // everything at half size
  Tap(350, 480);                 // inside Lower (170..370) only
  Tap(700, 960);                 // outside everything now
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:Ping()"));
}

TEST_F(PressTest, GameCodeListenersRunAfterTheSceneFilesCall) {
  LoadButtons();
  Get<UiButton>("Upper").AddOnPress([] { ProbeCalls().push_back("listener"); });
  Tap(540, 960);
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:TakeInt(7)", "listener"));
}

// Game code's view of the tap: what Input::Tap() said during each frame's updates.
class TapReader : public Component {
 public:
  std::vector<bool> taps;
  void Update() override { taps.push_back(GetEngine().GetInput().Tap()); }
};

struct ClaimCase {
  const char* what;
  float x, y;
  bool tap;  // the game sees a tap
};

TEST_F(PressTest, APressTheUiCatchesIsNoTapForTheGame) {
  // Upper is disabled and swallows; a see-through label covers the top left corner.
  LoadButtons(R"(, "interactable": false)", true,
              ", " +
                  UiObject(6, "Hud", 1,
                           R"("anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], )"
                           R"("sizeDelta": [300, 300])",
                           R"({"type": "Text", "fields": {"text": "9", "raycastTarget": false}})") +
                  ", " +
                  UiObject(7, "Panel", 1,
                           R"("anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], )"
                           R"("sizeDelta": [0, 300])",
                           R"({"type": "Image"})"));
  auto* reader = engine.CreateObject("Game").AddComponent<TapReader>();
  const ClaimCase cases[] = {
      {"an interactable button", 700, 960, false},
      {"a disabled button", 540, 960, false},
      {"a panel", 540, 1800, false},
      {"a label that lets presses through", 100, 100, true},
      {"empty space", 540, 400, true},
  };
  for (const ClaimCase& c : cases) {
    reader->taps.clear();
    Tap(c.x, c.y);
    ASSERT_EQ(reader->taps.size(), 1u);
    EXPECT_EQ(reader->taps[0], c.tap) << c.what;
    EXPECT_EQ(engine.GetInput().PointerClaimed(), !c.tap) << c.what;
    EXPECT_TRUE(engine.GetInput().GetPointerDown()) << c.what << ": the raw press stays";
  }
  EXPECT_THAT(ProbeCalls(), ElementsAre("Probe:Ping()"));
  // Space is a tap even while the pointer goes down on a button in the same frame.
  reader->taps.clear();
  Frame([](Input& in) {
    in.MovePointer(700, 960);
    in.PressPointer();
    in.PressKey(lapdash::Key::Space);
  });
  EXPECT_THAT(reader->taps, ElementsAre(true));
  EXPECT_FALSE(engine.GetInput().PointerTap());
  // The claim lasts one frame: the next press off the UI is a tap again.
  Frame([](Input& in) {
    in.ReleasePointer();
    in.ReleaseKey(lapdash::Key::Space);
  });
  Tap(540, 400);
  EXPECT_THAT(reader->taps, ElementsAre(true, false, true));
}

struct BindingCase {
  const char* operation;
  std::string fields;
  std::string call;
};

TEST_F(UiTest, ButtonBindingsPassEachKindOfArgument) {
  const BindingCase cases[] = {
      {"Ping", "", "Probe:Ping()"},
      {"TakeInt", R"(, "onPressInt": -42)", "Probe:TakeInt(-42)"},
      {"TakeFloat", R"(, "onPressFloat": 2.5)", "Probe:TakeFloat(2.5)"},
      {"TakeText", R"(, "onPressText": "Lig-3 ış")", "Probe:TakeText(Lig-3 ış)"},
      {"TakeObject", R"(, "onPressObject": 91)", "Probe:TakeObject(Level7)"},
      {"TakeObject", "", "Probe:TakeObject(null)"},
      {"TakeInt", R"(, "onPressComponent": "UiProbe", "onPressInt": 3)", "Probe:TakeInt(3)"},
  };
  std::string objects = kProbe + R"(, {"id": 91, "name": "Level7"}, )" + CanvasObject(1);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    // One 100x100 button per case, in a column from the top.
    const std::string rect = R"("anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], )"
                             R"("anchoredPosition": [0, )" +
                             std::to_string(-150 * i) + "]";
    // The name is appended, not prefixed: g++ 12 at -O3 warns falsely (-Wrestrict) on
    // "B" + std::to_string(i).
    const std::string name = std::string("B").append(std::to_string(i));
    objects +=
        ", " + UiObject(10 + i, name, 1, rect, ButtonCalling(cases[i].operation, cases[i].fields));
  }
  LoadObjects(objects);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    ProbeCalls().clear();
    Tap(540, 50.0f + 150.0f * i);
    EXPECT_THAT(ProbeCalls(), ElementsAre(cases[i].call)) << cases[i].operation << " " << i;
  }
}

TEST_F(UiTest, ABindingThatCannotBeCalledLogsOneLine) {
  std::vector<std::string> errors;
  const int sink = AddLogSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) errors.emplace_back(text);
  });
  LoadObjects(kProbe + ", " + CanvasObject(1) + ", " +
              UiObject(2, "Broken", 1, "", ButtonCalling("Jump")) + ", " +
              UiObject(3, "WrongKind", 1, R"("sizeDelta": [50, 50])",
                       ButtonCalling("Ping", R"(, "onPressComponent": "Canvas")")));
  Tap(540, 960);  // WrongKind, on top
  Tap(20, 20);    // Broken fills the canvas
  RemoveLogSink(sink);
  EXPECT_THAT(ProbeCalls(), IsEmpty());
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], ::testing::HasSubstr("'WrongKind' calls Canvas.Ping"));
  EXPECT_THAT(errors[1], ::testing::HasSubstr("'Broken' calls Jump"));
}

TEST_F(UiTest, APressOnATargetDestroyedSinceLoadingCallsNothing) {
  std::vector<std::string> errors;
  const int sink = AddLogSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) errors.emplace_back(text);
  });
  LoadObjects(kProbe + ", " + CanvasObject(1) + ", " +
              UiObject(2, "B", 1, "", ButtonCalling("Ping")));
  engine.Destroy(Object("Probe"));
  Frame();  // freed at the end of this frame
  Tap(540, 960);
  RemoveLogSink(sink);
  EXPECT_THAT(ProbeCalls(), IsEmpty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], ::testing::HasSubstr("no longer exists"));
}

}  // namespace
}  // namespace lapdash::testing
