// The dynamic AABB tree against brute force under inserts, moves, removals, layer changes and
// rebuilds, with and without layer masks.
#include "platform/physics/aabb_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace lapdash {
namespace {

Aabb RandomBox(std::mt19937& rng, float spread) {
  std::uniform_real_distribution<float> pos(-spread, spread);
  std::uniform_real_distribution<float> size(0.1f, 3.0f);
  Vector3 c(pos(rng), pos(rng), pos(rng));
  Vector3 h(size(rng), size(rng), size(rng));
  return {c - h, c + h};
}

// Leaves on a layer of mask a ray can reach within maxT, by testing every box.
std::set<int> BruteRay(const std::vector<Aabb>& boxes, const std::vector<bool>& live,
                       const std::vector<std::uint32_t>& layers, std::uint32_t mask,
                       const PreparedRay& ray, float maxT) {
  std::set<int> hits;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (live[i] && (layers[i] & mask) != 0 && RayEnterAabb(ray, boxes[i], maxT) >= 0.0f) {
      hits.insert(static_cast<int>(i));
    }
  }
  return hits;
}

// A leaf's layer bits: one of eight layers, now and then none or two.
std::uint32_t RandomLayers(std::mt19937& rng) {
  const std::uint32_t bits = 1u << (rng() % 8);
  switch (rng() % 10) {
    case 0:
      return 0;
    case 1:
      return bits | 1u << (rng() % 8);
    default:
      return bits;
  }
}

class AabbTreeTest : public ::testing::Test {
 protected:
  // Tight boxes by user number; the tree holds them fattened by kMargin.
  static constexpr float kMargin = 0.1f;
  std::mt19937 rng{1234};
  AabbTree tree;
  std::vector<Aabb> boxes;
  std::vector<std::int32_t> leaves;
  std::vector<bool> live;
  std::vector<std::uint32_t> layers;  // by user number

  // Adds n leaves, every one on all layers or each on random layer bits.
  void Fill(int n, bool randomLayers = false) {
    for (int i = 0; i < n; ++i) {
      boxes.push_back(RandomBox(rng, 100));
      layers.push_back(randomLayers ? RandomLayers(rng) : AabbTree::kEveryLayer);
      leaves.push_back(tree.Insert(boxes.back(), i, kMargin, {}, layers.back()));
      live.push_back(true);
    }
  }

  // Every query box must report exactly the live leaves on a layer of mask whose fat bounds
  // overlap it, and every such tight box that overlaps must be among them.
  void CheckQueries(int count, std::uint32_t mask = AabbTree::kEveryLayer) {
    for (int q = 0; q < count; ++q) {
      Aabb query = RandomBox(rng, 100);
      std::set<int> found;
      tree.Query(
          query,
          [&](std::int32_t user) {
            EXPECT_TRUE(found.insert(user).second) << "reported twice: " << user;
            return true;
          },
          mask);
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!live[i] || (layers[i] & mask) == 0) {
          EXPECT_FALSE(found.count(static_cast<int>(i))) << i;
          continue;
        }
        bool fat = AabbOverlap(tree.FatBounds(leaves[i]), query);
        EXPECT_EQ(found.count(static_cast<int>(i)) == 1, fat) << i;
        if (AabbOverlap(boxes[i], query)) {
          EXPECT_TRUE(found.count(static_cast<int>(i))) << i;
        }
      }
    }
  }

  // A ray walk that never shortens maxT must visit every leaf on a layer of mask whose tight box
  // the ray enters, and no leaf off the mask.
  void CheckRays(int count, std::uint32_t mask = AabbTree::kEveryLayer) {
    std::uniform_real_distribution<float> pos(-120, 120);
    std::uniform_real_distribution<float> dir(-1, 1);
    for (int q = 0; q < count; ++q) {
      Vector3 d(dir(rng), dir(rng), dir(rng));
      if (q % 4 == 0) d = Vector3(dir(rng), 0, 0);  // axis rays with zero components
      if (d.SqrMagnitude() == 0.0f) continue;
      PreparedRay ray = PreparedRay::Make({pos(rng), pos(rng), pos(rng)}, d.Normalized());
      float maxT = q % 2 ? 50.0f : 400.0f;
      std::set<int> visited;
      tree.RayCast(
          ray, maxT,
          [&](std::int32_t user, float t) {
            visited.insert(user);
            EXPECT_NE(layers[static_cast<std::size_t>(user)] & mask, 0u) << user;
            return t;
          },
          mask);
      for (int i : BruteRay(boxes, live, layers, mask, ray, maxT))
        EXPECT_TRUE(visited.count(i)) << i;
    }
  }
};

TEST_F(AabbTreeTest, InsertQueryAndRayMatchBruteForce) {
  Fill(2000);
  ASSERT_TRUE(tree.Validate());
  EXPECT_EQ(tree.LeafCount(), 2000);
  // Balanced by rotations: far from the 2000 levels of a degenerate list.
  EXPECT_LE(tree.Height(), 30);
  CheckQueries(200);
  CheckRays(300);
}

TEST_F(AabbTreeTest, MovesAndRemovalsKeepTheTreeWhole) {
  Fill(1000);
  std::uniform_int_distribution<int> pick(0, 999);
  std::uniform_real_distribution<float> step(-0.5f, 0.5f);
  for (int round = 0; round < 3000; ++round) {
    int i = pick(rng);
    if (!live[static_cast<std::size_t>(i)]) {
      boxes[static_cast<std::size_t>(i)] = RandomBox(rng, 100);
      leaves[static_cast<std::size_t>(i)] =
          tree.Insert(boxes[static_cast<std::size_t>(i)], i, kMargin);
      live[static_cast<std::size_t>(i)] = true;
    } else if (round % 5 == 0) {
      tree.Remove(leaves[static_cast<std::size_t>(i)]);
      live[static_cast<std::size_t>(i)] = false;
    } else {
      Vector3 delta(step(rng), step(rng), step(rng));
      Aabb& box = boxes[static_cast<std::size_t>(i)];
      box = {box.min + delta, box.max + delta};
      tree.Move(leaves[static_cast<std::size_t>(i)], box, kMargin);
      EXPECT_TRUE(AabbContains(tree.FatBounds(leaves[static_cast<std::size_t>(i)]), box));
    }
  }
  ASSERT_TRUE(tree.Validate());
  EXPECT_EQ(tree.LeafCount(), static_cast<int>(std::count(live.begin(), live.end(), true)));
  CheckQueries(100);
  CheckRays(200);
}

TEST_F(AabbTreeTest, RebuildKeepsLeavesAndTightensTheTree) {
  Fill(3000);
  float before = tree.AreaRatio();
  tree.Rebuild();
  ASSERT_TRUE(tree.Validate());
  EXPECT_EQ(tree.LeafCount(), 3000);
  EXPECT_LT(tree.AreaRatio(), before);
  // Leaf ids survive the rebuild and moves after it still work.
  for (std::size_t i = 0; i < 3000; i += 7) {
    EXPECT_EQ(tree.UserData(leaves[i]), static_cast<int>(i));
    Aabb& box = boxes[i];
    box = {box.min + Vector3(5, 0, 0), box.max + Vector3(5, 0, 0)};
    tree.Move(leaves[i], box, kMargin);
  }
  ASSERT_TRUE(tree.Validate());
  CheckQueries(100);
  CheckRays(200);
}

// Masked walks skip the subtrees without the mask's layers and nothing else, while layers
// change, leaves move, come and go, and the tree is rebuilt.
TEST_F(AabbTreeTest, LayerMasksMatchBruteForceThroughChanges) {
  Fill(2000, true);
  const std::uint32_t masks[] = {1u << 3, 1u << 0 | 1u << 6,    0xF0u, 1u << 20,
                                 0u,      AabbTree::kEveryLayer};
  auto checkAll = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(tree.Validate());
    for (std::uint32_t mask : masks) {
      SCOPED_TRACE(mask);
      CheckQueries(20, mask);
      CheckRays(40, mask);
    }
  };
  checkAll("inserted");

  std::uniform_int_distribution<int> pick(0, 1999);
  std::uniform_real_distribution<float> step(-2.0f, 2.0f);
  for (int round = 0; round < 4000; ++round) {
    const std::size_t i = static_cast<std::size_t>(pick(rng));
    if (!live[i]) {
      boxes[i] = RandomBox(rng, 100);
      layers[i] = RandomLayers(rng);
      leaves[i] = tree.Insert(boxes[i], static_cast<std::int32_t>(i), kMargin, {}, layers[i]);
      live[i] = true;
    } else if (round % 7 == 0) {
      tree.Remove(leaves[i]);
      live[i] = false;
    } else if (round % 3 == 0) {
      layers[i] = RandomLayers(rng);
      tree.SetLayers(leaves[i], layers[i]);
      EXPECT_EQ(tree.Layers(leaves[i]), layers[i]);
    } else {
      // Moves far enough to leave the fattened box: the leaf is reinserted with its layers.
      Vector3 delta(step(rng), step(rng), step(rng));
      boxes[i] = {boxes[i].min + delta, boxes[i].max + delta};
      tree.Move(leaves[i], boxes[i], kMargin, delta);
    }
  }
  checkAll("changed");
  tree.Rebuild();
  checkAll("rebuilt");
}

// The nearest-first walk with a shrinking maxT finds the nearest box entry.
TEST_F(AabbTreeTest, NearestFirstRayFindsTheNearestEntry) {
  Fill(2000);
  std::uniform_real_distribution<float> pos(-120, 120);
  std::uniform_real_distribution<float> dir(-1, 1);
  for (int q = 0; q < 300; ++q) {
    Vector3 d(dir(rng), dir(rng), dir(rng));
    if (d.SqrMagnitude() < 1e-4f) continue;
    PreparedRay ray = PreparedRay::Make({pos(rng), pos(rng), pos(rng)}, d.Normalized());
    float best = 1000.0f;
    tree.RayCast(ray, 1000.0f, [&](std::int32_t user, float maxT) {
      float t = RayEnterAabb(ray, boxes[static_cast<std::size_t>(user)], maxT);
      if (t >= 0.0f && t < best) best = t;
      return std::min(best, maxT);
    });
    float brute = 1000.0f;
    for (const Aabb& box : boxes) {
      float t = RayEnterAabb(ray, box, 1000.0f);
      if (t >= 0.0f) brute = std::min(brute, t);
    }
    EXPECT_EQ(best, brute);
  }
}

TEST(RayEnterAabbTest, FacesEdgesAndParallelRays) {
  const Aabb box{{-1, -1, -1}, {1, 1, 1}};
  struct Case {
    Vector3 origin, direction;
    float maxT, expected;  // expected < 0: a miss
  };
  const Case cases[] = {
      {{-5, 0, 0}, {1, 0, 0}, 100, 4},        {{-5, 0, 0}, {1, 0, 0}, 3.9f, -1},  // too short
      {{-5, 0, 0}, {-1, 0, 0}, 100, -1},                                          // pointing away
      {{-5, 1, 0}, {1, 0, 0}, 100, 4},         // along the top face: touching counts
      {{-5, 1.001f, 0}, {1, 0, 0}, 1e9f, -1},  // parallel, just above: a miss even very long
      {{0, 0, 0}, {0, 0, 1}, 100, 0},          // from inside: enters at once
  };
  for (const Case& c : cases) {
    float t = RayEnterAabb(PreparedRay::Make(c.origin, c.direction), box, c.maxT);
    if (c.expected < 0) {
      EXPECT_LT(t, 0.0f) << c.origin.ToString();
    } else {
      EXPECT_FLOAT_EQ(t, c.expected) << c.origin.ToString();
    }
  }
}

}  // namespace
}  // namespace lapdash
