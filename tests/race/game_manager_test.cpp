/*
 * Checks how a race is set up and started: names parsed from a text list and handed to AI runners,
 * AI speeds, the league and level text, the countdown and its pauses, and the background and
 * collider changes. The fixture writes a names file, builds a scene from it and keeps pointers to
 * the game manager and the start label. Tests then step whole frames and compare the label, the
 * countdown index and the time scale, which have to change together. A fixture test must call
 * BuildWith before it touches either pointer, since both start as null.
 */
#include "race/game_manager.h"

#include <gtest/gtest.h>

#include "ai/ai_controller.h"
#include "race/canvas_script.h"
#include "race_fixture.h"

namespace lapdash::testing {
namespace {

TEST(NamesFile, QuotesGoSpacesAndEmptyNamesStay) {
  // Text splits at commas and loses its quotes, but nothing is trimmed: the space or newline after
  // a comma becomes part of the next name. Empty text gives one empty name, not an empty list.
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {R"("A", "B")", {"A", " B"}},
      {"A,B", {"A", "B"}},
      {"A,,B", {"A", "", "B"}},
      {"\"Ann Lee\",\n\"Bo\"", {"Ann Lee", "\nBo"}},
      {"", {""}},
  };
  for (const auto& [text, names] : rows)
    EXPECT_EQ(ParseNames(text), names) << text;
}

TEST(NamesFile, TheShippedListIsCleanAndLongEnough) {
  Resources::SetRoot(std::string(LAPDASH_SOURCE_DIR) + "/assets");
  const std::optional<std::string> text = Resources::LoadText("yenibots");
  ASSERT_TRUE(text.has_value());
  const std::vector<std::string> names = ParseNames(*text);
  EXPECT_GE(names.size(), 40u);
  for (const std::string& name : names) {
    // front() and back() are undefined on an empty string, so an empty name is reported and
    // skipped.
    if (name.empty()) {
      ADD_FAILURE() << "an empty name";
      continue;
    }
    EXPECT_NE(name.front(), ' ') << name;
    EXPECT_NE(name.back(), '\n') << name;
    EXPECT_NE(name, "Player");
  }
}

class Race : public RaceTest {
 protected:
  // A race with a GameManager, AI runners carrying AIController and the given names file.
  void BuildWith(std::vector<std::string> runners, const std::string& names, int scene = 1) {
    // The names file has to exist before Build, because runners already carry their drawn names
    // when it returns.
    WriteNames(names);
    RaceSetup setup;
    setup.runners = std::move(runners);
    setup.aiControllers = true;
    setup.gameManager = true;
    setup.sceneIndex = scene;
    Build(setup);
    game = FindComponent<GameManager>(engine, "GameManager");
    label = FindComponent<UiText>(engine, "StartText");
  }
  // Looks up by the object's editor name, not the drawn tempName. The result is not checked for
  // null, so the name must belong to an AI runner.
  float SpeedOf(const std::string& name) {
    return FindComponent<AIController>(engine, name)->speed;
  }

  GameManager* game = nullptr;
  UiText* label = nullptr;
};

TEST_F(Race, AiSpeedsByNameExceptInSceneNine) {
  BuildWith({"Ada", "Ghost", "Spirit", "Bo"}, R"("X")");
  EXPECT_FLOAT_EQ(SpeedOf("Ghost"), 16.8f);
  EXPECT_FLOAT_EQ(SpeedOf("Spirit"), 17.0f);
  EXPECT_FLOAT_EQ(SpeedOf("Bo"), 16.5f);
  BuildWith({"Ada", "Ghost", "Spirit", "Bo"}, R"("X")", 9);
  // Scene 9 leaves the component's own default, read from a fresh AIController so that the test
  // follows a changed default.
  EXPECT_FLOAT_EQ(SpeedOf("Ghost"), AIController().speed);
  EXPECT_FLOAT_EQ(SpeedOf("Bo"), AIController().speed);
}

TEST_F(Race, EveryNameUsedOnceAndARunOutKeepsEditorNames) {
  BuildWith({"Ada", "Bo", "Cy", "Di"}, R"("Xa", "Xb", "Xc")");
  std::vector<std::string> given;
  for (const char* name : {"Bo", "Cy", "Di"})
    given.push_back(Runner(name).tempName);
  // Which runner gets which name is not fixed, so the names are compared sorted. Those after the
  // first keep their leading space, which sorts before 'X'.
  std::sort(given.begin(), given.end());
  EXPECT_EQ(given, (std::vector<std::string>{" Xb", " Xc", "Xa"}));
  EXPECT_EQ(Runner("Ada").tempName, "Ada");

  // One name for three AI runners: one takes it and the other two keep their editor names.
  BuildWith({"Ada", "Bo", "Cy", "Di"}, R"("Xa")");
  int kept = 0;
  for (const char* name : {"Bo", "Cy", "Di"})
    kept += Runner(name).tempName == name;
  EXPECT_EQ(kept, 2);
}

// An AI runner named like the player would count as the player: the nickname is never drawn,
// and a list with nothing else leaves the editor name.
TEST_F(Race, TheNicknameIsNeverAnAiName) {
  for (int draw = 0; draw < 5; ++draw) {
    BuildWith({"Ada", "Bo", "Cy"}, "Ada,Ada,Zed");
    const std::string bo = Runner("Bo").tempName, cy = Runner("Cy").tempName;
    EXPECT_NE(bo, "Ada");
    EXPECT_NE(cy, "Ada");
    // Only "Zed" may be drawn, so exactly one of the two runners has it; != between the two
    // comparisons acts as an exclusive or.
    EXPECT_TRUE((bo == "Zed") != (cy == "Zed")) << bo << " " << cy;
  }
}

TEST_F(Race, LeagueAndLevelOfTheActiveScene) {
  // Level 10 is the last of league 1 and 11 opens league 2; the level number runs on and does not
  // restart at 1.
  const std::pair<int, const char*> rows[] = {
      {1, "League 1, Level 1"}, {10, "League 1, Level 10"}, {11, "League 2, Level 11"}};
  for (const auto& [scene, text] : rows) {
    BuildWith({"Ada", "Bo"}, "X", scene);
    EXPECT_EQ(game->GetLeagueAndLevel(), text);
  }
}

// One real second is 50 headless frames of 0.02 s; one more frame lets a wait that began in the
// middle of a frame end whatever the rounding of the clock.
constexpr int kSecond = 51;

TEST_F(Race, CountdownRunsInRealTimeWithGameTimeFrozen) {
  BuildWith({"Ada", "Bo"}, "X");
  const double start = engine.GetTime().time;
  const char* shown[] = {"3", "2", "1"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(label->text, shown[i]);
    EXPECT_EQ(game->countDownCurrentIndex, 3 - i);
    EXPECT_EQ(engine.GetTime().timeScale, 0.0f);
    StepFrames(engine, kSecond);
  }
  // Exact equality holds because a time scale of 0 adds nothing to game time, however many frames
  // run.
  EXPECT_EQ(engine.GetTime().time, start);
  EXPECT_EQ(label->text, "League 1, Level 1 GO!");
  EXPECT_EQ(label->fontSize, 75.0f);
  EXPECT_EQ(engine.GetTime().timeScale, 1.0f);
  EXPECT_EQ(game->countDownCurrentIndex, -1);
  StepFrames(engine, kSecond);
  EXPECT_EQ(label->text, "");
  EXPECT_GT(engine.GetTime().time, start);
}

// Interrupted at each number, the continued countdown shows it again for a full second, counts
// down to "GO!" and only then lets time run.
TEST_F(Race, ContinuedCountdownResumesFromTheNumberOnScreen) {
  for (int at = 3; at >= 1; --at) {
    SCOPED_TRACE(at);
    BuildWith({"Ada", "Bo"}, "X");
    // For `at` = 1 this is 2 * 51 + 10 = 112 frames: past "3" and "2" and ten frames into "1".
    StepFrames(engine, (3 - at) * kSecond + 10);  // inside the second of `at`
    ASSERT_EQ(game->countDownCurrentIndex, at);
    game->StopAllRoutines();
    // Long enough for a countdown that was still running to reach "GO!", so an unchanged label
    // proves it stopped.
    StepFrames(engine, 3 * kSecond);  // the pause: nothing moves on
    EXPECT_EQ(label->text, std::to_string(at));
    game->StartRoutine(game->CountDownContinue());
    for (int i = at; i >= 1; --i) {
      EXPECT_EQ(label->text, std::to_string(i));
      EXPECT_EQ(engine.GetTime().timeScale, 0.0f);
      StepFrames(engine, kSecond);
    }
    EXPECT_EQ(label->text, "GO!");
    EXPECT_EQ(engine.GetTime().timeScale, 1.0f);
    EXPECT_EQ(game->countDownCurrentIndex, -1);
    StepFrames(engine, kSecond);
    EXPECT_EQ(label->text, "");
  }
}

// The pause control during the countdown: nothing moves while paused, resume continues from
// the number on screen; a pause during the league-and-level second only stops time.
TEST_F(Race, PauseControlDuringTheCountdown) {
  BuildWith({"Ada", "Bo"}, "X");
  auto* canvas = FindComponent<CanvasScript>(engine, "Canvas");
  StepFrames(engine, kSecond + 10);
  ASSERT_EQ(label->text, "2");
  canvas->PauseGame();
  StepFrames(engine, 3 * kSecond);
  EXPECT_EQ(label->text, "2");
  canvas->ResumeGame();
  // The resumed "2" gets a full second again, not the rest of its old one: 51 frames for it, then
  // 10 into "1".
  StepFrames(engine, kSecond + 10);
  EXPECT_EQ(label->text, "1");
  canvas->PauseGame();  // again, inside the continued countdown
  StepFrames(engine, 2 * kSecond);
  canvas->ResumeGame();
  // Resuming inside the countdown must leave time frozen; the countdown itself releases it at
  // "GO!".
  EXPECT_EQ(engine.GetTime().timeScale, 0.0f);
  StepFrames(engine, kSecond);
  EXPECT_EQ(label->text, "GO!");
  EXPECT_EQ(engine.GetTime().timeScale, 1.0f);

  BuildWith({"Ada", "Bo"}, "X");
  canvas = FindComponent<CanvasScript>(engine, "Canvas");
  // 163 frames end inside the "GO!" second. The index is -1 by then, so there is no number to
  // continue from and resuming restores the time scale at once.
  StepFrames(engine, 3 * kSecond + 10);
  ASSERT_EQ(game->countDownCurrentIndex, -1);
  canvas->PauseGame();
  EXPECT_EQ(engine.GetTime().timeScale, 0.0f);
  canvas->ResumeGame();
  EXPECT_EQ(engine.GetTime().timeScale, 1.0f);
  StepFrames(engine, kSecond);
  EXPECT_EQ(label->text, "");
}

TEST_F(Race, ContinuedCountdownAfterTheStartChangesNothing) {
  BuildWith({"Ada", "Bo"}, "X");
  // Three numbers and the "GO!" text take four seconds; the fifth makes sure the countdown is
  // over.
  StepFrames(engine, 5 * kSecond);
  // A marker the countdown would never write, so any write to the label shows.
  label->text = "kept";
  game->StartRoutine(game->CountDownContinue());
  StepFrames(engine, 2);
  EXPECT_EQ(label->text, "kept");
  EXPECT_EQ(engine.GetTime().timeScale, 1.0f);
}

TEST_F(Race, BackgroundReplacedAndClimbingBarsNarrowed) {
  BuildWith({"Ada", "Bo"}, "X");
  EXPECT_FALSE(FindObject(engine, "BG").ActiveSelf());
  ASSERT_NE(engine.FindObject("NewBg"), nullptr);
  auto* renderer = engine.FindObject("NewBg")->GetComponent<SpriteRenderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->drawMode, SpriteDrawMode::Tiled);
  EXPECT_FLOAT_EQ(engine.FindObject("NewBg")->GetTransform().Position().y, 63.45f);
  SceneObject& bar = engine.CreateObject("Bar");
  bar.tag = "TirmanmaCubugu";
  auto* box = bar.AddComponent<BoxCollider>();
  box->size = Vector3(2, 3, 4);
  // The bar was added after the build, so the pass over the colliders is run by hand. Width goes
  // from 2 to 1.5 while depth stays 4.
  game->TestColliders();
  EXPECT_FLOAT_EQ(box->size->x, 1.5f);
  EXPECT_FLOAT_EQ(box->size->z, 4.0f);
}

}  // namespace
}  // namespace lapdash::testing
