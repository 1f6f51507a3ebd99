// A button over the running player's runner: a pointer press the button takes runs the button
// and is no tap (the runner does not jump); a press elsewhere and Space still make it jump.
#include <ostream>
#include <string>

#include "platform/ui/ui_button.h"
#include "platform/ui/ui_register.h"
#include "runner/player/player_scene_fixture.h"

namespace lapdash::testing {
namespace {

// A pause button in the top-right corner of the default 1080x1920 screen: x 880-1080, y 0-200.
const std::string kPauseButton =
    R"({"id": 20, "name": "Canvas", "components": [{"type": "Canvas"}]},
  {"id": 21, "name": "Pause", "parent": 20, "components": [
    {"type": "UiRect", "fields": {"anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
                                  "sizeDelta": [200, 200]}},
    {"type": "Image"}, {"type": "Button"}]})";

struct PressCase {
  const char* name;
  bool space;
  float x, y;
  bool jumps;
  int pauses;  // presses of the button
};

void PrintTo(const PressCase& c, std::ostream* out) {
  *out << c.name;
}

class UiPressOverRunnerTest : public PlayerSceneTest,
                              public ::testing::WithParamInterface<PressCase> {};

TEST_P(UiPressOverRunnerTest, OnlyPressesOffTheButtonJump) {
  const PressCase& c = GetParam();
  RegisterUiKinds();
  TestTaps& input = *taps;
  LoadLevel(kPauseButton);
  int pauses = 0;
  FindComponent<UiButton>(engine, "Pause")->AddOnPress([&] {
    ++pauses;
    engine.GetTime().timeScale = 0;  // what a pause button does
  });
  Land();
  Step(2);
  ASSERT_TRUE(mover->isGrounded);
  const float runningSpeed = player->verticalVelocity;
  ASSERT_LT(runningSpeed, 25.0f);

  input.space = c.space;
  input.pointer = !c.space;
  input.x = c.x;
  input.y = c.y;
  Step();  // the press goes down: the runner reads its tap in this frame's updates
  if (c.jumps) {
    EXPECT_FLOAT_EQ(player->verticalVelocity, 25.0f);
  } else {
    EXPECT_FLOAT_EQ(player->verticalVelocity, runningSpeed);
  }
  Step();  // and up: a press down and up on the button presses it
  EXPECT_EQ(pauses, c.pauses);
  EXPECT_EQ(mover->isGrounded, !c.jumps);
}

INSTANTIATE_TEST_SUITE_P(Presses, UiPressOverRunnerTest,
                         ::testing::Values(PressCase{"OnThePauseButton", false, 980, 100, false, 1},
                                           PressCase{"OnTheButtonsEdge", false, 881, 199, false, 1},
                                           PressCase{"BesideTheButton", false, 870, 100, true, 0},
                                           PressCase{"InThePlayArea", false, 540, 1200, true, 0},
                                           PressCase{"SpaceWithThePointerOnTheButton", true, 980,
                                                     100, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lapdash::testing
