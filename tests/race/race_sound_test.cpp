// Where the race plays its sounds: the countdown's numbers and "GO!", an elimination, a win and
// a loss, and the race's music.
#include <gtest/gtest.h>

#include "race/canvas_script.h"
#include "race_fixture.h"
#include "support/recording_sounds.h"

namespace lapdash::testing {
namespace {

// One real second of headless frames of 0.02 s, and one more.
constexpr int kSecond = 51;

class RaceSound : public RaceTest {
 protected:
  RecordingSounds sounds{engine};
};

TEST_F(RaceSound, TheCountdownSoundsEachNumberAndGoOverTheRaceMusic) {
  WriteNames("X");
  RaceSetup setup;
  setup.aiControllers = true;
  setup.gameManager = true;
  Build(setup);
  EXPECT_EQ(sounds.music, std::vector<std::string>{"music_race"});
  EXPECT_EQ(sounds.played, std::vector<std::string>{"count_3"});
  StepFrames(engine, 3 * kSecond);
  EXPECT_EQ(sounds.played, (std::vector<std::string>{"count_3", "count_2", "count_1", "go"}));
  StepFrames(engine, 2 * kSecond);
  EXPECT_EQ(sounds.played.size(), 4u) << "nothing more once the race runs";

  // A countdown continued after a pause sounds from the number on screen.
  GameManager* game = FindComponent<GameManager>(engine, "GameManager");
  sounds.played.clear();
  game->countDownCurrentIndex = 2;
  game->StartRoutine(game->CountDownContinue());
  StepFrames(engine, 3 * kSecond);
  EXPECT_EQ(sounds.played, (std::vector<std::string>{"count_2", "count_1", "go"}));
}

// The pause control holds the race's music where it is and resume goes on with it.
TEST_F(RaceSound, ThePauseControlPausesTheMusicAndResumeGoesOn) {
  WriteNames("X");
  RaceSetup setup;
  setup.aiControllers = true;
  setup.gameManager = true;
  Build(setup);
  StepFrames(engine, 4 * kSecond);
  auto* canvas = FindComponent<CanvasScript>(engine, "Canvas");
  ASSERT_NE(canvas, nullptr);
  canvas->PauseGame();
  canvas->ResumeGame();
  EXPECT_EQ(sounds.music, (std::vector<std::string>{"music_race", "pause", "go on"}));
}

TEST_F(RaceSound, AnEliminationAndTheRaceEndSoundOnce) {
  Build({});
  for (const char* name : {"Bo", "Cy", "Di", "Ada"})
    Cross(name, 0);
  Cross("Bo", 1);
  Cross("Cy", 1);
  EXPECT_TRUE(sounds.played.empty());
  Cross("Di", 1);  // the player, in place 3, is out: the race ends lost
  EXPECT_EQ(sounds.played, (std::vector<std::string>{"eliminated", "lose"}));
}

TEST_F(RaceSound, AWinAndALossHaveTheirOwnSound) {
  for (const bool won : {true, false}) {
    SCOPED_TRACE(won ? "won" : "lost");
    Build({});
    sounds.played.clear();
    ranks->rankText.front()->SetText(won ? "Ada" : "Bo");
    menu->GameOver();
    EXPECT_EQ(sounds.played, std::vector<std::string>{won ? "win" : "lose"});
  }
}

}  // namespace
}  // namespace lapdash::testing
