// Scripted presses and the watch paths of the UI: a press at an object path or a window
// position reaches a button through Input exactly as a pointer does, and --watch reads flags,
// child paths, label text and image tint.
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/sim_run.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"
#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

// Counts the presses of the button bound to its Count operation.
class PressCounter : public Component {
 public:
  int count = 0;
  void Count() { ++count; }
};

// A counter and a canvas whose button "Go" fills the top half of the window (under a panel
// filling the window), with a label, and a hidden sibling.
constexpr const char* kScene = R"({"objects": [
  {"id": 1, "name": "Counter", "components": [{"type": "PressCounter"}]},
  {"id": 10, "name": "Canvas", "components": [{"type": "Canvas"}]},
  {"id": 11, "name": "Panel", "parent": 10, "components": [
    {"type": "UiRect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}]},
  {"id": 12, "name": "Go", "parent": 11, "components": [
    {"type": "UiRect", "fields": {"anchorMin": [0, 0.5], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
    {"type": "Image", "fields": {"color": [0.25, 0.5, 1, 1]}},
    {"type": "Button", "fields": {"onPressTarget": 1, "onPressOperation": "Count"}}]},
  {"id": 13, "name": "Label", "parent": 12, "components": [{"type": "Text", "fields": {"text": "Go"}}]},
  {"id": 14, "name": "Hidden", "parent": 10, "active": false},
  {"id": 15, "name": "Off", "parent": 10, "active": false, "components": [
    {"type": "UiRect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
    {"type": "Button", "fields": {"onPressTarget": 1, "onPressOperation": "Count"}}]}
]})";

class SimPressTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    SetLogFile(Path("log.txt"));
    RegisterKind<PressCounter>("PressCounter")
        .Field("count", &PressCounter::count)
        .Operation("Count", &PressCounter::Count);
    std::ofstream(Path("menu.json")) << kScene;
    options.scene = Path("menu.json");
    options.seconds = 2.0;
    options.prefsFile = Path("prefs/prefs.json");
    options.watches = {"Counter.PressCounter.count"};
  }
  void TearDown() override { SetLogFile(""); }

  // The watched values of each frame of the run.
  std::vector<nlohmann::json> Run() {
    std::ostringstream out, err;
    EXPECT_EQ(RunSim(options, out, err), 0) << err.str();
    std::vector<nlohmann::json> frames;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
      auto json = nlohmann::json::parse(line);
      if (!json.contains("summary")) frames.push_back(json["watch"]);
    }
    return frames;
  }

  SimOptions options;
};

TEST_F(SimPressTest, PressesAtAPathAndAtAPositionReachTheButtonOnlyWhenOnIt) {
  options.presses = {PressOption{0.5, "Canvas/Panel/Go"},
                     PressOption{1.0, "", 270.0f, 100.0f},   // inside Go
                     PressOption{1.5, "", 270.0f, 800.0f}};  // below it
  const auto frames = Run();
  ASSERT_EQ(frames.size(), 120u);
  // A press goes down in the frame reaching its time (game time 0.5 is frame 30) and the
  // button fires on the release in the next frame.
  EXPECT_EQ(frames[29]["Counter.PressCounter.count"], 0);
  EXPECT_EQ(frames[30]["Counter.PressCounter.count"], 1);
  EXPECT_EQ(frames[60]["Counter.PressCounter.count"], 2);
  EXPECT_EQ(frames.back()["Counter.PressCounter.count"], 2) << "a press beside the button";
}

TEST_F(SimPressTest, PressesFollowTheWindowSizeTheUiIsLaidOutFor) {
  // In a 200x400 window the point 270,100 is outside, and 100,100 inside Go.
  options.width = 200;
  options.height = 400;
  options.presses = {PressOption{0.5, "", 100.0f, 100.0f}, PressOption{1.0, "Canvas/Panel/Go"}};
  EXPECT_EQ(Run().back()["Counter.PressCounter.count"], 2);
  options.presses = {PressOption{0.5, "", 270.0f, 100.0f}};
  std::ostringstream out, err;
  EXPECT_EQ(RunSim(options, out, err), kExitBadInput);
  EXPECT_EQ(err.str(), "lapdash sim: --pointer-at 270,100 is outside the 200x400 window\n");
}

TEST_F(SimPressTest, PressOnAHiddenControlIsDroppedWithALogLine) {
  options.presses = {PressOption{0.5, "Canvas/Off"}};
  EXPECT_EQ(Run().back()["Counter.PressCounter.count"], 0);
  EXPECT_NE(ReadText(Path("log.txt"))
                .find("--press-at Canvas/Off: the object is gone or hidden; the press is dropped"),
            std::string::npos)
      << ReadText(Path("log.txt"));
}

TEST_F(SimPressTest, WatchReadsFlagsChildPathsLabelTextAndImageTint) {
  options.frames = 1;
  options.seconds.reset();
  options.watches = {"Canvas/Hidden.active",
                     "Canvas/Panel/Go.active",
                     "Canvas/Hidden.activeInHierarchy",
                     "Canvas/Panel/Go.Button.enabled",
                     "Canvas/Panel/Go/Label.Text.text",
                     "Canvas/Panel/Go.Image.color"};
  const auto frames = Run();
  ASSERT_EQ(frames.size(), 1u);
  const auto& watch = frames[0];
  EXPECT_EQ(watch["Canvas/Hidden.active"], false);
  EXPECT_EQ(watch["Canvas/Hidden.activeInHierarchy"], false);
  EXPECT_EQ(watch["Canvas/Panel/Go.active"], true);
  EXPECT_EQ(watch["Canvas/Panel/Go.Button.enabled"], true);
  EXPECT_EQ(watch["Canvas/Panel/Go/Label.Text.text"], "Go");
  EXPECT_EQ(watch["Canvas/Panel/Go.Image.color"], nlohmann::json::parse("[0.25,0.5,1.0,1.0]"));
}

}  // namespace
}  // namespace lapdash::testing
