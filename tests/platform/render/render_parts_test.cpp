// The parts the renderer is built from: the procedural meshes, the camera's projection, the
// lighting formula, particles, and PNG sprites decoded into images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <glm/ext/matrix_transform.hpp>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/particle_effect.h"
#include "platform/render/scene_lighting.h"
#include "platform/res/image_file.h"
#include "platform/res/resources.h"

namespace lapdash::testing {
namespace {

// One row of the table that drives both MeshShapeTest tests: a mesh kind and the box its full
// detail must fill. The convex flag switches on the check that compares normals with the direction
// from the box's centre, which would prove nothing for a shape with hollows.
struct MeshCase {
  MeshKind kind;
  Vector3 min;
  Vector3 max;
  bool convex;  // every face normal points away from the centre
};

// Found by gtest through argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const MeshCase& c, std::ostream* out) {
  *out << "mesh " << static_cast<int>(c.kind);
}

// Indexed by the enum's number, so the order here must follow the values of MeshKind, and a sixth
// kind needs a name before it joins the table. gtest accepts only unique names of letters and
// digits.
std::string MeshName(const ::testing::TestParamInfo<MeshCase>& info) {
  static const char* const kNames[] = {"Box", "Wedge", "Cylinder", "Capsule", "Sphere"};
  return kNames[static_cast<int>(info.param.kind)];
}

class MeshShapeTest : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshShapeTest, EveryLevelOfDetailStaysInItsDocumentedBoxWithUnitOutwardNormals) {
  const MeshCase& c = GetParam();
  for (int lod = 0; lod < kMeshLods; ++lod) {
    SCOPED_TRACE("level of detail " + std::to_string(lod));
    const std::vector<MeshVertex>& mesh = MeshTriangles(c.kind, lod);
    ASSERT_FALSE(mesh.empty());
    // Three vertices in a row make one triangle, which the loop over i below relies on.
    ASSERT_EQ(mesh.size() % 3, 0u);
    // Starts inside out, so the first vertex replaces both corners.
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const MeshVertex& v : mesh) {
      lo = Vector3::Min(lo, v.position);
      hi = Vector3::Max(hi, v.position);
      EXPECT_NEAR(v.normal.Magnitude(), 1.0f, 1e-4f);
    }
    // Full detail fills the box; coarser cuts keep its height and its width along x and stay
    // inside it.
    EXPECT_NEAR(lo.x, c.min.x, 1e-4f);
    EXPECT_NEAR(lo.y, c.min.y, 1e-4f);
    EXPECT_NEAR(hi.x, c.max.x, 1e-4f);
    EXPECT_NEAR(hi.y, c.max.y, 1e-4f);
    // Only a bound along z at the coarser levels: a ring with few corners may have none at its z
    // extreme. A hexagon of radius 0.5 with corners at both x ends reaches just 0.433 along z.
    EXPECT_GE(lo.z, c.min.z - 1e-4f);
    EXPECT_LE(hi.z, c.max.z + 1e-4f);
    if (lod == 0) {
      EXPECT_NEAR(lo.z, c.min.z, 1e-4f);
      EXPECT_NEAR(hi.z, c.max.z, 1e-4f);
    }
    const Vector3 centre = (c.min + c.max) * 0.5f;
    for (std::size_t i = 0; i < mesh.size(); i += 3) {
      const Vector3 a = mesh[i].position, b = mesh[i + 1].position, c3 = mesh[i + 2].position;
      // The cross product's length is twice the triangle's area. It is left unnormalised because
      // only its sign against the normal matters.
      const Vector3 face = Vector3::Cross(b - a, c3 - a);
      ASSERT_GT(face.Magnitude(), 1e-7f) << "a triangle without area at " << i;
      // Every triangle winds the same way: its face normal agrees with its vertex normals.
      EXPECT_GT(Vector3::Dot(face, mesh[i].normal), 0.0f) << "triangle " << i;
      if (c.convex) {
        // Compares the normal with the line from the box's centre to the triangle's middle. On top
        // of the unit box that gives 0.5. The wedge's slope runs through the box's centre and
        // gives 0, so the small negative slack is needed for rounding.
        EXPECT_GT(Vector3::Dot(mesh[i].normal, (a + b + c3) * (1.0f / 3.0f) - centre), -1e-4f)
            << "triangle " << i << " faces inwards";
      }
    }
    // Each coarser level of a round mesh has fewer triangles; flat meshes have one cut.
    if (lod > 0) {
      // mesh is still read after this call, so asking for another level must leave the reference
      // to the current one valid.
      const std::size_t finer = MeshTriangles(c.kind, lod - 1).size();
      if (c.kind == MeshKind::Box || c.kind == MeshKind::Wedge) {
        EXPECT_EQ(mesh.size(), finer);
      } else {
        EXPECT_LT(mesh.size(), finer);
      }
    }
  }
}

// Walks both forms corner by corner: index i must lead to the same vertex as corner i, so welding
// has to keep the order of triangles and their winding.
TEST_P(MeshShapeTest, WeldedFormHasTheSameTrianglesWithSharedCorners) {
  for (int lod = 0; lod < kMeshLods; ++lod) {
    SCOPED_TRACE("level of detail " + std::to_string(lod));
    const std::vector<MeshVertex>& triangles = MeshTriangles(GetParam().kind, lod);
    const IndexedMesh& indexed = MeshIndexed(GetParam().kind, lod);
    ASSERT_EQ(indexed.indices.size(), triangles.size());
    // Strictly fewer, so at least one vertex is shared. A box with two triangles per face has 36
    // corners but needs only 24 vertices, four per face.
    EXPECT_LT(indexed.vertices.size(), triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      // Stops the test before an index out of range is used on the next line.
      ASSERT_LT(indexed.indices[i], indexed.vertices.size());
      const MeshVertex& v = indexed.vertices[indexed.indices[i]];
      EXPECT_EQ(v.position, triangles[i].position);
      // Corners may be merged only when their normals agree too; otherwise the hard edge between
      // two box faces would be shaded as if it were round.
      EXPECT_EQ(v.normal, triangles[i].normal);
    }
  }
}

TEST(MeshLodTest, SmallerOnScreenTakesCoarserCuts) {
  // Both limits belong to the finer level: exactly 12 pixels still takes level 0 and exactly 5
  // still takes level 1. Infinity and NaN must give full detail; since NaN compares false with
  // every number, it has to end up there without passing a comparison.
  const std::pair<float, int> cases[] = {{1000.0f, 0},
                                         {12.0f, 0},
                                         {11.9f, 1},
                                         {5.0f, 1},
                                         {4.9f, 2},
                                         {0.0f, 2},
                                         {std::numeric_limits<float>::infinity(), 0},
                                         {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& [pixels, lod] : cases)
    EXPECT_EQ(MeshLodForPixels(pixels), lod) << pixels << " pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, MeshShapeTest,
    ::testing::Values(MeshCase{MeshKind::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
                      MeshCase{MeshKind::Wedge, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
                      MeshCase{MeshKind::Cylinder, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, true},
                      MeshCase{MeshKind::Capsule, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, true},
                      MeshCase{MeshKind::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true}),
    MeshName);

// A scale with an odd number of negative factors mirrors the mesh and reverses its winding, so
// AppendMesh has to turn the triangles back. Three of these four scales mirror; (-1, -1, -1) does
// so on all axes at once.
TEST(AppendMeshTest, TrianglesWindOutwardsUnderMirroringScales) {
  for (const glm::vec3 scale :
       {glm::vec3(1, 1, 1), glm::vec3(-2, 2, 2), glm::vec3(2, -1, 3), glm::vec3(-1, -1, -1)}) {
    const glm::mat4 world = glm::scale(glm::mat4(1.0f), scale);
    std::vector<LitVertex> vertices;
    std::vector<std::uint32_t> indices;
    AppendMesh(MeshKind::Box, world, 0xFFFFFFFFu, vertices, indices);
    ASSERT_EQ(indices.size() % 3, 0u);
    for (std::size_t i = 0; i < indices.size(); i += 3) {
      // Position of corner k of the current triangle, looked up through the index list.
      auto at = [&](std::size_t k) {
        const LitVertex& v = vertices[indices[i + k]];
        return Vector3{v.position[0], v.position[1], v.position[2]};
      };
      const LitVertex& v = vertices[indices[i]];
      const Vector3 n{v.normal[0], v.normal[1], v.normal[2]};
      // This alone would also pass if winding and normals both pointed inwards, so the check below
      // pins the normals. The box is centred on the origin, which makes the sum of the corners
      // three times the offset of the triangle's middle.
      EXPECT_GT(Vector3::Dot(Vector3::Cross(at(1) - at(0), at(2) - at(0)), n), 0.0f)
          << "scale " << scale.x << "," << scale.y << "," << scale.z << " triangle " << i / 3;
      // Normals still point away from the centre.
      EXPECT_GT(Vector3::Dot(n, at(0) + at(1) + at(2)), 0.0f);
    }
  }
}

TEST(WedgeTest, SlopeRisesTowardsPlusZ) {
  // The slope's normal leans back towards -z and up.
  bool found = false;
  for (const MeshVertex& v : MeshTriangles(MeshKind::Wedge)) {
    // Picks out the slope: the base points down and the upright sides have no y part. The found
    // flag keeps the test from passing when no vertex qualifies.
    if (v.normal.y > 0.1f) {
      found = true;
      // The slope rises one unit over one unit of z, so it stands at 45 degrees and both parts are
      // 1 / sqrt(2) = 0.7071.
      EXPECT_NEAR(v.normal.y, 0.7071f, 1e-3f);
      EXPECT_NEAR(v.normal.z, -0.7071f, 1e-3f);
    }
  }
  EXPECT_TRUE(found);
}

// A camera on an otherwise untouched object; the expected numbers assume it starts at the origin
// looking along +z. The engine's object holds the component, and camera_ only borrows it.
class CameraProjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneObject& eye = engine_.CreateObject("Camera");
    camera_ = eye.AddComponent<Camera>();
  }
  Engine engine_{EngineSettings{1.0 / 60.0}};
  Camera* camera_ = nullptr;
};

TEST_F(CameraProjectionTest, LooksAlongPlusZWithPlusXRightAndPlusYUp) {
  auto ahead = WorldToScreenPoint(*camera_, {0, 0, 10}, 540, 960);
  ASSERT_TRUE(ahead);
  // The middle of a 540 x 960 screen.
  EXPECT_NEAR(ahead->x, 270.0f, 1e-3f);
  EXPECT_NEAR(ahead->y, 480.0f, 1e-3f);
  EXPECT_NEAR(ahead->depth, 10.0f, 1e-4f);
  auto right = WorldToScreenPoint(*camera_, {1, 0, 10}, 540, 960);
  auto up = WorldToScreenPoint(*camera_, {0, 1, 10}, 540, 960);
  ASSERT_TRUE(right && up);
  EXPECT_GT(right->x, 270.0f);
  // Screen y grows downwards, so a higher point has a smaller y.
  EXPECT_LT(up->y, 480.0f);
  // The field of view is vertical: a point at half its angle lands on the top edge.
  const float edge = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
  // edge is 10 x tan 30 = 5.77, which relies on the camera's default field of view being 60
  // degrees.
  auto top = WorldToScreenPoint(*camera_, {0, edge, 10}, 540, 960);
  ASSERT_TRUE(top);
  EXPECT_NEAR(top->y, 0.0f, 0.01f);
  // A point behind the camera has no place on the screen.
  EXPECT_FALSE(WorldToScreenPoint(*camera_, {0, 0, -1}, 540, 960));
}

TEST_F(CameraProjectionTest, FollowsItsObjectsTurn) {
  // Turned by yaw 90 the camera faces +x; the world's +z is then on its left.
  camera_->GetTransform().SetEulerAngles({0, 90, 0});
  auto ahead = WorldToScreenPoint(*camera_, {10, 0, 0}, 540, 960);
  auto plusZ = WorldToScreenPoint(*camera_, {10, 0, 2}, 540, 960);
  ASSERT_TRUE(ahead && plusZ);
  EXPECT_NEAR(ahead->x, 270.0f, 1e-2f);
  EXPECT_LT(plusZ->x, 270.0f);
}

TEST(LitColorTest, SkyAndGroundAmbientPlusLightByAngleThenFogByDistance) {
  LightingValues l;
  l.lightDirection = {0, -1, 0};
  l.lightColor = {0.5f, 0.5f, 0.5f};
  l.ambientColor = {0.25f, 0.25f, 0.25f};
  l.groundColor = {0.05f, 0.05f, 0.05f};
  l.fogColor = {0, 0, 1};
  l.fogStart = 10;
  l.fogEnd = 20;
  const Color base{1, 0.5f, 0};
  struct Case {
    Vector3 normal;
    float distance;
    Color expected;
  };
  const Case cases[] = {
      {{0, 1, 0}, 0, {0.75f, 0.375f, 0}},        // facing the light and the sky
      {{0, -1, 0}, 0, {0.05f, 0.025f, 0}},       // facing away: the ground's light only
      {{1, 0, 0}, 0, {0.15f, 0.075f, 0}},        // grazing: half sky, half ground
      {{0, 1, 0}, 15, {0.375f, 0.1875f, 0.5f}},  // half way into the fog
      {{0, 1, 0}, 30, {0, 0, 1}},                // beyond the fog's end
  };
  for (const Case& c : cases) {
    const Color lit = LitColor(l, base, c.normal, c.distance);
    EXPECT_NEAR(lit.r, c.expected.r, 1e-5f);
    EXPECT_NEAR(lit.g, c.expected.g, 1e-5f);
    EXPECT_NEAR(lit.b, c.expected.b, 1e-5f);
  }
  l.fog = false;
  EXPECT_NEAR(LitColor(l, base, {0, 1, 0}, 30).r, 0.75f, 1e-5f);
}

TEST(ParticleEffectTest, EmitsWhileShownAndItsParticlesDieOutAfterItIsHidden) {
  Engine engine{EngineSettings{1.0 / 60.0}};
  SceneObject& dust = engine.CreateObject("Dust");
  auto* effect = dust.AddComponent<ParticleEffect>();
  effect->rate = 60;
  effect->lifetime = 0.5f;
  // One second, twice a particle's lifetime, so the first ones have already died and births
  // balance deaths at 60 x 0.5 = 30.
  for (int i = 0; i < 60; ++i)
    engine.Frame();
  // Steady state: rate x lifetime particles alive, none allocated after the pool was sized.
  EXPECT_NEAR(effect->AliveCount(), 30, 2);
  const int capacity = effect->Capacity();
  for (int i = 0; i < 30; ++i)
    engine.Frame();
  EXPECT_EQ(effect->Capacity(), capacity);
  for (int i = 0; i < effect->AliveCount(); ++i) {
    EXPECT_GE(effect->Alive()[i].position.y, 0.0f) << "dust rises";
    EXPECT_LT(effect->Alive()[i].age, effect->lifetime);
  }

  dust.SetActive(false);
  engine.Frame();
  EXPECT_GT(effect->AliveCount(), 0) << "particles in the air finish their lives";
  // With the frame above this makes 32 frames, or 0.53 s, just past the 0.5 s lifetime of the
  // youngest particle.
  for (int i = 0; i < 31; ++i)
    engine.Frame();
  EXPECT_EQ(effect->AliveCount(), 0);
}

// Points the process-wide resource root at a temporary directory of its own. The process id and
// test name keep tests running side by side apart.
class LoadImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("lapdash_images_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_ / "Resources" / "Art");
    oldRoot_ = Resources::Root();
    Resources::SetRoot(root_.string());
  }
  void TearDown() override {
    // The root is put back first, so later tests do not look in a directory that is gone.
    Resources::SetRoot(oldRoot_);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
  std::string oldRoot_;
};

TEST_F(LoadImageTest, DecodesAPngOnceAndKeepsIt) {
  Image source;
  source.width = 3;
  source.height = 2;
  // Six pixels of four bytes. The second row has low, differing alphas, so swapped channels or
  // colours multiplied by alpha would show up.
  source.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0,  255, 255,
                 1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11,  12};
  std::string error;
  ASSERT_TRUE(WritePngFile((root_ / "Resources/Art/dots.png").string(), source, error)) << error;
  // The name is relative to Resources and leaves out the extension.
  const Image* image = Resources::LoadImage("Art/dots");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->rgba, source.rgba);
  // The same pointer, not just equal pixels: the second request gets the image already decoded.
  EXPECT_EQ(Resources::LoadImage("Art/dots"), image);
}

TEST_F(LoadImageTest, MissingAndBrokenFilesAndEscapingPathsGiveNoImage) {
  std::ofstream(root_ / "Resources/Art/broken.png") << "\x89PNG\r\n\x1a\n not really";
  // A good header (4 x 4 pixels) with no image data after it: it passes the header check but
  // does not decode.
  const char header[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x04\0\0\0\x04\x08\x06\0\0\0";
  // The header contains zero bytes, so its length is passed explicitly, less the literal's closing
  // zero; streaming it as text would stop at the first one.
  std::ofstream(root_ / "Resources/Art/cut.png", std::ios::binary)
      .write(header, sizeof(header) - 1);
  EXPECT_EQ(Resources::LoadImage("Art/none"), nullptr);
  EXPECT_EQ(Resources::LoadImage("Art/broken"), nullptr);
  EXPECT_EQ(Resources::LoadImage("Art/cut"), nullptr);
  EXPECT_EQ(Resources::LoadImage("../outside"), nullptr);
}

}  // namespace
}  // namespace lapdash::testing
