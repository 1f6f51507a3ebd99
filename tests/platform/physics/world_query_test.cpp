// World queries: masks, lengths, trigger volumes, changes seen by the next query, bad input,
// and the broadphase against brute force on a random scene.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/physics/overlap.h"
#include "platform/physics/physics_fixture.h"
#include "platform/physics/ray_cast.h"
#include "platform/reflect/registry.h"
#include "support/error_lines.h"

namespace lapdash::testing {
namespace {

class WorldQueryTest : public PhysicsTest {};

TEST_F(WorldQueryTest, MasksAndLengths) {
  BoxCollider& wall = AddBox("wall", {5, 0, 0}, {}, {1, 4, 4}, 9);  // face at x = 4.5
  BoxCollider& ignored = AddBox("ignored", {2, 0, 0}, {}, {1, 4, 4}, kIgnoreRaycastLayer);
  struct Case {
    const char* name;
    float maxDistance;
    std::uint32_t mask;
    Collider* expected;
  };
  const std::vector<Case> cases = {
      {"default mask skips layer 2", kInfinity, kDefaultRaycastLayers, &wall},
      {"every layer", kInfinity, kAllLayers, &ignored},
      {"wall layer only", kInfinity, LayerBit(9), &wall},
      {"slide layer only", kInfinity, LayerBit(12), nullptr},
      {"no layer", kInfinity, 0, nullptr},
      {"exactly long enough", 4.5f, LayerBit(9), &wall},
      {"just too short", 4.49f, LayerBit(9), nullptr},
      {"zero length", 0.0f, kAllLayers, nullptr},
      {"negative length", -1.0f, kAllLayers, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = World().RayCast({0, 0, 0}, {1, 0, 0}, c.maxDistance, c.mask);
    EXPECT_EQ(hit ? hit->collider : nullptr, c.expected);
  }
  // The hit carries the object and transform of the collider, and the point on the face.
  auto hit = World().RayCast({0, 0, 0}, {2, 0, 0}, kInfinity, LayerBit(9));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, &wall.GetObject());
  EXPECT_EQ(hit->transform, &wall.GetTransform());
  EXPECT_EQ(hit->point, Vector3(4.5f, 0, 0));
  EXPECT_EQ(hit->distance, 4.5f);
  // A layer changed on the object counts at once.
  wall.GetObject().layer = 12;
  EXPECT_FALSE(World().RayCast({0, 0, 0}, {1, 0, 0}, kInfinity, LayerBit(9)));
  EXPECT_TRUE(World().RayCast({0, 0, 0}, {1, 0, 0}, kInfinity, LayerBit(12)));
}

TEST_F(WorldQueryTest, TriggerVolumesAndTheIgnoreFlag) {
  BoxCollider& volume = AddBox("pool", {3, 0, 0}, {}, {1, 1, 1});
  volume.isTrigger = true;
  BoxCollider& wall = AddBox("wall", {6, 0, 0}, {}, {1, 1, 1});
  auto hit = World().RayCast({0, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &volume) << "triggers are hit by default";
  hit = World().RayCast({0, 0, 0}, {1, 0, 0}, kInfinity, kDefaultRaycastLayers,
                        QueryTriggers::Ignore);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &wall);
  // A ray starting inside the volume does not see it, even with triggers on.
  hit = World().RayCast({3, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &wall);
  // Turning the flag off makes it solid for Ignore queries too.
  volume.isTrigger = false;
  hit = World().RayCast({0, 0, 0}, {1, 0, 0}, kInfinity, kDefaultRaycastLayers,
                        QueryTriggers::Ignore);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &volume);

  std::vector<Collider*> found;
  volume.isTrigger = true;
  World().OverlapSphere({4.5f, 0, 0}, 1.2f, kAllLayers, QueryTriggers::Collide, found);
  EXPECT_EQ(found, (std::vector<Collider*>{&volume, &wall}));
  World().OverlapSphere({4.5f, 0, 0}, 1.2f, kAllLayers, QueryTriggers::Ignore, found);
  EXPECT_EQ(found, (std::vector<Collider*>{&wall}));
}

// Every kind of change is seen by the very next query, without a frame in between.
TEST_F(WorldQueryTest, ChangesAreSeenByTheNextQuery) {
  BoxCollider& box = AddBox("box", {5, 0, 0}, {}, {1, 1, 1});
  auto distance = [&]() {
    auto hit = World().RayCast({0, 0, 0}, {1, 0, 0});
    return hit && hit->collider == &box ? hit->distance : -1.0f;
  };
  EXPECT_FLOAT_EQ(distance(), 4.5f);
  box.GetTransform().SetPosition({8, 0, 0});
  EXPECT_FLOAT_EQ(distance(), 7.5f) << "moved";
  box.size = Vector3(3, 1, 1);
  EXPECT_FLOAT_EQ(distance(), 6.5f) << "resized";
  box.center = Vector3(-1, 0, 0);
  EXPECT_FLOAT_EQ(distance(), 5.5f) << "centre moved";
  box.GetTransform().SetLocalScale({2, 1, 1});
  EXPECT_FLOAT_EQ(distance(), 3.0f) << "scaled: centre 8 - 2, half size 3";
  box.GetTransform().SetLocalScale({1, 1, 1});
  box.center = Vector3();
  box.GetTransform().SetEulerAngles({0, 90, 0});
  EXPECT_FLOAT_EQ(distance(), 7.5f) << "turned: the 3-long side now lies along z";
  box.SetEnabled(false);
  EXPECT_EQ(distance(), -1.0f) << "disabled";
  box.SetEnabled(true);
  EXPECT_FLOAT_EQ(distance(), 7.5f) << "enabled again";
  box.GetObject().SetActive(false);
  EXPECT_EQ(distance(), -1.0f) << "object deactivated";
  box.GetObject().SetActive(true);
  EXPECT_FLOAT_EQ(distance(), 7.5f) << "object active again";

  // A parent that moves carries its child collider along.
  SceneObject& parent = engine.CreateObject("parent");
  box.GetTransform().SetParent(&parent.GetTransform(), true);
  parent.GetTransform().SetPosition({2, 0, 0});
  EXPECT_FLOAT_EQ(distance(), 9.5f) << "parent moved";
  parent.GetTransform().SetLocalScale({2, 2, 2});
  EXPECT_FLOAT_EQ(distance(), 17.0f) << "parent scaled: centre 2 + 2 x 8, half size 1";

  // Destroyed at the end of the frame, and gone from queries after it.
  engine.Destroy(box.GetObject());
  Step();
  auto hit = World().RayCast({0, 0, 0}, {1, 0, 0});
  EXPECT_FALSE(hit);
  EXPECT_EQ(World().ColliderCount(), 0);
}

// A collider that keeps moving lives in the moving set and goes back to the static one once it
// has rested for a second of physics steps; queries find it in either.
TEST_F(WorldQueryTest, MovingCollidersSettleBackToTheStaticSet) {
  BoxCollider& box = AddBox("lift", {5, 0, 0});
  AddBox("floor", {0, -2, 0}, {}, {10, 1, 10});
  EXPECT_EQ(World().MovingCount(), 0);
  for (int i = 0; i < 10; ++i) {
    box.GetTransform().SetPosition({5, 0.1f * static_cast<float>(i), 0});
    Step();
    EXPECT_EQ(World().MovingCount(), 1);
    auto hit = World().RayCast({5, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, &box);
  }
  Step(120);  // two seconds at rest
  EXPECT_EQ(World().MovingCount(), 0);
  auto hit = World().RayCast({5, 10, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &box);
  EXPECT_FLOAT_EQ(hit->point.y, 1.4f);
}

// A query that keeps a list of the static colliders around it (as a mover does) finds the same
// colliders with the same shapes as a plain query, while it walks on and the scene changes under
// it: static pieces moved, resized, added, disabled, put on a layer without a bit and back.
TEST_F(WorldQueryTest, NearListQueriesAgreeWithPlainQueries) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-20, 20);
  std::uniform_real_distribution<float> size(0.3f, 3);
  std::vector<BoxCollider*> boxes;
  for (int i = 0; i < 300; ++i) {
    boxes.push_back(&AddBox("b", {pos(rng), pos(rng) * 0.2f, pos(rng) * 0.2f}, {},
                            {size(rng), size(rng), size(rng)}, i % 3));
    if (i % 9 == 0) boxes.back()->isTrigger = true;
  }
  Step();
  using Found = std::vector<std::pair<const Collider*, Aabb>>;
  auto sorted = [](Found found) {
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first->Id() < b.first->Id(); });
    return found;
  };
  NearList near;
  int compared = 0;
  auto compare = [&](Vector3 at, const char* what) {
    const Aabb box{at - Vector3(0.8f, 1.2f, 0.8f), at + Vector3(0.8f, 1.2f, 0.8f)};
    Found plain, kept;
    World().QueryAabb(box, kAllLayers, QueryTriggers::Ignore,
                      [&](Collider& c, const WorldShape& shape, const BoxFrame&) {
                        plain.push_back({&c, BoundsOf(shape)});
                      });
    World().QueryAabbNear(near, box, 2.0f,
                          [&](Collider& c, const WorldShape& shape, const BoxFrame&) {
                            kept.push_back({&c, BoundsOf(shape)});
                          });
    plain = sorted(plain);
    kept = sorted(kept);
    ASSERT_EQ(kept.size(), plain.size()) << what << " at x = " << at.x;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(kept[i].first, plain[i].first) << what << " at x = " << at.x;
      EXPECT_EQ(kept[i].second.min, plain[i].second.min) << what << " at x = " << at.x;
      EXPECT_EQ(kept[i].second.max, plain[i].second.max) << what << " at x = " << at.x;
    }
    compared += plain.empty() ? 0 : 1;
  };
  // Walk along x in runner-sized steps; every few steps something near the walker changes.
  for (int step = 0; step < 400; ++step) {
    const Vector3 at(-20.0f + 0.1f * static_cast<float>(step), 0, 0);
    compare(at, "walking");
    BoxCollider& nearBy = *boxes[static_cast<std::size_t>(step) % boxes.size()];
    switch (step % 50) {
      case 10:
        nearBy.GetTransform().SetPosition(at + Vector3(0.5f, 0, 0));
        compare(at, "moved onto the walker");
        break;
      case 20:
        nearBy.size = Vector3(6, 6, 6);
        compare(at, "resized");
        break;
      case 25:
        AddBox("new", at + Vector3(1, 0, 0), {}, {1, 1, 1});
        compare(at, "added");
        break;
      case 30:
        boxes[7]->GetObject().layer = 99;  // no layer bit: the tree skips it
        boxes[7]->GetTransform().SetPosition(at);
        Step(120);  // back in the static set
        compare(at, "on a layer without a bit");
        boxes[7]->GetObject().layer = 1;
        compare(at, "back on a layer");
        break;
      case 40:
        nearBy.SetEnabled(false);
        compare(at, "disabled");
        nearBy.SetEnabled(true);
        compare(at, "enabled again");
        break;
      default:
        break;
    }
    if (step % 7 == 0) Step();
  }
  EXPECT_GT(compared, 100);  // the walk met colliders most of the way
}

TEST_F(WorldQueryTest, BadInputIsRefusedWithAnErrorLine) {
  AddBox("box", {5, 0, 0});
  ErrorLines errors;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(World().RayCast({0, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(World().RayCast({nan, 0, 0}, {1, 0, 0}));
  EXPECT_FALSE(World().RayCast({0, 0, 0}, {1, 0, 0}, nan));
  std::vector<Collider*> found{nullptr};
  World().OverlapSphere({5, 0, 0}, -1, kAllLayers, QueryTriggers::Collide, found);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(errors.lines.size(), 4u);
}

// Sizes at or below zero are raised to the smallest size with one error line each, when the
// collider is created (after a scene's fields are applied).
TEST_F(WorldQueryTest, ZeroAndNegativeSizesAreClampedWithAnErrorLine) {
  ErrorLines errors;
  SceneObject& object = engine.CreateObject("flat");
  engine.BeginBuildBatch();
  auto* box = object.AddComponent<BoxCollider>();
  box->size = Vector3(2, 0, -1);
  auto* sphere = object.AddComponent<SphereCollider>();
  sphere->radius = 0;
  auto* capsule = object.AddComponent<CapsuleCollider>();
  capsule->height = -2;
  capsule->direction = 5;
  engine.EndBuildBatch();
  EXPECT_EQ(box->size.Get(), Vector3(2, kMinColliderSize, kMinColliderSize));
  EXPECT_EQ(sphere->radius.Get(), kMinColliderSize);
  EXPECT_EQ(capsule->height.Get(), kMinColliderSize);
  EXPECT_EQ(capsule->direction.Get(), 1);
  ASSERT_EQ(errors.lines.size(), 4u);
  EXPECT_NE(errors.lines[0].find("flat"), std::string::npos) << errors.lines[0];
  EXPECT_NE(errors.lines[0].find("size"), std::string::npos) << errors.lines[0];
  // The clamped box is still a real (thin) box that rays hit.
  sphere->SetEnabled(false);
  capsule->SetEnabled(false);
  auto hit = World().RayCast({0, 5, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, box);
  EXPECT_FLOAT_EQ(hit->distance, 5.0f - kMinColliderSize / 2);
  EXPECT_EQ(hit->normal, Vector3(0, 1, 0));
}

// Scene files set collider fields through the registry.
TEST_F(WorldQueryTest, RegisteredFieldsSetTheShape) {
  struct NoRefs : ReferenceResolver {
    SceneObject* ObjectById(std::int64_t) override { return nullptr; }
    Component* ComponentById(std::int64_t) override { return nullptr; }
  } refs;
  const TypeInfo* kind = Registry::Global().FindKind("BoxCollider");
  ASSERT_NE(kind, nullptr);
  SceneObject& object = engine.CreateObject("loaded");
  Component* component = object.AddComponent(*kind);
  ASSERT_NE(component, nullptr);
  std::string error;
  ASSERT_TRUE(
      kind->FindField("size")->read(*component, nlohmann::json::array({4, 1, 1}), refs, error))
      << error;
  ASSERT_TRUE(
      kind->FindField("center")->read(*component, nlohmann::json::array({1, 0, 0}), refs, error))
      << error;
  ASSERT_TRUE(kind->FindField("isTrigger")->read(*component, true, refs, error)) << error;
  EXPECT_FALSE(kind->FindField("size")->read(*component, "big", refs, error));
  auto hit = World().RayCast({-10, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(hit->distance, 9.0f);
  EXPECT_FALSE(World().RayCast({-10, 0, 0}, {1, 0, 0}, kInfinity, kDefaultRaycastLayers,
                               QueryTriggers::Ignore));
  EXPECT_EQ(kind->FindField("size")->write(*component), nlohmann::json::array({4, 1, 1}));

  for (const char* name : {"SphereCollider", "CapsuleCollider"}) {
    const TypeInfo* other = Registry::Global().FindKind(name);
    ASSERT_NE(other, nullptr) << name;
    EXPECT_NE(other->FindField("radius"), nullptr);
    EXPECT_NE(other->FindField("center"), nullptr);
    EXPECT_NE(other->FindField("isTrigger"), nullptr);
  }
  EXPECT_NE(Registry::Global().FindKind("CapsuleCollider")->FindField("direction"), nullptr);
  EXPECT_NE(Registry::Global().FindKind("CapsuleCollider")->FindField("height"), nullptr);
}

// A random scene of boxes (half of them turned), spheres and capsules on four layers, with a
// few on a fifth: the world's answers, masked or not, must equal a test of every collider,
// before and after half of them move and a fifth of them change layer.
TEST_F(WorldQueryTest, BroadphaseAgreesWithBruteForce) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> pos(-60, 60);
  std::uniform_real_distribution<float> size(0.2f, 4);
  std::uniform_real_distribution<float> angle(0, 360);
  std::vector<Collider*> colliders;
  for (int i = 0; i < 800; ++i) {
    Vector3 p(pos(rng), pos(rng), pos(rng) * 0.2f);
    int kind = i % 5;
    if (kind < 3) {
      Vector3 euler = i % 2 ? Vector3(angle(rng), angle(rng), angle(rng))
                            : Vector3(0, 90.0f * static_cast<float>(i % 4), 0);
      colliders.push_back(&AddBox("b", p, euler, {size(rng), size(rng), size(rng)}, i % 4));
    } else if (kind == 3) {
      colliders.push_back(&AddSphere("s", p, size(rng) * 0.5f, i % 4));
    } else {
      colliders.push_back(
          &AddCapsule("c", p, size(rng) * 0.3f, size(rng) * 2, i % 3, {angle(rng), 0, 0}));
    }
    if (i % 7 == 0) colliders.back()->isTrigger = true;
    if (i % 50 == 7) colliders.back()->GetObject().layer = 12;
  }
  // Every layer; two of the four; the few on layer 12; all but layer 2.
  const std::uint32_t masks[] = {kAllLayers, LayerBit(1) | LayerBit(3), LayerBit(12),
                                 kDefaultRaycastLayers};

  auto brute = [&](Vector3 origin, Vector3 dir, float maxDistance, std::uint32_t mask,
                   QueryTriggers triggers) {
    const Collider* best = nullptr;
    RayShapeHit bestHit;
    for (const Collider* c : colliders) {
      if (!(LayerBit(c->Layer()) & mask)) continue;
      if (triggers == QueryTriggers::Ignore && c->isTrigger) continue;
      WorldShape shape = c->GetWorldShape();
      BoxFrame frame = shape.kind == ShapeKind::Box ? MakeBoxFrame(shape.box) : BoxFrame{};
      RayShapeHit hit;
      if (!RayShape(origin, dir, shape, frame, maxDistance, hit)) continue;
      if (!best || hit.distance < bestHit.distance ||
          (hit.distance == bestHit.distance && c->Id() < best->Id())) {
        best = c;
        bestHit = hit;
      }
    }
    return std::make_pair(best, bestHit);
  };

  auto compare = [&](int rays) {
    std::uniform_real_distribution<float> dir(-1, 1);
    int hits = 0;
    for (int r = 0; r < rays; ++r) {
      Vector3 origin(pos(rng), pos(rng), pos(rng) * 0.2f);
      Vector3 d =
          r % 3 == 0 ? Vector3(dir(rng), dir(rng), 0) : Vector3(dir(rng), dir(rng), dir(rng));
      if (r % 5 == 0) d = Vector3(r % 2 ? 1.0f : -1.0f, 0, 0);
      d = d.Normalized();
      if (d == Vector3()) continue;
      float maxDistance = r % 2 ? 20.0f : kInfinity;
      std::uint32_t mask = masks[r % 4];
      QueryTriggers triggers = r % 3 == 2 ? QueryTriggers::Ignore : QueryTriggers::Collide;
      // The world normalizes the direction it is given; the reference must use the same one.
      auto expected = brute(origin, d / std::sqrt(Vector3::Dot(d, d)), maxDistance, mask, triggers);
      auto hit = World().RayCast(origin, d, maxDistance, mask, triggers);
      ASSERT_EQ(hit.has_value(), expected.first != nullptr) << "ray " << r;
      if (!hit) continue;
      ++hits;
      EXPECT_EQ(hit->collider, expected.first) << "ray " << r;
      EXPECT_EQ(hit->distance, expected.second.distance) << "ray " << r;
      EXPECT_EQ(hit->normal, expected.second.normal) << "ray " << r;
    }
    EXPECT_GT(hits, rays / 10);  // the scene is dense enough to test something
  };
  compare(1500);

  // Overlap queries against the exact test of every collider.
  auto compareOverlaps = [&](int queries) {
    std::vector<Collider*> found;
    for (int q = 0; q < queries; ++q) {
      const std::uint32_t mask = masks[q % 4];
      WorldShape shape;
      Vector3 c(pos(rng), pos(rng), pos(rng) * 0.2f);
      BoxFrame frame{};
      if (q % 3 == 0) {
        shape.kind = ShapeKind::Sphere;
        shape.sphere = {c, size(rng)};
        World().OverlapSphere(c, shape.sphere.radius, mask, QueryTriggers::Collide, found);
      } else if (q % 3 == 1) {
        shape.kind = ShapeKind::Capsule;
        shape.capsule = {c, c + Vector3(size(rng), size(rng), 0), size(rng) * 0.5f};
        World().OverlapCapsule(shape.capsule.a, shape.capsule.b, shape.capsule.radius, mask,
                               QueryTriggers::Collide, found);
      } else {
        shape.kind = ShapeKind::Box;
        shape.box = {c, {size(rng), size(rng), size(rng)}, Quaternion::Euler(angle(rng), 0, 0)};
        frame = MakeBoxFrame(shape.box);
        World().OverlapBox(c, shape.box.halfExtents, shape.box.rotation, mask,
                           QueryTriggers::Collide, found);
      }
      std::vector<Collider*> expected;
      for (Collider* other : colliders) {
        if (!(LayerBit(other->Layer()) & mask)) continue;
        WorldShape o = other->GetWorldShape();
        BoxFrame of = o.kind == ShapeKind::Box ? MakeBoxFrame(o.box) : BoxFrame{};
        if (ShapesOverlap(shape, frame, o, of)) expected.push_back(other);
      }
      EXPECT_EQ(found, expected) << "query " << q;
    }
  };
  compareOverlaps(300);

  // Half of them move, turn or change size; the next queries must agree again.
  for (std::size_t i = 0; i < colliders.size(); i += 2) {
    Transform& t = colliders[i]->GetTransform();
    t.SetPosition(t.Position() + Vector3(size(rng), -size(rng), 0));
    if (i % 4 == 0) t.SetEulerAngles({0, 0, angle(rng)});
    if (auto* box = dynamic_cast<BoxCollider*>(colliders[i]); box && i % 3 == 0) {
      box->size = Vector3(size(rng), size(rng), size(rng));
    }
  }
  // A fifth change layer, moved or not: some onto layer 12, the rest to the next of the four.
  for (std::size_t i = 1; i < colliders.size(); i += 5) {
    SceneObject& object = colliders[i]->GetObject();
    object.layer = i % 50 == 1 ? 12 : (object.layer + 1) % 4;
  }
  compare(1000);
  compareOverlaps(200);
}

}  // namespace
}  // namespace lapdash::testing
