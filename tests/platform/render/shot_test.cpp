// What a person sees: scenes rendered in a real window (Xvfb and Mesa's software rasterizer
// when there is no display), checked pixel by pixel with tolerances.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "platform/res/image_file.h"
#include "platform/res/resources.h"
#include "shot_fixture.h"
#include "xvfb_display.h"

namespace lapdash::testing {
namespace {

constexpr int kWidth = 270;
constexpr int kHeight = 480;
constexpr float kTolerance = 6.0f / 255.0f;

class ShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = std::make_unique<ShotScene>(kWidth, kHeight);
    ASSERT_TRUE(scene_->Ready()) << scene_->Error();
  }
  void TearDown() override { scene_.reset(); }

  // Where a world point lands on the picture.
  ScreenPoint Project(Vector3 world) {
    Camera* camera = RenderSystem::Of(scene_->GetEngine()).ActiveCamera();
    EXPECT_NE(camera, nullptr);
    auto point = WorldToScreenPoint(*camera, world, kWidth, kHeight);
    EXPECT_TRUE(point.has_value());
    return point.value_or(ScreenPoint{});
  }
  // The colour the renderer gives a surface of base colour with this normal at world point.
  Color Lit(Color base, Vector3 normal, Vector3 world) {
    RenderSystem& system = RenderSystem::Of(scene_->GetEngine());
    const Vector3 eye = system.ActiveCamera()->GetTransform().Position();
    return LitColor(system.ActiveLighting(), base, normal, (world - eye).Magnitude());
  }
  Color PixelAt(Vector3 world) {
    const ScreenPoint p = Project(world);
    return scene_->Pixel(p.x, p.y);
  }
  MeshRenderer& MeshOf(const char* name) {
    // Inactive objects are not found by name: look through every object.
    for (const auto& object : scene_->GetEngine().Objects()) {
      if (object->name == name) return *object->GetComponent<MeshRenderer>();
    }
    ADD_FAILURE() << "no object " << name;
    std::abort();
  }

  std::unique_ptr<ShotScene> scene_;
};

TEST_F(ShotTest, BoxesAreDrawnWhereTheyStandInTheirLitColourOverTheBackground) {
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/boxes.json"));
  scene_->Run(2);
  // The red box's face towards the camera (normal -z), at its centre.
  const Vector3 redFace{-2.5f, 1.0f, -0.5f};
  EXPECT_TRUE(
      ColorNear(PixelAt(redFace), Lit({0.9f, 0.1f, 0.1f}, {0, 0, -1}, redFace), kTolerance));
  // Its top (normal +y), seen from above.
  const Vector3 redTop{-2.5f, 1.5f, 0.0f};
  EXPECT_TRUE(ColorNear(PixelAt(redTop), Lit({0.9f, 0.1f, 0.1f}, {0, 1, 0}, redTop), kTolerance));
  // The yellow ball in front of the ramp: its facets shade it, so only its hue is checked.
  const Vector3 ballFront{0.0f, 1.0f, 2.5f};
  const Color ball = PixelAt(ballFront);
  EXPECT_TRUE(ball.r > 0.5f && ball.g > 0.45f && ball.b < 0.2f) << fmt::format("{:.3f}", ball);
  // The floor in front of the boxes, and the sky above the horizon.
  const Vector3 floor{0.0f, 0.0f, -4.0f};
  EXPECT_TRUE(ColorNear(PixelAt(floor), Lit({0.5f, 0.5f, 0.5f}, {0, 1, 0}, floor), kTolerance));
  EXPECT_TRUE(ColorNear(scene_->Pixel(kWidth / 2.0f, 10), {0.2f, 0.3f, 0.5f}, kTolerance));
  // Left of the screen centre is the engine's -x: the red box (x = -2.5) is left of the ball.
  EXPECT_LT(Project(redFace).x, Project(ballFront).x);
}

TEST_F(ShotTest, AGles3ContextDrawsTheSamePicture) {
  // What a phone has: the same shader bodies under the GLES header, for plain pieces and for
  // every material's pattern.
  for (const char* fixture : {"/boxes.json", "/materials.json"}) {
    scene_.reset();  // one window at a time
    scene_ = std::make_unique<ShotScene>(kWidth, kHeight);
    ASSERT_TRUE(scene_->Ready()) << scene_->Error();
    ASSERT_TRUE(scene_->Load(kRenderFixtures + fixture));
    scene_->Run(2);
    const Image desktop = scene_->Picture();
    scene_.reset();  // one GL library at a time: the GLES context may need another one loaded
    scene_ = std::make_unique<ShotScene>(kWidth, kHeight, /*gles=*/true);
    ASSERT_TRUE(scene_->Ready()) << scene_->Error();
    ASSERT_TRUE(scene_->Host().GetWindow().IsGles());
    ASSERT_FALSE(epoxy_is_desktop_gl()) << "the context is GLES";
    EXPECT_GE(epoxy_gl_version(), 30);
    ASSERT_TRUE(scene_->Load(kRenderFixtures + fixture));
    scene_->Run(2);
    ASSERT_EQ(scene_->Picture().rgba.size(), desktop.rgba.size());
    int differing = 0;
    for (std::size_t i = 0; i < desktop.rgba.size(); ++i)
      differing += std::abs(desktop.rgba[i] - scene_->Picture().rgba[i]) > 3 ? 1 : 0;
    // mediump floats may move a few edge pixels; the picture is the same.
    EXPECT_LT(differing, static_cast<int>(desktop.rgba.size() / 200)) << fixture;
    scene_.reset();
  }
}

TEST_F(ShotTest, HiddenObjectsAndSwitchedOffRenderersAreNotDrawn) {
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/boxes.json"));
  const Vector3 hiddenFace{0.0f, 1.0f, -0.5f};  // the floor is behind it
  const Vector3 offFace{2.5f, 1.0f, -0.5f};
  scene_->Run(2);
  const Color floorBehindHidden = PixelAt(hiddenFace);
  const Color floorBehindOff = PixelAt(offFace);
  EXPECT_GT(floorBehindHidden.r, 0.3f) << "not the hidden green box";
  EXPECT_GT(floorBehindOff.r, 0.3f) << "not the switched-off blue box";
  EXPECT_TRUE(ColorNear(floorBehindHidden, floorBehindOff, 0.05f));

  // Shown and switched on, the same pixels turn to the boxes' colours.
  MeshOf("Hidden").GetObject().SetActive(true);
  MeshOf("Off").SetEnabled(true);
  scene_->Run(1);
  EXPECT_TRUE(
      ColorNear(PixelAt(hiddenFace), Lit({0.1f, 0.9f, 0.1f}, {0, 0, -1}, hiddenFace), kTolerance));
  EXPECT_TRUE(
      ColorNear(PixelAt(offFace), Lit({0.1f, 0.1f, 0.9f}, {0, 0, -1}, offFace), kTolerance));

  // Hidden again (and off again) after they were drawn: they leave the picture too.
  MeshOf("Hidden").GetObject().SetActive(false);
  MeshOf("Off").SetEnabled(false);
  scene_->Run(1);
  EXPECT_TRUE(ColorNear(PixelAt(hiddenFace), floorBehindHidden, kTolerance));
  EXPECT_TRUE(ColorNear(PixelAt(offFace), floorBehindOff, kTolerance));
}

TEST_F(ShotTest, SeeThroughPiecesBlendOverWhatIsBehindThem) {
  // The light shines straight at the faces the camera sees: red at 60 % opacity over blue.
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/translucent.json"));
  scene_->Run(2);
  EXPECT_TRUE(ColorNear(PixelAt({0, 0, -1}), {0.6f, 0.0f, 0.4f}, kTolerance))
      << "one front face over the backdrop, not the far side doubled";
  EXPECT_TRUE(ColorNear(PixelAt({0, 2, 4.5f}), {0, 0, 1}, kTolerance)) << "the backdrop alone";
}

TEST_F(ShotTest, MirroredPiecesShowTheirNearFaces) {
  // Negative scales turn a mesh inside out; its near face must still be the one drawn (not
  // culled away to show the far side or the backdrop through it).
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/translucent.json"));
  scene_->Run(2);
  EXPECT_TRUE(ColorNear(PixelAt({-1.5f, -3, -0.5f}), {0, 1, 0}, kTolerance));
  const Color sideways = PixelAt({1.5f, -3, -0.6f});
  EXPECT_GT(sideways.r, 0.5f);
  EXPECT_GT(sideways.g, 0.5f);
  EXPECT_LT(sideways.b, 0.1f) << "not the blue backdrop";
}

TEST_F(ShotTest, MaterialsPatternTheirFacesAroundTheirColourAndWaterMoves) {
  // Boxes of one colour facing the camera, the light shining straight at them; each samples a
  // grid over the middle of its near face.
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/materials.json"));
  scene_->Run(2);
  auto samples = [&](const char* name) {
    const Vector3 centre = MeshOf(name).GetTransform().Position();
    std::vector<Color> out;
    for (int i = 0; i < 7; ++i) {
      for (int j = 0; j < 7; ++j) {
        out.push_back(PixelAt(centre + Vector3{(i - 3) * 0.18f, (j - 3) * 0.18f, -0.8f}));
      }
    }
    return out;
  };
  auto brightness = [](Color c) { return (c.r + c.g + c.b) / 3.0f; };
  const Color base{0.7f, 0.5f, 0.3f};
  const Color plain = Lit(base, {0, 0, -1}, {-1.95f, 3, -0.8f});
  struct Case {
    const char* name;
    float minSpread;  // brightest minus darkest sample
    bool nearBase;    // the samples' mean stays near the plain lit colour
  };
  const Case cases[] = {{"Plain", 0, true},      {"Water", 0.04f, false},  {"Stripes", 0.15f, true},
                        {"Rope", 0.1f, true},    {"Checker", 0.08f, true}, {"Brick", 0.06f, true},
                        {"Panel", 0.04f, true},  {"Wood", 0.05f, true},    {"Metal", 0.05f, false},
                        {"Grass", 0.02f, false}, {"Stone", 0.06f, true}};
  std::map<std::string, std::vector<Color>> first;
  for (const Case& c : cases) {
    const std::vector<Color> s = samples(c.name);
    first[c.name] = s;
    float low = 1, high = 0, mean = 0;
    for (const Color& p : s) {
      low = std::min(low, brightness(p));
      high = std::max(high, brightness(p));
      mean += brightness(p) / static_cast<float>(s.size());
    }
    if (c.minSpread == 0) {
      for (const Color& p : s)
        EXPECT_TRUE(ColorNear(p, plain, kTolerance)) << c.name << ": the flat lit colour";
    } else {
      EXPECT_GT(high - low, c.minSpread) << c.name << ": a pattern shows";
    }
    if (c.nearBase) {
      EXPECT_NEAR(mean, brightness(plain), 0.12f) << c.name;
    }
  }
  // Half a second later the water's ripples have moved; the still patterns have not.
  scene_->Run(30);
  int waterChanged = 0;
  const std::vector<Color> water = samples("Water");
  for (std::size_t i = 0; i < water.size(); ++i)
    waterChanged += ColorNear(water[i], first["Water"][i], kTolerance) ? 0 : 1;
  EXPECT_GT(waterChanged, 10);
  const std::vector<Color> brick = samples("Brick");
  for (std::size_t i = 0; i < brick.size(); ++i)
    EXPECT_TRUE(ColorNear(brick[i], first["Brick"][i], kTolerance));
}

TEST_F(ShotTest, AMoverCastsABlobShadowOnTheGroundBelowIt) {
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/mover.json"));
  scene_->Run(2);
  const Vector3 below{-1.5f, 0.0f, 0.0f};
  const Vector3 aside{-4.0f, 0.0f, 0.0f};
  const Color shadowed = PixelAt(below);
  const Color open = PixelAt(aside);
  EXPECT_LT(shadowed.r, open.r - 0.1f) << fmt::format("{:.3f} vs {:.3f}", shadowed, open);

  // A switched-off mover casts none.
  scene_->GetEngine().FindObject("Runner")->GetComponent<Component>()->SetEnabled(false);
  scene_->Run(1);
  EXPECT_TRUE(ColorNear(PixelAt(below), open, kTolerance));
}

TEST_F(ShotTest, DustIsDrawnWhileItsObjectIsShownAndFadesOutAfterItIsHidden) {
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/mover.json"));
  const Vector3 dust{1.5f, 0.3f, 0.0f};
  scene_->Run(30);
  const Color puffs = PixelAt(dust);
  EXPECT_GT(puffs.r - puffs.b, 0.2f)
      << "orange dust over the grey floor: " << fmt::format("{:.3f}", puffs);
  scene_->GetEngine().FindObject("Dust")->SetActive(false);
  scene_->Run(40);  // longer than a particle lives
  const Color floor = PixelAt({1.5f, 0.0f, 0.0f});
  EXPECT_TRUE(ColorNear(floor, PixelAt({-4.0f, 0.0f, 0.0f}), kTolerance));
}

TEST_F(ShotTest, TiledSpriteRepeatsToFillItsDrawnSize) {
  // A 16 x 16 sprite in four coloured quarters; at 16 pixels per unit one tile is 1 x 1 unit,
  // so the 4 x 2 drawn size holds 4 x 2 tiles.
  const std::filesystem::path assets =
      std::filesystem::temp_directory_path() / ("lapdash_tiles_" + std::to_string(getpid()));
  std::filesystem::create_directories(assets / "Resources" / "Tiles");
  Image quarters;
  quarters.width = quarters.height = 16;
  quarters.rgba.resize(16 * 16 * 4);
  const Color kQuarter[2][2] = {{{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 1, 1}}};  // [row][col]
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Color c = kQuarter[y / 8][x / 8];
      std::uint8_t* p = &quarters.rgba[static_cast<std::size_t>((y * 16 + x) * 4)];
      p[0] = static_cast<std::uint8_t>(c.r * 255);
      p[1] = static_cast<std::uint8_t>(c.g * 255);
      p[2] = static_cast<std::uint8_t>(c.b * 255);
      p[3] = 255;
    }
  }
  std::string error;
  ASSERT_TRUE(WritePngFile((assets / "Resources/Tiles/quarters.png").string(), quarters, error))
      << error;
  const std::string oldRoot = Resources::Root();
  Resources::SetRoot(assets.string());
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/tiled_sprite.json"));
  scene_->Run(1);
  Resources::SetRoot(oldRoot);
  std::filesystem::remove_all(assets);

  // The sprite spans x -2..2 and y -1..1; tile (i, j) has its top-left corner at
  // (-2 + i, 1 - j), and each quarter's centre is a quarter unit in from its corner.
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 4; ++i) {
      for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
          const Vector3 at{-2.0f + i + 0.25f + 0.5f * col, 1.0f - j - 0.25f - 0.5f * row, 0};
          EXPECT_TRUE(ColorNear(PixelAt(at), kQuarter[row][col], 0.1f))
              << "tile " << i << "," << j << " quarter " << row << "," << col;
        }
      }
    }
  }
  // Beyond the drawn size: the black background.
  EXPECT_TRUE(ColorNear(PixelAt({2.3f, 0.0f, 0.0f}), {0, 0, 0}, kTolerance));
  EXPECT_TRUE(ColorNear(PixelAt({0.0f, 1.3f, 0.0f}), {0, 0, 0}, kTolerance));
}

// Pushes one SDL event and runs a frame; the frame's input is then the engine's.
class SdlInputTest : public ShotTest {
 protected:
  const Input& Push(SDL_Event event) {
    EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    scene_->Run(1);
    return scene_->GetEngine().GetInput();
  }
  static SDL_Event Key(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
  }
  static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  static SDL_Event Mouse(Uint32 type, Uint32 which, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
};

TEST_F(SdlInputTest, SpaceIsATapInTheFrameItGoesDownAndHeldAfter) {
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/boxes.json"));
  EXPECT_TRUE(Push(Key(SDL_KEYDOWN, SDLK_SPACE)).Tap());
  scene_->Run(1);
  EXPECT_FALSE(scene_->GetEngine().GetInput().Tap());
  EXPECT_TRUE(scene_->GetEngine().GetInput().GetKey(Key::Space));
  EXPECT_FALSE(Push(Key(SDL_KEYUP, SDLK_SPACE)).GetKey(Key::Space));
  EXPECT_TRUE(Push(Key(SDL_KEYDOWN, SDLK_BACKSPACE)).GetKeyDown(Key::Backspace));
}

TEST_F(SdlInputTest, TheFirstTouchIsThePrimaryPointerInDrawablePixels) {
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/boxes.json"));
  const Input& down = Push(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
  EXPECT_TRUE(down.Tap());
  EXPECT_FLOAT_EQ(down.PointerX(), 0.5f * kWidth);
  EXPECT_FLOAT_EQ(down.PointerY(), 0.25f * kHeight);
  // The mouse events SDL makes up from touches, and a second finger, do not move it.
  Push(Mouse(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, 3, 3));
  const Input& second = Push(Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f));
  EXPECT_FALSE(second.GetPointerDown());
  EXPECT_FLOAT_EQ(second.PointerX(), 0.5f * kWidth);
  EXPECT_TRUE(second.GetPointer());
  EXPECT_TRUE(Push(Finger(SDL_FINGERUP, 8, 0.9f, 0.9f)).GetPointer()) << "not the primary one";
  const Input& up = Push(Finger(SDL_FINGERUP, 7, 0.5f, 0.5f));
  EXPECT_TRUE(up.GetPointerUp());
  EXPECT_FALSE(up.GetPointer());
  // The mouse is the primary pointer when no finger is.
  const Input& click = Push(Mouse(SDL_MOUSEBUTTONDOWN, 0, 20, 30));
  EXPECT_TRUE(click.Tap());
  EXPECT_FLOAT_EQ(click.PointerX(), 20.0f);
  EXPECT_FLOAT_EQ(click.PointerY(), 30.0f);
}

TEST_F(SdlInputTest, ClosingTheWindowEndsTheFrameLoop) {
  ASSERT_TRUE(scene_->Load(kRenderFixtures + "/boxes.json"));
  EXPECT_TRUE(scene_->Host().Frame());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_FALSE(scene_->Host().Frame());
}

}  // namespace
}  // namespace lapdash::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new lapdash::testing::XvfbDisplay);
  return RUN_ALL_TESTS();
}
