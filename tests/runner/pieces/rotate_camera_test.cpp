// The rotating piece and the level camera, on real scene files: the same turn per second at any
// frame rate, a stop at time scale 0, and a camera that settles level with the runner along x and
// trails a steady run by the same distance at any frame rate.
#include <cmath>
#include <string>

#include "runner/camer_controller.h"
#include "runner/pieces/runner_scene_fixture.h"
#include "runner/rotate.h"

namespace lapdash::testing {
namespace {

// One frame rate, frames per second.
class RotateTest : public RunnerSceneTest, public ::testing::WithParamInterface<int> {
 protected:
  RotateTest() : RunnerSceneTest(1.0 / GetParam()) {}
};

constexpr const char* kSpinnerScene = R"({"objects": [
  {"id": 1, "name": "Spinner", "position": [3, 1, 0], "rotation": [10, 30, 20],
   "components": [{"type": "Rotate"}, {"type": "BoxCollider", "fields": {"size": [4, 1, 1]}}]}
]})";

TEST_P(RotateTest, TurnsOneHundredDegreesPerSecondWithoutWrapping) {
  LoadScene(kSpinnerScene);
  auto* rotate = Get<Rotate>("Spinner");
  ASSERT_NE(rotate, nullptr);
  const int fps = GetParam();
  Step();  // Start takes the scene's rotation, then the first frame turns it
  const float firstFrame = static_cast<float>(engine.GetTime().time);
  EXPECT_NEAR(rotate->Angle().y, 30.0f + 100.0f * firstFrame, 1e-3f);
  // Four more seconds: 400 degrees more, past a whole turn.
  Step(4 * fps);
  const float seconds = static_cast<float>(engine.GetTime().time);
  EXPECT_NEAR(seconds, 4.0f + firstFrame, 1e-3f);
  EXPECT_NEAR(rotate->Angle().y, 30.0f + 100.0f * seconds, 0.01f);
  EXPECT_GT(rotate->Angle().y, 360.0f) << "the yaw grows without wrapping";
  // The object carries the angle, pitch and roll kept; Euler angles read back in [0, 360).
  const Vector3 euler = Object("Spinner").GetTransform().EulerAngles();
  EXPECT_NEAR(euler.x, 10.0f, 1e-3f);
  EXPECT_NEAR(euler.z, 20.0f, 1e-3f);
  EXPECT_NEAR(euler.y, std::fmod(rotate->Angle().y, 360.0f), 0.01f);
}

TEST_P(RotateTest, StopsAtTimeScaleZero) {
  LoadScene(kSpinnerScene);
  auto* rotate = Get<Rotate>("Spinner");
  ASSERT_NE(rotate, nullptr);
  Step(GetParam() / 2);
  const Vector3 before = rotate->Angle();
  const Vector3 eulerBefore = Object("Spinner").GetTransform().EulerAngles();
  engine.GetTime().timeScale = 0.0f;
  Step(GetParam());
  EXPECT_EQ(rotate->Angle(), before);
  EXPECT_TRUE(Vector3::ApproxEqual(Object("Spinner").GetTransform().EulerAngles(), eulerBefore));
  engine.GetTime().timeScale = 1.0f;
  Step();
  EXPECT_NEAR(rotate->Angle().y, before.y + 100.0f / GetParam(), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, RotateTest, ::testing::Values(30, 60, 144),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

class CameraTest : public RunnerSceneTest {
 protected:
  explicit CameraTest(double frameSeconds = 1.0 / 60.0) : RunnerSceneTest(frameSeconds) {}

  // A runner at the origin and a camera following it with an offset whose x is offsetX.
  void LoadFollow(float offsetX, bool withPlayer = true) {
    LoadScene(std::string(R"({"objects": [
      {"id": 1, "name": "Runner", "position": [0, 1, 0]},
      {"id": 2, "name": "Camera", "position": [-30, 9, -20], "components": [
        {"type": "CamerController", "fields": {"player": )") +
              (withPlayer ? "1" : "null") + R"(, "offSet": [)" + std::to_string(offsetX) +
              R"(, 4, -14]}}]}
    ]})");
    camera = Get<CamerController>("Camera");
    ASSERT_NE(camera, nullptr);
  }

  Transform& RunnerTransform() { return Object("Runner").GetTransform(); }
  Vector3 CameraPosition() { return Object("Camera").GetTransform().Position(); }

  CamerController* camera = nullptr;
};

// One x of the offset the scene gives the camera.
class CameraOffsetTest : public CameraTest, public ::testing::WithParamInterface<float> {};

TEST_P(CameraOffsetTest, SettlesLevelWithTheRunnerWhateverTheOffsetX) {
  LoadFollow(GetParam());
  Step();
  EXPECT_EQ(camera->offSet.x, 0.0f);
  // The runner runs along +x at 17 units per second for 2 s, then stops.
  for (int i = 0; i < 120; ++i) {
    RunnerTransform().Translate({17.0f / 60.0f, 0, 0});
    Step();
    if (i > 60) {
      // Following a steady run, the spring trails by about speed × smooth time.
      EXPECT_LT(std::fabs(CameraPosition().x - RunnerTransform().Position().x), 2.5f) << i;
    }
  }
  Step(60);
  const Vector3 runner = RunnerTransform().Position();
  const Vector3 cam = CameraPosition();
  EXPECT_NEAR(cam.x, runner.x, 0.01f);
  EXPECT_NEAR(cam.y, runner.y + 4.0f, 0.01f);
  EXPECT_NEAR(cam.z, runner.z - 14.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(OffsetX, CameraOffsetTest, ::testing::Values(0.0f, 6.0f, -9.5f));

// One frame rate, frames per second.
class CameraFrameRateTest : public CameraTest, public ::testing::WithParamInterface<int> {
 protected:
  CameraFrameRateTest() : CameraTest(1.0 / GetParam()) {}
};

TEST_P(CameraFrameRateTest, TrailsASteadyRunBySpeedTimesTheSmoothTime) {
  LoadFollow(0.0f);
  const int fps = GetParam();
  // 17 units per second along +x for 2 s: the spring (smooth time 0.1 s) settles to a steady
  // lag of speed × smooth time, 1.7 units, less the half frame the runner has just moved.
  const float frame = 1.0f / static_cast<float>(fps);
  for (int i = 0; i < 2 * fps; ++i) {
    RunnerTransform().Translate({17.0f * frame, 0, 0});
    Step();
  }
  EXPECT_NEAR(RunnerTransform().Position().x - CameraPosition().x, 17.0f * (0.1f - frame / 2),
              0.02f);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, CameraFrameRateTest, ::testing::Values(30, 60, 144),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

TEST_F(CameraTest, StaysWithoutARunnerAndFreezesAtTimeScaleZero) {
  LoadFollow(3.0f, false);
  Step(30);
  EXPECT_EQ(CameraPosition(), Vector3(-30, 9, -20));
  EXPECT_EQ(camera->SmoothingVelocity(), Vector3());

  camera->player = &RunnerTransform();
  Step(5);
  const Vector3 moving = CameraPosition();
  EXPECT_NE(moving, Vector3(-30, 9, -20));
  engine.GetTime().timeScale = 0.0f;
  Step(10);
  EXPECT_EQ(CameraPosition(), moving);
}

TEST_F(CameraTest, RunnerFreedLeavesTheCameraWhereItIs) {
  LoadFollow(0.0f);
  Step(30);
  engine.Destroy(Object("Runner"));
  Step();
  EXPECT_EQ(camera->player, nullptr);
  const Vector3 still = CameraPosition();
  Step(10);
  EXPECT_EQ(CameraPosition(), still);
}

}  // namespace
}  // namespace lapdash::testing
