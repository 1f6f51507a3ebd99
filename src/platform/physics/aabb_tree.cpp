#include "platform/physics/aabb_tree.h"

#include <algorithm>
#include <utility>

namespace lapdash {

PreparedRay PreparedRay::Make(Vector3 origin, Vector3 direction) {
  PreparedRay ray;
  ray.origin = origin;
  ray.direction = direction;
  for (int i = 0; i < 3; ++i) {
    // A zero axis would give 0 * infinity = NaN on a box face; such an axis is tested by
    // containment instead (boundary included, like the faces of the other axes).
    if (direction[i] == 0.0f) {
      ray.parallel |= 1 << i;
      ray.inverse[i] = 0.0f;
    } else {
      ray.inverse[i] = 1.0f / direction[i];
    }
  }
  return ray;
}

std::int32_t AabbTree::AllocateNode() {
  if (freeList_ == kNull) {
    nodes_.emplace_back();
    return static_cast<std::int32_t>(nodes_.size() - 1);
  }
  std::int32_t id = freeList_;
  freeList_ = nodes_[Index(id)].parent;
  nodes_[Index(id)] = Node{};
  return id;
}

void AabbTree::FreeNode(std::int32_t id) {
  Node& node = nodes_[Index(id)];
  node.parent = freeList_;
  node.height = -1;
  node.child1 = kNull;
  node.child2 = kNull;
  freeList_ = id;
}

// The fattened box of a leaf: the tight box grown by margin, plus room for several more moves
// like the last one (Box2D's predictive fattening). How many varies from one reinsertion to the
// next: leaves that start moving together at one speed (runners at a start line) would
// otherwise all leave their boxes on the same step, again and again, and that step would pay
// for all their reinserts and near-volume walks at once.
Aabb AabbTree::FattenAhead(std::int32_t leaf, const Aabb& tight, float margin,
                           Vector3 displacement) const {
  Aabb fat = AabbFatten(tight, margin);
  if (displacement == Vector3()) return fat;
  // Between 6 and 10 moves ahead, picked by a hash of the leaf and the tree's version.
  std::uint64_t hash =
      (version_ ^ (std::uint64_t{static_cast<std::uint32_t>(leaf)} << 32)) * 0x9E3779B97F4A7C15ull;
  float ahead = 6.0f + 4.0f * static_cast<float>(hash >> 40) / static_cast<float>(1 << 24);
  for (int i = 0; i < 3; ++i) {
    float stretch = displacement[i] * ahead;
    if (stretch < 0.0f) {
      fat.min[i] += stretch;
    } else {
      fat.max[i] += stretch;
    }
  }
  return fat;
}

std::int32_t AabbTree::Insert(const Aabb& tight, std::int32_t userData, float margin,
                              Vector3 displacement, std::uint32_t layers) {
  std::int32_t leaf = AllocateNode();
  Node& node = nodes_[Index(leaf)];
  node.box = FattenAhead(leaf, tight, margin, displacement);
  node.user = userData;
  node.height = 0;
  node.layers = layers;
  InsertLeaf(leaf);
  ++leafCount_;
  ++version_;
  return leaf;
}

void AabbTree::Remove(std::int32_t leaf) {
  RemoveLeaf(leaf);
  FreeNode(leaf);
  --leafCount_;
  ++version_;
}

void AabbTree::SetLayers(std::int32_t leaf, std::uint32_t layers) {
  nodes_[Index(leaf)].layers = layers;
  // Up to the first ancestor whose union stays as it was: those above it cannot change.
  for (std::int32_t id = nodes_[Index(leaf)].parent; id != kNull; id = nodes_[Index(id)].parent) {
    Node& node = nodes_[Index(id)];
    const std::uint32_t joined =
        nodes_[Index(node.child1)].layers | nodes_[Index(node.child2)].layers;
    if (joined == node.layers) return;
    node.layers = joined;
  }
}

bool AabbTree::Move(std::int32_t leaf, const Aabb& tight, float margin, Vector3 displacement) {
  const Aabb& fat = nodes_[Index(leaf)].box;
  // Keep the leaf while it still holds the shape and is not far larger than it would be when
  // made anew (a shrunken shape in a stale box slows every query that passes by). The look-ahead
  // only adds to that new box, so the box without it settles most calls.
  const bool holds = AabbContains(fat, tight);
  const float fatArea = AabbHalfArea(fat);
  if (holds && fatArea <= 4.0f * AabbHalfArea(AabbFatten(tight, margin))) return false;
  Aabb wanted = FattenAhead(leaf, tight, margin, displacement);
  if (holds && fatArea <= 4.0f * AabbHalfArea(wanted)) return false;
  RemoveLeaf(leaf);
  nodes_[Index(leaf)].box = wanted;
  InsertLeaf(leaf);
  ++version_;
  return true;
}

void AabbTree::Clear() {
  nodes_.clear();
  root_ = kNull;
  freeList_ = kNull;
  leafCount_ = 0;
  ++version_;
}

void AabbTree::InsertLeaf(std::int32_t leaf) {
  if (root_ == kNull) {
    root_ = leaf;
    nodes_[Index(leaf)].parent = kNull;
    return;
  }
  const Aabb leafBox = nodes_[Index(leaf)].box;
  // Walk down to the sibling with the least added surface area (the branch-and-bound-free
  // greedy descent): stop where pairing here costs less than going into either child. A node's
  // own area and its area joined with the leaf come down from the step above, which worked them
  // out while weighing it as a child.
  std::int32_t index = root_;
  float area = AabbHalfArea(nodes_[Index(index)].box);
  float combined = AabbHalfArea(AabbUnion(nodes_[Index(index)].box, leafBox));
  while (!nodes_[Index(index)].IsLeaf()) {
    const Node& node = nodes_[Index(index)];
    float cost = 2.0f * combined;
    float inheritance = 2.0f * (combined - area);
    struct Choice {
      float cost, area, joined;
    };
    auto weigh = [&](std::int32_t child) {
      const Node& c = nodes_[Index(child)];
      float joined = AabbHalfArea(AabbUnion(leafBox, c.box));
      if (c.IsLeaf()) return Choice{joined + inheritance, 0.0f, joined};
      float childArea = AabbHalfArea(c.box);
      return Choice{joined - childArea + inheritance, childArea, joined};
    };
    Choice choice1 = weigh(node.child1);
    Choice choice2 = weigh(node.child2);
    if (cost < choice1.cost && cost < choice2.cost) break;
    const bool first = choice1.cost < choice2.cost;
    index = first ? node.child1 : node.child2;
    area = first ? choice1.area : choice2.area;
    combined = first ? choice1.joined : choice2.joined;
  }
  std::int32_t sibling = index;
  std::int32_t oldParent = nodes_[Index(sibling)].parent;
  std::int32_t newParent = AllocateNode();
  Node& parent = nodes_[Index(newParent)];
  parent.parent = oldParent;
  parent.box = AabbUnion(leafBox, nodes_[Index(sibling)].box);
  parent.height = nodes_[Index(sibling)].height + 1;
  parent.layers = nodes_[Index(sibling)].layers | nodes_[Index(leaf)].layers;
  parent.child1 = sibling;
  parent.child2 = leaf;
  nodes_[Index(sibling)].parent = newParent;
  nodes_[Index(leaf)].parent = newParent;
  if (oldParent == kNull) {
    root_ = newParent;
  } else if (nodes_[Index(oldParent)].child1 == sibling) {
    nodes_[Index(oldParent)].child1 = newParent;
  } else {
    nodes_[Index(oldParent)].child2 = newParent;
  }
  FixUpwards(nodes_[Index(leaf)].parent);
}

void AabbTree::RemoveLeaf(std::int32_t leaf) {
  if (leaf == root_) {
    root_ = kNull;
    return;
  }
  std::int32_t parent = nodes_[Index(leaf)].parent;
  std::int32_t grand = nodes_[Index(parent)].parent;
  std::int32_t sibling = nodes_[Index(parent)].child1 == leaf ? nodes_[Index(parent)].child2
                                                              : nodes_[Index(parent)].child1;
  nodes_[Index(sibling)].parent = grand;
  if (grand == kNull) {
    root_ = sibling;
    FreeNode(parent);
    return;
  }
  if (nodes_[Index(grand)].child1 == parent) {
    nodes_[Index(grand)].child1 = sibling;
  } else {
    nodes_[Index(grand)].child2 = sibling;
  }
  FreeNode(parent);
  FixUpwards(grand);
}

void AabbTree::FixUpwards(std::int32_t index) {
  while (index != kNull) {
    index = Balance(index);
    Node& node = nodes_[Index(index)];
    const Node& c1 = nodes_[Index(node.child1)];
    const Node& c2 = nodes_[Index(node.child2)];
    node.height = 1 + std::max(c1.height, c2.height);
    node.box = AabbUnion(c1.box, c2.box);
    node.layers = c1.layers | c2.layers;
    index = node.parent;
  }
}

// Rotates the taller grandchild up when the two subtrees of a differ in height by more than
// one; returns the node now in a's place.
std::int32_t AabbTree::Balance(std::int32_t iA) {
  Node& a = nodes_[Index(iA)];
  if (a.IsLeaf() || a.height < 2) return iA;
  std::int32_t iB = a.child1;
  std::int32_t iC = a.child2;
  Node& b = nodes_[Index(iB)];
  Node& c = nodes_[Index(iC)];
  int balance = c.height - b.height;

  auto relinkParent = [&](std::int32_t oldChild, std::int32_t newChild, std::int32_t parent) {
    if (parent == kNull) {
      root_ = newChild;
    } else if (nodes_[Index(parent)].child1 == oldChild) {
      nodes_[Index(parent)].child1 = newChild;
    } else {
      nodes_[Index(parent)].child2 = newChild;
    }
  };

  if (balance > 1) {  // c is taller: c goes up
    std::int32_t iF = c.child1;
    std::int32_t iG = c.child2;
    Node& f = nodes_[Index(iF)];
    Node& g = nodes_[Index(iG)];
    c.child1 = iA;
    c.parent = a.parent;
    a.parent = iC;
    relinkParent(iA, iC, c.parent);
    if (f.height > g.height) {
      c.child2 = iF;
      a.child2 = iG;
      g.parent = iA;
      a.box = AabbUnion(b.box, g.box);
      c.box = AabbUnion(a.box, f.box);
      a.height = 1 + std::max(b.height, g.height);
      c.height = 1 + std::max(a.height, f.height);
      a.layers = b.layers | g.layers;
      c.layers = a.layers | f.layers;
    } else {
      c.child2 = iG;
      a.child2 = iF;
      f.parent = iA;
      a.box = AabbUnion(b.box, f.box);
      c.box = AabbUnion(a.box, g.box);
      a.height = 1 + std::max(b.height, f.height);
      c.height = 1 + std::max(a.height, g.height);
      a.layers = b.layers | f.layers;
      c.layers = a.layers | g.layers;
    }
    return iC;
  }
  if (balance < -1) {  // b is taller: b goes up
    std::int32_t iD = b.child1;
    std::int32_t iE = b.child2;
    Node& d = nodes_[Index(iD)];
    Node& e = nodes_[Index(iE)];
    b.child1 = iA;
    b.parent = a.parent;
    a.parent = iB;
    relinkParent(iA, iB, b.parent);
    if (d.height > e.height) {
      b.child2 = iD;
      a.child1 = iE;
      e.parent = iA;
      a.box = AabbUnion(c.box, e.box);
      b.box = AabbUnion(a.box, d.box);
      a.height = 1 + std::max(c.height, e.height);
      b.height = 1 + std::max(a.height, d.height);
      a.layers = c.layers | e.layers;
      b.layers = a.layers | d.layers;
    } else {
      b.child2 = iE;
      a.child1 = iD;
      d.parent = iA;
      a.box = AabbUnion(c.box, d.box);
      b.box = AabbUnion(a.box, e.box);
      a.height = 1 + std::max(c.height, d.height);
      b.height = 1 + std::max(a.height, e.height);
      a.layers = c.layers | d.layers;
      b.layers = a.layers | e.layers;
    }
    return iB;
  }
  return iA;
}

void AabbTree::Rebuild() {
  if (root_ == kNull) return;
  // The leaf list is kept between rebuilds: the static trees are rebuilt as runners come to
  // rest, in the middle of a race.
  std::vector<std::int32_t>& leaves = rebuildLeaves_;
  leaves.clear();
  leaves.reserve(static_cast<std::size_t>(leafCount_));
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    Node& node = nodes_[i];
    if (node.height < 0) continue;  // already free
    if (node.IsLeaf()) {
      leaves.push_back(static_cast<std::int32_t>(i));
    } else {
      FreeNode(static_cast<std::int32_t>(i));
    }
  }
  root_ = BuildRange(leaves.data(), static_cast<int>(leaves.size()));
  ++version_;
  nodes_[Index(root_)].parent = kNull;
}

// Builds a subtree over leaves[0, count) by binned surface-area splits of the leaf centres.
std::int32_t AabbTree::BuildRange(std::int32_t* leaves, int count) {
  if (count == 1) return leaves[0];
  Aabb centres{nodes_[Index(leaves[0])].box.min, nodes_[Index(leaves[0])].box.min};
  auto centreOf = [&](std::int32_t id) {
    const Aabb& box = nodes_[Index(id)].box;
    return (box.min + box.max) * 0.5f;
  };
  for (int i = 0; i < count; ++i) {
    Vector3 c = centreOf(leaves[i]);
    centres.min = Vector3::Min(centres.min, c);
    centres.max = Vector3::Max(centres.max, c);
  }
  Vector3 extent = centres.max - centres.min;
  int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  int split = count / 2;
  if (extent[axis] > 0.0f) {
    constexpr int kBins = 16;
    struct Bin {
      Aabb box;
      int count = 0;
    };
    Bin bins[kBins];
    float scale = kBins / extent[axis];
    auto binOf = [&](std::int32_t id) {
      int b = static_cast<int>((centreOf(id)[axis] - centres.min[axis]) * scale);
      return std::clamp(b, 0, kBins - 1);
    };
    for (int i = 0; i < count; ++i) {
      Bin& bin = bins[binOf(leaves[i])];
      const Aabb& box = nodes_[Index(leaves[i])].box;
      bin.box = bin.count == 0 ? box : AabbUnion(bin.box, box);
      ++bin.count;
    }
    // Cost of splitting after bin k: left area × left count + right area × right count.
    float rightCost[kBins] = {};
    Aabb acc;
    int n = 0;
    for (int k = kBins - 1; k > 0; --k) {
      if (bins[k].count > 0) {
        acc = n == 0 ? bins[k].box : AabbUnion(acc, bins[k].box);
        n += bins[k].count;
      }
      rightCost[k] = n == 0 ? 0.0f : AabbHalfArea(acc) * static_cast<float>(n);
    }
    float bestCost = -1.0f;
    int bestBin = -1;
    n = 0;
    for (int k = 0; k < kBins - 1; ++k) {
      if (bins[k].count > 0) {
        acc = n == 0 ? bins[k].box : AabbUnion(acc, bins[k].box);
        n += bins[k].count;
      }
      if (n == 0 || n == count) continue;
      float cost = AabbHalfArea(acc) * static_cast<float>(n) + rightCost[k + 1];
      if (bestBin < 0 || cost < bestCost) {
        bestCost = cost;
        bestBin = k;
      }
    }
    if (bestBin >= 0) {
      std::int32_t* mid = std::partition(leaves, leaves + count,
                                         [&](std::int32_t id) { return binOf(id) <= bestBin; });
      split = static_cast<int>(mid - leaves);
    }
  }
  if (split <= 0 || split >= count) {
    split = count / 2;
    std::nth_element(leaves, leaves + split, leaves + count, [&](std::int32_t l, std::int32_t r) {
      return centreOf(l)[axis] < centreOf(r)[axis];
    });
  }
  std::int32_t left = BuildRange(leaves, split);
  std::int32_t right = BuildRange(leaves + split, count - split);
  std::int32_t id = AllocateNode();
  Node& node = nodes_[Index(id)];
  node.child1 = left;
  node.child2 = right;
  node.box = AabbUnion(nodes_[Index(left)].box, nodes_[Index(right)].box);
  node.height = 1 + std::max(nodes_[Index(left)].height, nodes_[Index(right)].height);
  node.layers = nodes_[Index(left)].layers | nodes_[Index(right)].layers;
  nodes_[Index(left)].parent = id;
  nodes_[Index(right)].parent = id;
  return id;
}

float AabbTree::AreaRatio() const {
  if (root_ == kNull) return 0.0f;
  float rootArea = AabbHalfArea(nodes_[Index(root_)].box);
  if (rootArea <= 0.0f) return 0.0f;
  float total = 0.0f;
  for (const Node& node : nodes_) {
    if (node.height > 0) total += AabbHalfArea(node.box);
  }
  return total / rootArea;
}

bool AabbTree::Validate() const {
  if (root_ == kNull) return leafCount_ == 0;
  if (nodes_[Index(root_)].parent != kNull) return false;
  int leaves = 0;
  std::vector<std::int32_t> todo{root_};
  while (!todo.empty()) {
    std::int32_t id = todo.back();
    todo.pop_back();
    const Node& node = nodes_[Index(id)];
    if (node.IsLeaf()) {
      if (node.height != 0) return false;
      ++leaves;
      continue;
    }
    const Node& c1 = nodes_[Index(node.child1)];
    const Node& c2 = nodes_[Index(node.child2)];
    if (c1.parent != id || c2.parent != id) return false;
    if (node.height != 1 + std::max(c1.height, c2.height)) return false;
    if (node.layers != (c1.layers | c2.layers)) return false;
    if (!AabbContains(node.box, c1.box) || !AabbContains(node.box, c2.box)) return false;
    todo.push_back(node.child1);
    todo.push_back(node.child2);
  }
  return leaves == leafCount_;
}

}  // namespace lapdash
