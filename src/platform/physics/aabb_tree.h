// A dynamic AABB tree: the broadphase that finds, in logarithmic time, which colliders a box or
// a ray may touch.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/math/vector3.h"
#include "platform/physics/shapes.h"

namespace lapdash {

// A ray prepared for box tests: origin, unit direction and the reciprocal of the direction.
struct PreparedRay {
  Vector3 origin;
  Vector3 direction;
  Vector3 inverse;   // 1 / direction per axis (unused on a parallel axis)
  int parallel = 0;  // bit i set: the direction's axis i is zero

  // Prepares a ray; direction should be unit length.
  static PreparedRay Make(Vector3 origin, Vector3 direction);
};

// The distance along ray where it enters box, or a negative number when it misses the box
// within [0, maxT]. Boundaries count as inside (a ray touching a face enters the box).
inline float RayEnterAabb(const PreparedRay& ray, const Aabb& box, float maxT) {
  // Inline and unrolled: the broadphase walk spends most of its time here. The parallel test
  // branches the same way at every node of one ray, so it predicts well.
  float tMin = 0.0f;
  float tMax = maxT;
  auto slab = [&](int bit, float o, float inverse, float lo, float hi) {
    if (ray.parallel & bit) return o >= lo && o <= hi;
    float t1 = (lo - o) * inverse;
    float t2 = (hi - o) * inverse;
    tMin = std::max(tMin, std::min(t1, t2));
    tMax = std::min(tMax, std::max(t1, t2));
    return true;
  };
  if (!slab(1, ray.origin.x, ray.inverse.x, box.min.x, box.max.x)) return -1.0f;
  if (!slab(2, ray.origin.y, ray.inverse.y, box.min.y, box.max.y)) return -1.0f;
  if (!slab(4, ray.origin.z, ray.inverse.z, box.min.z, box.max.z)) return -1.0f;
  return tMin <= tMax ? tMin : -1.0f;
}

// Whether two boxes overlap (touching counts).
inline bool AabbOverlap(const Aabb& a, const Aabb& b) {
  // Bitwise ands: six comparisons without six unpredictable branches.
  return (a.min.x <= b.max.x) & (b.min.x <= a.max.x) & (a.min.y <= b.max.y) & (b.min.y <= a.max.y) &
         (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
}

// Whether outer holds inner whole.
inline bool AabbContains(const Aabb& outer, const Aabb& inner) {
  return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
         inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

// The smallest box holding both.
inline Aabb AabbUnion(const Aabb& a, const Aabb& b) {
  return {Vector3::Min(a.min, b.min), Vector3::Max(a.max, b.max)};
}

// Half the surface area of a box: the cost measure of the tree.
inline float AabbHalfArea(const Aabb& a) {
  Vector3 d = a.max - a.min;
  return d.x * d.y + d.y * d.z + d.z * d.x;
}

// A box grown by margin units on every side.
inline Aabb AabbFatten(const Aabb& a, float margin) {
  Vector3 m(margin, margin, margin);
  return {a.min - m, a.max + m};
}

// A dynamic bounding-volume tree of fattened boxes, each leaf carrying one user number and a set
// of layer bits. Leaves are inserted by the surface-area cost and the tree is kept balanced by
// rotations. Every inner node keeps the union of the layer bits below it, so that a query with
// a mask skips whole subtrees that hold none of its layers.
class AabbTree {
 public:
  // "No node".
  static constexpr std::int32_t kNull = -1;
  // Every layer bit: the mask of a query that takes every leaf, the layers of a leaf that
  // every query takes.
  static constexpr std::uint32_t kEveryLayer = 0xFFFFFFFFu;

  // Adds a leaf for a tight box grown by margin units (and stretched along displacement, the
  // last move in units, as Move does) with layer bits; returns the leaf's id.
  std::int32_t Insert(const Aabb& tight, std::int32_t userData, float margin,
                      Vector3 displacement = {}, std::uint32_t layers = kEveryLayer);
  // Removes a leaf.
  void Remove(std::int32_t leaf);
  // Changes the layer bits of a leaf (its bounds stay).
  void SetLayers(std::int32_t leaf, std::uint32_t layers);
  // Updates a leaf to a new tight box; it is reinserted (grown by margin, and stretched along
  // displacement so that a steady mover stays inside for several more moves) only when the box
  // left its fattened bounds or they became much too large. True when reinserted.
  bool Move(std::int32_t leaf, const Aabb& tight, float margin, Vector3 displacement = {});
  // Rebuilds the whole tree top-down by the surface-area heuristic; leaf ids are kept.
  void Rebuild();
  // Removes every leaf.
  void Clear();

  // The fattened bounds of a leaf.
  const Aabb& FatBounds(std::int32_t leaf) const { return nodes_[Index(leaf)].box; }
  // The user number of a leaf.
  std::int32_t UserData(std::int32_t leaf) const { return nodes_[Index(leaf)].user; }
  // The layer bits of a leaf.
  std::uint32_t Layers(std::int32_t leaf) const { return nodes_[Index(leaf)].layers; }
  // The number of leaves.
  int LeafCount() const { return leafCount_; }
  // The height of the tree (0 for one leaf or none).
  int Height() const { return root_ == kNull ? 0 : nodes_[Index(root_)].height; }
  // Sum of the half areas of the inner nodes over the root's: lower is a better tree.
  float AreaRatio() const;
  // Grows whenever a leaf's fattened bounds change (insert, remove, reinsert, rebuild): a list
  // of leaves met by a query stays valid while it does not.
  std::uint64_t Version() const { return version_; }
  // Checks parent links, heights, bounds and layer unions; false when the tree is broken (for
  // tests).
  bool Validate() const;

  // Calls visit(userData) for every leaf whose fattened bounds overlap box and whose layers
  // share a bit with layerMask; visit returns false to stop.
  template <typename Visit>
  void Query(const Aabb& box, Visit&& visit, std::uint32_t layerMask = kEveryLayer) const;

  // Walks the leaves a ray may hit within [0, maxT] whose layers share a bit with layerMask,
  // nearest boxes first. visit(userData, maxT) returns the new maxT (the distance of a hit it
  // found, or maxT to go on; negative stops). Leaves whose bounds are entered beyond the
  // current maxT are skipped.
  template <typename Visit>
  void RayCast(const PreparedRay& ray, float maxT, Visit&& visit,
               std::uint32_t layerMask = kEveryLayer) const;

 private:
  struct Node {
    Aabb box;
    std::int32_t parent = kNull;  // next free node while on the free list
    std::int32_t child1 = kNull;  // kNull for a leaf
    std::int32_t child2 = kNull;
    std::int32_t height = 0;  // 0 for a leaf, -1 while free
    std::int32_t user = 0;
    std::uint32_t layers = 0;  // a leaf's own bits; an inner node's: the union below it
    bool IsLeaf() const { return child1 == kNull; }
  };

  static std::size_t Index(std::int32_t id) { return static_cast<std::size_t>(id); }
  Aabb FattenAhead(std::int32_t leaf, const Aabb& tight, float margin, Vector3 displacement) const;
  std::int32_t AllocateNode();
  void FreeNode(std::int32_t id);
  void InsertLeaf(std::int32_t leaf);
  void RemoveLeaf(std::int32_t leaf);
  std::int32_t Balance(std::int32_t a);
  void FixUpwards(std::int32_t index);
  std::int32_t BuildRange(std::int32_t* leaves, int count);

  std::vector<Node> nodes_;
  std::int32_t root_ = kNull;
  std::int32_t freeList_ = kNull;
  int leafCount_ = 0;
  std::uint64_t version_ = 0;
  mutable std::vector<std::int32_t> stack_;
  mutable std::vector<std::pair<std::int32_t, float>> rayStack_;
  std::vector<std::int32_t> rebuildLeaves_;  // Rebuild's leaf list, kept for the next one
};

template <typename Visit>
void AabbTree::Query(const Aabb& box, Visit&& visit, std::uint32_t layerMask) const {
  if (root_ == kNull) return;
  // A depth-first walk holds at most height + 1 nodes; a balanced tree of a million leaves is
  // about 30 high, so a fixed array serves every real tree and the vector only a degenerate one.
  constexpr int kFixed = 128;
  std::int32_t fixed[kFixed];
  const bool deep = Height() + 2 > kFixed;
  std::int32_t* stack = fixed;
  if (deep) {
    stack_.resize(static_cast<std::size_t>(Height() + 2));
    stack = stack_.data();
  }
  int top = 0;
  stack[top++] = root_;
  while (top > 0) {
    const Node& node = nodes_[Index(stack[--top])];
    if ((node.layers & layerMask) == 0 || !AabbOverlap(node.box, box)) continue;
    if (node.IsLeaf()) {
      if (!visit(node.user)) return;
    } else {
      stack[top++] = node.child1;
      stack[top++] = node.child2;
    }
  }
}

template <typename Visit>
void AabbTree::RayCast(const PreparedRay& ray, float maxT, Visit&& visit,
                       std::uint32_t layerMask) const {
  if (root_ == kNull || (nodes_[Index(root_)].layers & layerMask) == 0) return;
  float rootEnter = RayEnterAabb(ray, nodes_[Index(root_)].box, maxT);
  if (rootEnter < 0.0f) return;
  // The walk keeps its own stack in a member so that a query allocates nothing once warm; a
  // visit must not start another ray cast on the same tree.
  // Descending, the walk keeps at most one entry per level: room for the whole height (and
  // some growth) is made once, not by doublings in the middle of a race.
  auto& stack = rayStack_;
  stack.clear();
  if (const auto room = static_cast<std::size_t>(Height() + 2); stack.capacity() < room)
    stack.reserve(std::max<std::size_t>(room, 64));
  stack.emplace_back(root_, rootEnter);
  while (!stack.empty()) {
    auto [id, enter] = stack.back();
    stack.pop_back();
    if (enter > maxT) continue;
    const Node* node = &nodes_[Index(id)];
    while (!node->IsLeaf()) {
      // A child without the mask's layers is missed like a box the ray does not enter.
      const Node& c1 = nodes_[Index(node->child1)];
      const Node& c2 = nodes_[Index(node->child2)];
      float enter1 = (c1.layers & layerMask) != 0 ? RayEnterAabb(ray, c1.box, maxT) : -1.0f;
      float enter2 = (c2.layers & layerMask) != 0 ? RayEnterAabb(ray, c2.box, maxT) : -1.0f;
      std::int32_t near = node->child1, far = node->child2;
      if (enter2 >= 0.0f && (enter1 < 0.0f || enter2 < enter1)) {
        std::swap(near, far);
        std::swap(enter1, enter2);
      }
      if (enter1 < 0.0f) {
        node = nullptr;
        break;
      }
      if (enter2 >= 0.0f) stack.emplace_back(far, enter2);
      node = &nodes_[Index(near)];
    }
    if (node == nullptr) continue;
    float next = visit(node->user, maxT);
    if (next < 0.0f) return;
    maxT = next;
  }
}

}  // namespace lapdash
