// The render system without a window: what each frame holds (static batches, moving pieces,
// hidden objects), re-batching after moves, the null renderer, and the render kinds in scene
// files.
#include "platform/render/render_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/collider.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_effect.h"
#include "platform/render/render_register.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/prefab.h"
#include "platform/scene/scene_loader.h"

namespace lapdash::testing {
namespace {

const std::string kFixtures = LAPDASH_SOURCE_DIR "/tests/platform/render/fixtures";

// A backend that keeps what it was given, as a GPU would.
class RecordingBackend : public RenderBackend {
 public:
  bool WantsFrames() const override { return true; }
  int Width() const override { return 540; }
  int Height() const override { return 960; }
  void SetStaticBatch(int id, std::span<const LitVertex> vertices,
                      std::span<const std::uint32_t> indices) override {
    batches[id].assign(vertices.begin(), vertices.end());
    batchIndices[id].assign(indices.begin(), indices.end());
    for (std::uint32_t index : indices)
      EXPECT_LT(index, vertices.size());
    ++uploads;
  }
  void ReleaseStaticBatch(int id) override {
    batches.erase(id);
    batchIndices.erase(id);
  }
  void Draw(const RenderFrame& frame) override {
    ++frames;
    drawn = static_cast<int>(frame.staticBatches.size()) + (frame.litVertices.empty() ? 0 : 1);
  }
  RenderStats Stats() const override { return {}; }

  // Vertices stored in static batches, all batches together.
  std::size_t StaticVertices() const {
    std::size_t n = 0;
    for (const auto& [id, vertices] : batches)
      n += vertices.size();
    return n;
  }

  std::map<int, std::vector<LitVertex>> batches;
  std::map<int, std::vector<std::uint32_t>> batchIndices;
  int uploads = 0;
  int frames = 0;
  int drawn = 0;  // draw calls the last frame needs: one per static batch, one for moving pieces
};

class RenderSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEngineKinds();
    RegisterRenderKinds();
    SceneObject& eye = engine_.CreateObject("Camera");
    eye.GetTransform().SetPosition({0, 20, -60});
    eye.AddComponent<Camera>();
  }

  // A grid of count boxes on the floor, 2 units apart.
  std::vector<MeshRenderer*> Pieces(int count) {
    std::vector<MeshRenderer*> pieces;
    for (int i = 0; i < count; ++i) {
      SceneObject& o = engine_.CreateObject("Piece" + std::to_string(i));
      o.GetTransform().SetPosition(
          {static_cast<float>(i % 50) * 2.0f - 50.0f, 0.0f, static_cast<float>(i / 50) * 2.0f});
      pieces.push_back(o.AddComponent<MeshRenderer>());
    }
    return pieces;
  }

  RenderSystem& System() { return RenderSystem::Of(engine_); }

  static std::size_t BoxVertices() { return MeshIndexed(MeshKind::Box).vertices.size(); }

  Engine engine_{EngineSettings{1.0 / 60.0}};
  RecordingBackend backend_;
};

TEST_F(RenderSystemTest, StillPiecesShareAFewStaticBatches) {
  System().SetBackend(&backend_);
  Pieces(2000);
  engine_.Frame();
  EXPECT_EQ(System().StaticPieceCount(), 2000);
  EXPECT_EQ(backend_.StaticVertices(), 2000 * BoxVertices());
  EXPECT_TRUE(System().LastFrame().litVertices.empty());
  EXPECT_LE(System().StaticBatchCount(), 12);
  EXPECT_LE(backend_.drawn, 12);

  // Later frames upload nothing.
  const int uploads = backend_.uploads;
  engine_.Frame();
  engine_.Frame();
  EXPECT_EQ(backend_.uploads, uploads);
}

TEST_F(RenderSystemTest, AMovedPieceIsDrawnMovingThenRejoinsAfterItSettles) {
  System().SetBackend(&backend_);
  std::vector<MeshRenderer*> pieces = Pieces(100);
  engine_.Frame();
  const int uploads = backend_.uploads;

  pieces[7]->GetTransform().SetPosition({0, 5, 0});
  engine_.Frame();
  EXPECT_EQ(backend_.uploads, uploads + 1) << "its batch is rebuilt without it";
  EXPECT_EQ(backend_.StaticVertices(), 99 * BoxVertices());
  ASSERT_EQ(System().LastFrame().litVertices.size(), BoxVertices());
  EXPECT_EQ(System().LastFrame().litIndices.size(), MeshTriangles(MeshKind::Box).size());
  // Drawn at its new place: the box spans y 4.5 to 5.5.
  for (const LitVertex& v : System().LastFrame().litVertices)
    EXPECT_NEAR(v.position[1], 5.0f, 0.5f + 1e-5f);

  for (int i = 0; i < RenderSystem::kSettleFrames; ++i)
    engine_.Frame();
  EXPECT_TRUE(System().LastFrame().litVertices.empty());
  EXPECT_EQ(backend_.StaticVertices(), 100 * BoxVertices());
}

TEST_F(RenderSystemTest, HiddenObjectsSwitchedOffRenderersAndDestroyedPiecesAreNotDrawn) {
  System().SetBackend(&backend_);
  std::vector<MeshRenderer*> pieces = Pieces(10);
  pieces[1]->GetObject().SetActive(false);
  pieces[2]->SetEnabled(false);
  engine_.Destroy(pieces[3]->GetObject());
  engine_.Frame();
  EXPECT_EQ(backend_.StaticVertices(), 7 * BoxVertices());

  // Shown again: drawn again; hiding a piece that sits in a batch takes it out.
  pieces[1]->GetObject().SetActive(true);
  pieces[2]->SetEnabled(true);
  pieces[4]->GetObject().SetActive(false);
  engine_.Frame();
  EXPECT_EQ(backend_.StaticVertices(), 8 * BoxVertices());
  EXPECT_TRUE(System().LastFrame().litVertices.empty());
}

TEST_F(RenderSystemTest, RoundPiecesFarAwayAreDrawnWithFewerVertices) {
  System().SetBackend(&backend_);
  // The camera is at z = -60 looking along +z; a unit sphere 260 units ahead is a few pixels.
  SceneObject& ball = engine_.CreateObject("Ball");
  auto* mesh = ball.AddComponent<MeshRenderer>();
  mesh->mesh = MeshKind::Sphere;
  const std::size_t full = MeshIndexed(MeshKind::Sphere, 0).vertices.size();
  const std::size_t coarsest = MeshIndexed(MeshKind::Sphere, kMeshLods - 1).vertices.size();
  ASSERT_LT(coarsest, full);
  // Moving: cut anew every frame by its distance.
  for (const auto& [z, vertices] : {std::pair{200.0f, coarsest}, std::pair{-50.0f, full}}) {
    ball.GetTransform().SetPosition({0, 0, z});
    engine_.Frame();
    EXPECT_EQ(System().LastFrame().litVertices.size(), vertices) << "at z " << z;
  }
  // Scaled up it is big on screen again.
  ball.GetTransform().SetPosition({0, 20, 200});
  ball.GetTransform().SetLocalScale({40, 40, 40});
  engine_.Frame();
  EXPECT_EQ(System().LastFrame().litVertices.size(), full);

  // Still pieces in a far batch are cut coarsely; the camera coming near re-cuts the batch.
  ball.GetTransform().SetLocalScale({1, 1, 1});
  for (int i = 0; i <= RenderSystem::kSettleFrames; ++i)
    engine_.Frame();
  ASSERT_EQ(System().StaticPieceCount(), 1);
  EXPECT_EQ(backend_.StaticVertices(), coarsest);
  engine_.FindObject("Camera")->GetTransform().SetPosition({0, 20, 190});
  engine_.Frame();
  EXPECT_EQ(backend_.StaticVertices(), full);
  const int uploads = backend_.uploads;
  engine_.Frame();
  EXPECT_EQ(backend_.uploads, uploads) << "a camera standing still re-cuts nothing";
}

// A runner on a floor: a mover on its object, its model (a capsule and a head) below it.
struct Runner {
  CharacterMover* mover;
  MeshRenderer* body;
  MeshRenderer* head;
};

class ShadowTest : public RenderSystemTest {
 protected:
  void SetUp() override {
    RenderSystemTest::SetUp();
    System().SetBackend(&backend_);
    SceneObject& floor = engine_.CreateObject("Floor");
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>()->size = Vector3{100, 1, 100};
  }
  Runner AddRunner(float x) {
    SceneObject& root = engine_.CreateObject("Runner");
    root.GetTransform().SetPosition({x, 1.1f, 0});
    auto* mover = root.AddComponent<CharacterMover>();
    SceneObject& model = engine_.CreateObject("Model", &root.GetTransform());
    auto* body = model.AddComponent<MeshRenderer>();
    body->mesh = MeshKind::Capsule;
    SceneObject& head = engine_.CreateObject("Head", &model.GetTransform());
    head.GetTransform().SetLocalPosition({0, 0.8f, 0});
    return {mover, body, head.AddComponent<MeshRenderer>()};
  }
  // Blob shadows drawn in the last frame (the only blended world quads here).
  int Shadows() {
    engine_.Frame();
    return static_cast<int>(System().LastFrame().worldBlend.size() / 6);
  }
};

TEST_F(ShadowTest, MoversAddedRemovedAndDestroyedWhileRunningGainAndLoseTheirShadows) {
  EXPECT_EQ(Shadows(), 0);
  Runner a = AddRunner(-2);
  EXPECT_EQ(Shadows(), 1);
  Runner b = AddRunner(2);
  EXPECT_EQ(Shadows(), 2);
  a.mover->SetEnabled(false);
  EXPECT_EQ(Shadows(), 1);
  a.mover->SetEnabled(true);
  b.mover->GetObject().SetActive(false);
  EXPECT_EQ(Shadows(), 1);
  b.mover->GetObject().SetActive(true);
  EXPECT_EQ(Shadows(), 2);
  engine_.Destroy(*a.mover);  // the component alone: the model stays
  EXPECT_EQ(Shadows(), 1);
  EXPECT_EQ(Shadows(), 1);
  engine_.Destroy(b.mover->GetObject());
  EXPECT_EQ(Shadows(), 0);
  EXPECT_EQ(Shadows(), 0);
  AddRunner(0);
  EXPECT_EQ(Shadows(), 1);
}

TEST_F(ShadowTest, AMoverWhoseModelIsHiddenCastsNoShadow) {
  Runner r = AddRunner(0);
  EXPECT_EQ(Shadows(), 1);
  // Every renderer switched off, as on a pole ride: no shadow; one back on: the shadow too.
  r.body->SetEnabled(false);
  r.head->SetEnabled(false);
  EXPECT_EQ(Shadows(), 0);
  r.head->SetEnabled(true);
  EXPECT_EQ(Shadows(), 1);
  // A hidden model object hides what is below it too.
  r.body->GetObject().SetActive(false);
  EXPECT_EQ(Shadows(), 0);
  r.body->GetObject().SetActive(true);
  engine_.Destroy(*r.body);
  engine_.Destroy(*r.head);
  EXPECT_EQ(Shadows(), 0) << "renderers marked to be destroyed are drawn no more";
  EXPECT_EQ(Shadows(), 0);
  // A renderer on the mover's own object counts too.
  r.mover->GetObject().AddComponent<MeshRenderer>();
  EXPECT_EQ(Shadows(), 1);
}

TEST_F(RenderSystemTest, ColourMeshAndMaterialChangesOfAStillPieceAreRebaked) {
  System().SetBackend(&backend_);
  std::vector<MeshRenderer*> pieces = Pieces(1);
  engine_.Frame();
  pieces[0]->color = Color{0, 1, 0, 1};
  pieces[0]->mesh = MeshKind::Wedge;
  for (int i = 0; i <= RenderSystem::kSettleFrames; ++i)
    engine_.Frame();
  ASSERT_EQ(backend_.StaticVertices(), MeshIndexed(MeshKind::Wedge).vertices.size());
  const LitVertex& v = backend_.batches.begin()->second.front();
  EXPECT_EQ(v.color[0], 0);
  EXPECT_EQ(v.color[1], 255);
  EXPECT_EQ(v.material[0], static_cast<std::uint8_t>(MaterialKind::Plain));

  // A material change alone leaves the batch too, and the piece comes back wearing it.
  pieces[0]->material = MaterialKind::Brick;
  for (int i = 0; i <= RenderSystem::kSettleFrames; ++i)
    engine_.Frame();
  ASSERT_EQ(backend_.StaticVertices(), MeshIndexed(MeshKind::Wedge).vertices.size());
  for (const LitVertex& baked : backend_.batches.begin()->second)
    EXPECT_EQ(baked.material[0], static_cast<std::uint8_t>(MaterialKind::Brick));
}

TEST_F(RenderSystemTest, SeeThroughPiecesAreNeverBatchedAndGoFarthestFirst) {
  System().SetBackend(&backend_);
  std::vector<MeshRenderer*> pieces = Pieces(3);
  pieces[0]->color = Color{1, 0, 0, 0.5f};  // at x = -50: farther from the camera at x = 0
  pieces[2]->color = Color{0, 0, 1, 0.5f};  // at x = -46
  for (int i = 0; i <= RenderSystem::kSettleFrames; ++i)
    engine_.Frame();
  EXPECT_EQ(backend_.StaticVertices(), BoxVertices());
  const RenderFrame& frame = System().LastFrame();
  ASSERT_EQ(frame.translucentVertices.size(), 2 * BoxVertices());
  EXPECT_EQ(frame.translucentVertices.front().color[0], 255) << "the far red one first";
  EXPECT_EQ(frame.translucentVertices.back().color[2], 255);
  EXPECT_EQ(frame.translucentVertices.front().color[3], 128);
}

TEST_F(RenderSystemTest, NullRendererBuildsNoFramesButParticlesStillRun) {
  Pieces(10);
  SceneObject& dust = engine_.CreateObject("Dust");
  auto* effect = dust.AddComponent<ParticleEffect>();
  for (int i = 0; i < 30; ++i)
    engine_.Frame();
  EXPECT_EQ(System().StaticBatchCount(), 0);
  EXPECT_TRUE(System().LastFrame().litVertices.empty());
  EXPECT_GT(effect->AliveCount(), 0);
}

TEST_F(RenderSystemTest, FirstActiveCameraInObjectOrderRenders) {
  Camera* first = RenderSystem::Of(engine_).ActiveCamera();
  ASSERT_NE(first, nullptr);
  SceneObject& second = engine_.CreateObject("Second");
  Camera* other = second.AddComponent<Camera>();
  EXPECT_EQ(System().ActiveCamera(), first);
  first->SetEnabled(false);
  EXPECT_EQ(System().ActiveCamera(), other);
  second.SetActive(false);
  EXPECT_EQ(System().ActiveCamera(), nullptr);
}

TEST(RenderKindsTest, SceneFilesSetTheRenderFields) {
  RegisterEngineKinds();
  RegisterRenderKinds();
  Engine engine{EngineSettings{1.0 / 60.0}};
  ASSERT_EQ(LoadSceneFile(engine, kFixtures + "/boxes.json"), std::nullopt);
  SceneObject* ramp = engine.FindObject("Ramp");
  ASSERT_NE(ramp, nullptr);
  auto* mesh = ramp->GetComponent<MeshRenderer>();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->mesh, MeshKind::Wedge);
  EXPECT_EQ(mesh->color, (Color{0.9f, 0.5f, 0.2f, 1}));
  Camera* camera = RenderSystem::Of(engine).ActiveCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->fieldOfView, 60.0f);
  EXPECT_EQ(RenderSystem::Of(engine).ActiveLighting().fog, false);
}

TEST(RenderKindsTest, MaterialsAreReadByName) {
  RegisterEngineKinds();
  RegisterRenderKinds();
  Engine engine{EngineSettings{1.0 / 60.0}};
  ASSERT_EQ(LoadSceneFile(engine, kFixtures + "/materials.json"), std::nullopt);
  const std::pair<const char*, MaterialKind> cases[] = {
      {"Plain", MaterialKind::Plain},     {"Water", MaterialKind::Water},
      {"Stripes", MaterialKind::Stripes}, {"Rope", MaterialKind::Rope},
      {"Checker", MaterialKind::Checker}, {"Brick", MaterialKind::Brick},
      {"Panel", MaterialKind::Panel},     {"Wood", MaterialKind::Wood},
      {"Metal", MaterialKind::Metal},     {"Grass", MaterialKind::Grass},
      {"Stone", MaterialKind::Stone}};
  for (const auto& [name, kind] : cases) {
    SceneObject* object = engine.FindObject(name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_EQ(object->GetComponent<MeshRenderer>()->material, kind) << name;
  }
  // Left out, a renderer is plain.
  ASSERT_EQ(LoadSceneFile(engine, kFixtures + "/boxes.json"), std::nullopt);
  EXPECT_EQ(engine.FindObject("Ramp")->GetComponent<MeshRenderer>()->material, MaterialKind::Plain);
}

TEST(SceneryTest, EverySceneryIsMeshesAloneWithNothingARunnerCouldTouchOrRead) {
  RegisterEngineKinds();
  RegisterRenderKinds();
  const std::filesystem::path folder = LAPDASH_SOURCE_DIR "/assets/prefabs/scenery";
  int prefabs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    ++prefabs;
    Engine engine{EngineSettings{1.0 / 60.0}};
    const std::string path = "prefabs/scenery/" + entry.path().stem().string();
    ASSERT_NE(InstantiatePrefab(engine, path), nullptr) << path;
    int meshes = 0;
    for (const auto& object : engine.Objects()) {
      EXPECT_EQ(object->tag, "Untagged") << path << " " << object->name;
      for (const auto& component : object->Components()) {
        EXPECT_EQ(dynamic_cast<Collider*>(component.get()), nullptr) << path << " " << object->name;
        if (dynamic_cast<MeshRenderer*>(component.get())) ++meshes;
      }
    }
    EXPECT_GT(meshes, 0) << path;
  }
  EXPECT_GT(prefabs, 0) << "no scenery prefabs under " << folder;
}

TEST(RenderKindsTest, AnUnknownMeshOrMaterialNameIsAnErrorNamingTheField) {
  RegisterEngineKinds();
  RegisterRenderKinds();
  struct Case {
    const char* file;
    const char* field;
    const char* value;
  };
  const Case cases[] = {{"/bad_mesh.json", "mesh", "Pyramid"},
                        {"/bad_material.json", "material", "Velvet"}};
  for (const Case& c : cases) {
    Engine engine{EngineSettings{1.0 / 60.0}};
    const auto problem = LoadSceneFile(engine, kFixtures + c.file);
    ASSERT_TRUE(problem.has_value()) << c.file;
    EXPECT_EQ(problem->find('\n'), std::string::npos) << "one line: " << *problem;
    EXPECT_NE(problem->find(c.field), std::string::npos) << *problem;
    EXPECT_NE(problem->find(c.value), std::string::npos) << *problem;
  }
}

}  // namespace
}  // namespace lapdash::testing
