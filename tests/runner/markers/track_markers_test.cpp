// The track markers and the heading setter: the side rule of walls, the tag tests, and SetWay
// on real scene files (exact runner tags, None turns to yaw 0, Left is set on every pass).
#include "runner/track_markers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/collider.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "runner/runner_register.h"
#include "runner/set_way.h"
#include "runner/track_vocabulary.h"

namespace lapdash {
namespace {

// The wall's settings, the wall's and the runner's x, the runner kind, and the answer.
struct SideRuleCase {
  const char* name;
  // The expected answers fix the order in which these are consulted: everyoneCanPass lets both
  // kinds of runner through, aiCanPass then helps only an AI, and justFromRight decides for
  // whoever is left.
  bool everyoneCanPass, aiCanPass, justFromRight;
  float wallX, runnerX;
  bool isAi;
  bool expected;
};

class SideRuleTest : public ::testing::TestWithParam<SideRuleCase> {};

TEST_P(SideRuleTest, PlayerCanChangeDirectionFollowsItsOrder) {
  const SideRuleCase& c = GetParam();
  Engine engine(EngineSettings{0.02});
  SceneObject& wall = engine.CreateObject("Wall");
  // The wall's y and z (3 and 7) differ from the runner's (-50 and 0), yet the expected answers
  // follow from x and the flags alone.
  wall.GetTransform().SetPosition({c.wallX, 3, 7});
  auto* rule = wall.AddComponent<JumpObjectProperty>();
  rule->everyoneCanPass = c.everyoneCanPass;
  rule->aiCanPass = c.aiCanPass;
  rule->justFromRight = c.justFromRight;
  EXPECT_EQ(rule->PlayerCanChangeDirection({c.runnerX, -50, 0}, c.isAi), c.expected);
}

// At equal x, 5 against 5, a from-right wall refuses and a from-left wall accepts, so "right"
// means strictly greater x and the two settings are exact opposites. In the last row aiCanPass is
// off, so an AI is judged by side like the player.
INSTANTIATE_TEST_SUITE_P(
    Walls, SideRuleTest,
    ::testing::Values(
        SideRuleCase{"EveryoneFromTheWrongSide", true, false, true, 5, 0, false, true},
        SideRuleCase{"EveryoneAsAi", true, false, false, 5, 9, true, true},
        SideRuleCase{"AiCanPassForAnAi", false, true, true, 5, 0, true, true},
        SideRuleCase{"AiCanPassForThePlayerRightSide", false, true, true, 5, 6, false, true},
        SideRuleCase{"AiCanPassForThePlayerWrongSide", false, true, true, 5, 4, false, false},
        SideRuleCase{"JustFromRightRunnerRight", false, false, true, 5, 6, false, true},
        SideRuleCase{"JustFromRightRunnerLeft", false, false, true, 5, 4, false, false},
        SideRuleCase{"JustFromRightRunnerAtTheWall", false, false, true, 5, 5, false, false},
        SideRuleCase{"FromLeftRunnerAtTheWall", false, false, false, 5, 5, false, true},
        SideRuleCase{"FromLeftRunnerRight", false, false, false, 5, 6, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackVocabularyTest, SomeTagsAreWholeTagsAndSomeArePiecesOfTheTag) {
  Engine engine(EngineSettings{0.02});
  SceneObject& piece = engine.CreateObject("Piece");
  piece.tag = "BigSuperForcePad";
  EXPECT_TRUE(TagContains(piece, kTagSuperForce));
  piece.tag = "IceSlidingWall";
  EXPECT_TRUE(TagContains(piece, kTagSliding));
  // This tag begins with the jump tag but TagIs compares the whole text, so it is refused. A
  // substring test here would treat walls as jump pieces.
  piece.tag = "JumpWall";
  EXPECT_FALSE(TagIs(piece, kTagJump));
  piece.tag = "Jump";
  EXPECT_TRUE(TagIs(piece, kTagJump));
  // Each mask has a single bit, 512 being 1 << 9 and 4096 being 1 << 12, so each selects exactly
  // one layer.
  EXPECT_EQ(kWallLayerMask, 512u);
  EXPECT_EQ(kSlideLayerMask, 4096u);
}

class SetWayTest : public ::testing::Test {
 protected:
  SetWayTest() : engine(EngineSettings{0.02}) {}

  void SetUp() override {
    // The loader finds "SetWay" and "BoxCollider" by their registered names, so this comes before
    // any Load. It runs again for each test in the process, so registering must tolerate repeats.
    RegisterEngineKinds();
    RegisterRunnerKinds();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes running side by side from sharing a file. Parameterized
    // test names contain a '/', which would otherwise be read as a folder that does not exist.
    std::string name = "lapdash_setway_" + std::to_string(getpid()) + "_" + test->name();
    for (char& ch : name) {
      if (ch == '/') ch = '_';
    }
    path_ = std::filesystem::temp_directory_path() / (name + ".json");
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // A SetWay volume with this heading and one runner object with this tag and yaw.
  void Load(const std::string& way, const std::string& tag, float yaw) {
    // The stream is a temporary that closes at the end of this statement, so the text is fully on
    // disk before the loader opens the file.
    std::ofstream(path_) << R"({"objects": [
      {"id": 1, "name": "Setter", "position": [0, 0, 0], "components": [
        {"type": "BoxCollider", "fields": {"size": [2, 2, 2], "isTrigger": true}},
        {"type": "SetWay", "fields": {"wayDirection": ")" +
                                way + R"("}}]},
      {"id": 2, "name": "Runner", "tag": ")" +
                                tag + R"(", "position": [10, 0, 0],
       "rotation": [5, )" + std::to_string(yaw) +
                                R"(, 0], "components": [
        {"type": "CharacterMover", "fields": {"height": 2, "radius": 0.5}}]}]})";
    auto error = LoadSceneFile(engine, path_.string());
    ASSERT_FALSE(error) << *error;
    // The loop does not stop at a match, so if a name occurs twice the later object is used.
    // Results go into members because the ASSERT macros need a void function.
    for (const auto& object : engine.Objects()) {
      if (object->name == "Setter") setWay = object->GetComponent<SetWay>();
      if (object->name == "Runner") runner = object.get();
    }
    ASSERT_NE(setWay, nullptr);
    ASSERT_NE(runner, nullptr);
  }
  // Walks the runner through the volume and out again.
  void Pass() {
    auto* mover = runner->GetComponent<CharacterMover>();
    // The volume spans x from -1 to 1. Six moves of 1 take the runner from -3 to 3, and the frame
    // after each move lets physics see the new position, so both entry and exit happen.
    runner->GetTransform().SetPosition({-3, 0, 0});
    for (int i = 0; i < 6; ++i) {
      mover->Move({1, 0, 0});
      engine.Frame();
    }
  }

  Engine engine;
  // Neither pointer owns its object; the engine does. Both are null until Load and are set anew by
  // each Load.
  SetWay* setWay = nullptr;
  SceneObject* runner = nullptr;

 private:
  std::filesystem::path path_;
};

// A heading, a runner tag and yaw, and the rotation after one pass.
struct SetWayCase {
  const char* name;
  const char* way;
  const char* tag;
  float startYaw;
  bool turns;
  float yaw;  // reads back in [0, 360)
};

class SetWayCaseTest : public SetWayTest, public ::testing::WithParamInterface<SetWayCase> {};

TEST_P(SetWayCaseTest, ARunnerPassingThroughGetsTheHeading) {
  const SetWayCase& c = GetParam();
  Load(c.way, c.tag, c.startYaw);
  Pass();
  const Vector3 euler = runner->GetTransform().EulerAngles();
  EXPECT_NEAR(euler.y, c.yaw, 1e-3f);
  // A turn also levels the runner (the scene gave it a pitch of 5).
  EXPECT_NEAR(euler.x, c.turns ? 0.0f : 5.0f, 1e-3f);
}

// Rows that turn start from a yaw other than the expected one. Rows that do not turn start at 270
// although "Right" would give 90, so a wrong turn shows. "PlayerClone" proves that the tag must
// match whole.
INSTANTIATE_TEST_SUITE_P(
    Runners, SetWayCaseTest,
    ::testing::Values(SetWayCase{"PlayerRight", "Right", "Player", 270, true, 90},
                      SetWayCase{"AiLeft", "Left", "AIEnemy", 90, true, 270},
                      SetWayCase{"NoneTurnsToYawZero", "None", "Player", 90, true, 0},
                      SetWayCase{"NotARunner", "Right", "Untagged", 270, false, 270},
                      SetWayCase{"TagOnlyHoldsPlayer", "Right", "PlayerClone", 270, false, 270}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetWayTest, LeftIsSetOnEveryPassAndRightOnlyWhenItDiffers) {
  Load("Left", "Player", 270);
  // This drops the scene's pitch of 5, so the runner already has the exact rotation that the
  // heading asks for.
  runner->GetTransform().SetEulerAngles({0, 270, 0});
  auto* collider = runner->GetComponent<CharacterMover>();
  std::uint32_t before = runner->GetTransform().ChangeCount();
  // The handler is called directly, without a frame, so nothing else can raise the change count
  // between the two readings.
  setWay->OnTriggerEnter(*collider);
  // -90 never equals the 270 that reads back.
  EXPECT_GT(runner->GetTransform().ChangeCount(), before);
  EXPECT_NEAR(runner->GetTransform().EulerAngles().y, 270.0f, 1e-3f);

  Load("Right", "Player", 90);
  runner->GetTransform().SetEulerAngles({0, 90, 0});
  // The second Load replaced runner and setWay, so the collider and the count must be read again
  // from the new object.
  collider = runner->GetComponent<CharacterMover>();
  before = runner->GetTransform().ChangeCount();
  setWay->OnTriggerEnter(*collider);
  // Right is a yaw of 90, which reads back as 90, so the comparison holds and the transform is not
  // written.
  EXPECT_EQ(runner->GetTransform().ChangeCount(), before);
}

}  // namespace
}  // namespace lapdash
