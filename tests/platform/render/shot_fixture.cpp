/*
 * Opens a window host on an engine, loads a scene into it, steps it and copies the last frame into
 * memory, where tests read single colours. The calls have an order: the host must have opened
 * before Run, and Run must have read a frame before Pixel, which looks only at the stored picture.
 */
#include "shot_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/render/render_register.h"
#include "platform/res/image_file.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"

#if __has_include("platform/ui/ui_register.h")
#include "platform/ui/ui_register.h"
#define LAPDASH_TEST_UI 1
#endif

namespace lapdash::testing {

ShotScene::ShotScene(int width, int height, bool gles)
    : engine_(EngineSettings{1.0 / 60.0}), width_(width), height_(height) {
  // Registered before any scene is loaded, so that scene files can use these kinds.
  RegisterEngineKinds();
  RegisterRenderKinds();
#ifdef LAPDASH_TEST_UI
  RegisterUiKinds();
#endif
  WindowSettings settings;
  settings.width = width;
  settings.height = height;
  settings.gles = gles;
  host_ = RenderHost::Open(engine_, settings, true, {}, error_);
}

ShotScene::~ShotScene() {
  // The host was opened on engine_, so it goes while the engine is still alive.
  host_.reset();
}

bool ShotScene::Load(const std::string& file) {
  auto problem = LoadSceneFile(engine_, file);
  // The message is evaluated only on failure, so an empty problem is not dereferenced.
  EXPECT_FALSE(problem.has_value()) << *problem;
  return !problem;
}

void ShotScene::Run(int frames) {
  for (int i = 0; i < frames; ++i)
    host_->Frame();
  // A failed read leaves Run here, and no picture is written to disk.
  ASSERT_TRUE(host_->ReadFrame(picture_));
  // LAPDASH_TEST_PICTURES=DIR keeps each test's last picture there, to look at by eye.
  if (const char* dir = std::getenv("LAPDASH_TEST_PICTURES"); dir && *dir) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string error;
    WritePngFile(std::string(dir) + "/" + test->name() + ".png", picture_, error);
  }
}

Color ShotScene::Pixel(float x, float y) const {
  const int px = std::clamp(static_cast<int>(std::floor(x)), 0, picture_.width - 1);
  const int py = std::clamp(static_cast<int>(std::floor(y)), 0, picture_.height - 1);
  // Rows follow one another at four bytes a pixel: in a picture 270 wide, pixel (2, 1) starts at
  // byte (270 + 2) x 4 = 1088.
  const std::uint8_t* p = &picture_.rgba[static_cast<std::size_t>((py * picture_.width + px) * 4)];
  return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

::testing::AssertionResult ColorNear(Color actual, Color expected, float tolerance) {
  // The worst channel decides, so errors do not average out.
  const float worst = std::max({std::fabs(actual.r - expected.r), std::fabs(actual.g - expected.g),
                                std::fabs(actual.b - expected.b)});
  if (worst <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << fmt::format("{:.3f} is not within {:.3f} of {:.3f}", actual, tolerance, expected);
}

}  // namespace lapdash::testing
