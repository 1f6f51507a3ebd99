// Ray casts of 20 units in the x-y plane through random boxes (half turned about z): our world,
// Bullet's btCollisionWorld::rayTest and Box2D's b2World::RayCast on the x-y slice, side by side.
//
// Each benchmark casts batches of kBatch rays and times every batch; the counters give the
// median and 99th percentile of the per-ray time over the batches. The accuracy benchmarks
// compare every engine with a brute-force test of every box and count bit-exact axis normals on
// the boxes that are axis-aligned.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/ray_cast.h"

namespace lapdash {
namespace {

constexpr int kBatch = 32;   // rays per timed batch
constexpr int kRays = 4096;  // distinct rays, cycled
constexpr float kRayLength = 20.0f;
constexpr std::uint32_t kMask = 0b0011;      // layers 0 and 1 of 0-3: half the boxes
constexpr std::uint32_t kFewMask = 1u << 4;  // layer 4: one box in 32 (taken from layer 3)

// The mask of a benchmark's "masked" argument: 0 every layer, 1 half the boxes, 2 few of them.
std::uint32_t MaskOf(std::int64_t masked, std::uint32_t everyLayer) {
  return masked == 1 ? kMask : masked == 2 ? kFewMask : everyLayer;
}

// One box of the scene, shared by every engine.
struct SceneBox {
  float x, y, z;       // centre
  float hx, hy, hz;    // half sizes
  float angleDegrees;  // turn about z; a multiple of 90 for the axis-aligned half
  int layer;           // 0 to 4
  bool axisAligned;
};

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit, z = 0
};

// A scene of n boxes at a constant density (about one per 16 square units), z = 0 inside
// every box so that the x-y slice is the same scene in 2D; and kRays rays inside it.
struct Scene {
  std::vector<SceneBox> boxes;
  std::vector<Ray> rays;
};

const Scene& MakeScene(int n) {
  static std::map<int, Scene> cache;
  auto found = cache.find(n);
  if (found != cache.end()) return found->second;
  Scene& scene = cache[n];
  std::mt19937 rng(static_cast<unsigned>(n) * 7919u);
  const float side = std::sqrt(static_cast<float>(n) * 16.0f);
  std::uniform_real_distribution<float> pos(-side / 2, side / 2);
  std::uniform_real_distribution<float> half(0.25f, 1.5f);
  std::uniform_real_distribution<float> zOff(-0.4f, 0.4f);
  std::uniform_real_distribution<float> angle(0.0f, 360.0f);
  std::uniform_int_distribution<int> quarter(0, 3);
  for (int i = 0; i < n; ++i) {
    SceneBox b;
    b.x = pos(rng);
    b.y = pos(rng);
    b.z = zOff(rng);
    b.hx = half(rng);
    b.hy = half(rng);
    b.hz = 0.5f + half(rng);
    b.axisAligned = i % 2 == 0;
    b.angleDegrees = b.axisAligned ? 90.0f * static_cast<float>(quarter(rng)) : angle(rng);
    // Layers 0 to 3 in turn, but every 32nd box (one of layer 3's) on layer 4: the half mask
    // sees the same boxes as without it, and a mask of layer 4 matches few.
    b.layer = i % 32 == 31 ? 4 : i % 4;
    scene.boxes.push_back(b);
  }
  std::uniform_real_distribution<float> turn(0.0f, 2.0f * 3.14159265f);
  for (int i = 0; i < kRays; ++i) {
    float a = turn(rng);
    Ray r{{pos(rng), pos(rng), 0.0f}, {std::cos(a), std::sin(a), 0.0f}};
    if (i % 8 == 0) r.direction = {i % 16 == 0 ? 1.0f : 0.0f, i % 16 == 0 ? 0.0f : -1.0f, 0.0f};
    scene.rays.push_back(r);
  }
  return scene;
}

// ---- Ours ----

struct OurWorld {
  Engine engine{EngineSettings{1.0 / 60.0}};
  std::vector<Collider*> colliders;
  PhysicsWorld& world = PhysicsWorld::Of(engine);

  explicit OurWorld(const Scene& scene) {
    for (const SceneBox& b : scene.boxes) {
      SceneObject& object = engine.CreateObject("box");
      object.layer = b.layer;
      object.GetTransform().SetLocalPosition({b.x, b.y, b.z});
      object.GetTransform().SetLocalEulerAngles({0, 0, b.angleDegrees});
      auto* box = object.AddComponent<BoxCollider>();
      box->size = Vector3(2 * b.hx, 2 * b.hy, 2 * b.hz);
      colliders.push_back(box);
    }
    world.Refresh();
  }
};

OurWorld& Ours(int n) {
  static std::map<int, std::unique_ptr<OurWorld>> worlds;
  auto& slot = worlds[n];
  if (!slot) slot = std::make_unique<OurWorld>(MakeScene(n));
  return *slot;
}

// ---- Bullet ----

struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  explicit BulletWorld(const Scene& scene) {
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
      const SceneBox& b = scene.boxes[i];
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(b.hx, b.hy, b.hz)));
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(shapes.back().get());
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(b.x, b.y, b.z));
      t.setRotation(btQuaternion(btVector3(0, 0, 1), b.angleDegrees * 3.14159265f / 180.0f));
      object->setWorldTransform(t);
      object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      object->setUserIndex(static_cast<int>(i));
      world.addCollisionObject(object.get(), 1 << b.layer, -1);
      objects.push_back(std::move(object));
    }
    world.updateAabbs();
  }

  // The nearest hit: box index, fraction and normal; index -1 for none.
  int Cast(const Ray& ray, std::uint32_t mask, float& distance, btVector3& normal) {
    btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
    btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kRayLength;
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = static_cast<int>(mask);
    world.rayTest(from, to, callback);
    if (!callback.hasHit()) return -1;
    distance = callback.m_closestHitFraction * kRayLength;
    normal = callback.m_hitNormalWorld;
    return callback.m_collisionObject->getUserIndex();
  }
};

BulletWorld& Bullet(int n) {
  static std::map<int, std::unique_ptr<BulletWorld>> worlds;
  auto& slot = worlds[n];
  if (!slot) slot = std::make_unique<BulletWorld>(MakeScene(n));
  return *slot;
}

// ---- Box2D ----

// Keeps the nearest fixture whose category is in the mask.
class NearestCallback : public b2RayCastCallback {
 public:
  std::uint32_t mask = 0xFFFF;
  int index = -1;
  float fraction = 1.0f;
  b2Vec2 normal{0, 0};
  float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2& n, float f) override {
    if ((fixture->GetFilterData().categoryBits & mask) == 0) return -1.0f;  // filter, go on
    index = static_cast<int>(fixture->GetUserData().pointer);
    fraction = f;
    normal = n;
    return f;  // clip the ray to this hit
  }
};

struct Box2DWorld {
  b2World world{b2Vec2(0, 0)};

  explicit Box2DWorld(const Scene& scene) {
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
      const SceneBox& b = scene.boxes[i];
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position.Set(b.x, b.y);
      def.angle = b.angleDegrees * 3.14159265f / 180.0f;
      b2Body* body = world.CreateBody(&def);
      b2PolygonShape shape;
      shape.SetAsBox(b.hx, b.hy);
      b2FixtureDef fixture;
      fixture.shape = &shape;
      fixture.filter.categoryBits = static_cast<std::uint16_t>(1u << b.layer);
      fixture.userData.pointer = i;
      body->CreateFixture(&fixture);
    }
  }

  int Cast(const Ray& ray, std::uint32_t mask, float& distance, b2Vec2& normal) {
    NearestCallback callback;
    callback.mask = mask;
    b2Vec2 p1(ray.origin.x, ray.origin.y);
    b2Vec2 p2 = p1 + kRayLength * b2Vec2(ray.direction.x, ray.direction.y);
    world.RayCast(&callback, p1, p2);
    distance = callback.fraction * kRayLength;
    normal = callback.normal;
    return callback.index;
  }
};

Box2DWorld& Box2D(int n) {
  static std::map<int, std::unique_ptr<Box2DWorld>> worlds;
  auto& slot = worlds[n];
  if (!slot) slot = std::make_unique<Box2DWorld>(MakeScene(n));
  return *slot;
}

// ---- Timing ----

// Runs cast(ray) over batches, one batch per iteration, and reports the median and the 99th
// percentile of the per-ray time in nanoseconds.
template <typename Cast>
void TimeBatches(benchmark::State& state, const Scene& scene, Cast&& cast) {
  std::vector<double> perRay;
  perRay.reserve(1 << 16);
  std::size_t next = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      hits += cast(scene.rays[next]);
      next = (next + 1) % scene.rays.size();
    }
    auto stop = std::chrono::steady_clock::now();
    perRay.push_back(std::chrono::duration<double, std::nano>(stop - start).count() / kBatch);
  }
  // hits feeds a counter, which keeps the casts from being optimized away. (Passing it to
  // DoNotOptimize gave garbage counts in g++ 12 -O3 builds here, so it is not.)
  std::sort(perRay.begin(), perRay.end());
  auto at = [&](double q) {
    return perRay.empty()
               ? 0.0
               : perRay[std::min(perRay.size() - 1,
                                 static_cast<std::size_t>(q * static_cast<double>(perRay.size())))];
  };
  state.counters["ns_per_ray_median"] = at(0.5);
  state.counters["ns_per_ray_p99"] = at(0.99);
  state.counters["hit_share"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations() * kBatch);
}

void BM_OursRay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::uint32_t mask = MaskOf(state.range(1), kAllLayers);
  OurWorld& ours = Ours(n);
  TimeBatches(state, MakeScene(n), [&](const Ray& ray) {
    return ours.world.RayCast(ray.origin, ray.direction, kRayLength, mask).has_value() ? 1 : 0;
  });
}

void BM_BulletRay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::uint32_t mask = MaskOf(state.range(1), 0xFFFFFFFFu);
  BulletWorld& bullet = Bullet(n);
  TimeBatches(state, MakeScene(n), [&](const Ray& ray) {
    float d;
    btVector3 normal;
    return bullet.Cast(ray, mask, d, normal) >= 0 ? 1 : 0;
  });
}

void BM_Box2DRay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::uint32_t mask = MaskOf(state.range(1), 0xFFFFu);
  Box2DWorld& box2d = Box2D(n);
  TimeBatches(state, MakeScene(n), [&](const Ray& ray) {
    float d;
    b2Vec2 normal;
    return box2d.Cast(ray, mask, d, normal) >= 0 ? 1 : 0;
  });
}

// ---- Accuracy ----

// The nearest box by testing every box with our narrow phase: index and hit, -1 for none.
int BruteForce(const OurWorld& ours, const Ray& ray, std::uint32_t mask, RayShapeHit& best) {
  int bestIndex = -1;
  for (std::size_t i = 0; i < ours.colliders.size(); ++i) {
    const Collider* c = ours.colliders[i];
    if (!(LayerBit(c->Layer()) & mask)) continue;
    WorldShape shape = c->GetWorldShape();
    RayShapeHit hit;
    if (RayBox(ray.origin, ray.direction, MakeBoxFrame(shape.box), kRayLength, hit) &&
        (bestIndex < 0 || hit.distance < best.distance)) {
      best = hit;
      bestIndex = static_cast<int>(i);
    }
  }
  return bestIndex;
}

bool IsExactAxis(float x, float y, float z) {
  int ones = (std::fabs(x) == 1.0f) + (std::fabs(y) == 1.0f) + (std::fabs(z) == 1.0f);
  int zeros = (x == 0.0f) + (y == 0.0f) + (z == 0.0f);
  return ones == 1 && zeros == 2;
}

// Agreement with brute force (same box, distance within 1e-3 units) and the share of exact
// axis normals on axis-aligned boxes, for each engine on the first 1,000 rays.
void BM_Accuracy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::uint32_t mask = MaskOf(state.range(1), kAllLayers);
  const Scene& scene = MakeScene(n);
  OurWorld& ours = Ours(n);
  BulletWorld& bullet = Bullet(n);
  Box2DWorld& box2d = Box2D(n);
  constexpr int kChecked = 1000;
  int agreeOurs = 0, agreeBullet = 0, agreeBox2D = 0;
  int axisHitsOurs = 0, exactOurs = 0, axisHitsBullet = 0, exactBullet = 0, axisHitsBox2D = 0,
      exactBox2D = 0;
  for (auto _ : state) {
    for (int r = 0; r < kChecked; ++r) {
      const Ray& ray = scene.rays[static_cast<std::size_t>(r)];
      RayShapeHit reference;
      int expected = BruteForce(ours, ray, mask, reference);
      auto agrees = [&](int index, float distance) {
        return index == expected &&
               (index < 0 || std::fabs(distance - reference.distance) <= 1e-3f);
      };
      auto hit = ours.world.RayCast(ray.origin, ray.direction, kRayLength, mask);
      int oursIndex = -1;
      if (hit) {
        oursIndex = static_cast<int>(
            std::find(ours.colliders.begin(), ours.colliders.end(), hit->collider) -
            ours.colliders.begin());
      }
      agreeOurs += agrees(oursIndex, hit ? hit->distance : 0.0f);
      if (hit && scene.boxes[static_cast<std::size_t>(oursIndex)].axisAligned) {
        ++axisHitsOurs;
        exactOurs += IsExactAxis(hit->normal.x, hit->normal.y, hit->normal.z);
      }
      float d = 0;
      btVector3 bn;
      int bi = bullet.Cast(ray, mask, d, bn);
      agreeBullet += agrees(bi, d);
      if (bi >= 0 && scene.boxes[static_cast<std::size_t>(bi)].axisAligned) {
        ++axisHitsBullet;
        exactBullet += IsExactAxis(bn.x(), bn.y(), bn.z());
      }
      b2Vec2 b2n;
      int b2i = box2d.Cast(ray, mask & 0xFFFFu, d, b2n);
      agreeBox2D += agrees(b2i, d);
      if (b2i >= 0 && scene.boxes[static_cast<std::size_t>(b2i)].axisAligned) {
        ++axisHitsBox2D;
        exactBox2D += IsExactAxis(b2n.x, b2n.y, 0.0f);
      }
    }
  }
  const double runs = static_cast<double>(state.iterations()) * kChecked;
  state.counters["agree_ours"] = agreeOurs / runs;
  state.counters["agree_bullet"] = agreeBullet / runs;
  state.counters["agree_box2d"] = agreeBox2D / runs;
  state.counters["exact_normals_ours"] =
      axisHitsOurs ? static_cast<double>(exactOurs) / axisHitsOurs : 0;
  state.counters["exact_normals_bullet"] =
      axisHitsBullet ? static_cast<double>(exactBullet) / axisHitsBullet : 0;
  state.counters["exact_normals_box2d"] =
      axisHitsBox2D ? static_cast<double>(exactBox2D) / axisHitsBox2D : 0;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {300, 3000, 30000}) {
    for (int masked : {0, 1, 2})
      b->Args({n, masked});
  }
  b->ArgNames({"boxes", "masked"});
}

BENCHMARK(BM_OursRay)->Apply(Sizes)->MinTime(0.3);
BENCHMARK(BM_BulletRay)->Apply(Sizes)->MinTime(0.3);
BENCHMARK(BM_Box2DRay)->Apply(Sizes)->MinTime(0.3);
BENCHMARK(BM_Accuracy)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
