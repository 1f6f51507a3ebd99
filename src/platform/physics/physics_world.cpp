// Sections: registration and refresh; ray casts; overlap queries; trigger events.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/object_layer.h"
#include "platform/log/log.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/collider.h"
#include "platform/physics/overlap.h"
#include "platform/physics/ray_cast.h"

namespace lapdash {
namespace {

// Fattening of broadphase boxes, in units: static pieces barely move, moving ones get room to
// move a few frames before their leaf is reinserted.
constexpr float kStaticMargin = 0.05f;
constexpr float kMovingMargin = 0.5f;
// Physics steps without a move after which a moving collider goes back to the static set.
constexpr std::int64_t kSettleSteps = 50;
// The longest ray the broadphase walks; "no limit" means this (far beyond any level).
constexpr float kLongestRay = 1e9f;

bool IsFinite(const Aabb& box) {
  return box.min.IsFinite() && box.max.IsFinite();
}

}  // namespace

PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(&engine), layerChangesSeen_(ObjectLayer::Changes()) {
  // Room for a level's worth of moved transforms and trigger overlaps from the start, so that
  // these lists do not grow (allocate) in the middle of a race.
  constexpr std::size_t kListRoom = 64;
  movedTransforms_.reserve(kListRoom);
  for (auto* list : {&pairs_, &scratchPairs_, &exits_, &enters_})
    list->reserve(kListRoom);
}

PhysicsWorld::~PhysicsWorld() {
  // Colliders still registered (the engine frees systems after objects, so normally none) must
  // not call back into a freed world, and transforms must not call a freed hook.
  for (Proxy& proxy : proxies_) {
    if (proxy.collider) {
      proxy.collider->world_ = nullptr;
      proxy.collider->proxy_ = -1;
    }
  }
  for (auto& watched : watched_) {
    if (watched && watched->transform) watched->transform->SetChangeHook(nullptr, nullptr);
  }
}

PhysicsWorld& PhysicsWorld::Of(Engine& engine) {
  return engine.GetOrAddSystem<PhysicsWorld>();
}

int PhysicsWorld::MovingCount() {
  Refresh();
  return trees_[kMovingSolid].LeafCount() + trees_[kMovingTrigger].LeafCount();
}

// ---- Registration and refresh ----

void PhysicsWorld::OnTransformChanged(void* context, Transform&) {
  auto* watched = static_cast<Watched*>(context);
  if (watched->moved) return;
  watched->moved = true;
  watched->world->movedTransforms_.push_back(watched);
}

void PhysicsWorld::Register(Collider& collider) {
  if (collider.proxy_ >= 0) return;
  collider.world_ = this;
  std::int32_t index;
  if (!freeProxies_.empty()) {
    index = freeProxies_.back();
    freeProxies_.pop_back();
  } else {
    index = static_cast<std::int32_t>(proxies_.size());
    proxies_.emplace_back();
  }
  Proxy& proxy = proxies_[static_cast<std::size_t>(index)];
  proxy = Proxy{};
  proxy.collider = &collider;
  proxy.id = collider.Id();
  proxy.mover = collider.IsMover();
  proxy.movedStep = stepCount_ - kSettleSteps - 1;
  collider.proxy_ = index;

  Transform& transform = collider.GetTransform();
  auto* watched = static_cast<Watched*>(transform.ChangeHookContext());
  if (watched == nullptr || watched->world != this) {
    std::int32_t w;
    if (!freeWatched_.empty()) {
      w = freeWatched_.back();
      freeWatched_.pop_back();
    } else {
      w = static_cast<std::int32_t>(watched_.size());
      watched_.push_back(std::make_unique<Watched>());
    }
    watched = watched_[static_cast<std::size_t>(w)].get();
    *watched = Watched{};
    watched->world = this;
    watched->transform = &transform;
    watched->self = w;
    transform.SetChangeHook(&PhysicsWorld::OnTransformChanged, watched);
  }
  proxy.watch = watched->self;
  watched->proxies.push_back(index);
  if (proxy.mover && watched->movers++ == 0) moverWatched_.push_back(watched->self);
  proxy.characterMover = proxy.mover ? dynamic_cast<CharacterMover*>(&collider) : nullptr;
  if (proxy.characterMover) movers_.push_back(proxy.characterMover);
  ++registeredCount_;
  RefreshProxy(index, false);
}

void PhysicsWorld::Unregister(Collider& collider) {
  std::int32_t index = collider.proxy_;
  if (index < 0) return;
  Proxy& proxy = proxies_[static_cast<std::size_t>(index)];
  if (proxy.tree >= 0) {
    trees_[proxy.tree].Remove(proxy.leaf);
    if (proxy.tree == kMovingSolid || proxy.tree == kMovingTrigger) std::erase(moving_, index);
  }
  Watched* watched = watched_[static_cast<std::size_t>(proxy.watch)].get();
  std::erase(watched->proxies, index);
  if (proxy.mover && --watched->movers == 0) std::erase(moverWatched_, proxy.watch);
  if (proxy.characterMover) std::erase(movers_, proxy.characterMover);
  if (watched->proxies.empty()) {
    watched->transform->SetChangeHook(nullptr, nullptr);
    std::erase(movedTransforms_, watched);
    *watched = Watched{};
    freeWatched_.push_back(proxy.watch);
  }
  if (proxy.nearVolumes >= 0) freeNearVolumes_.push_back(proxy.nearVolumes);
  proxy = Proxy{};
  freeProxies_.push_back(index);
  collider.proxy_ = -1;
  --registeredCount_;
}

void PhysicsWorld::Forget(Collider& collider) {
  auto involves = [&](const TriggerPair& pair) {
    return pair.moverCollider == &collider || pair.volumeCollider == &collider;
  };
  std::erase_if(pairs_, involves);
}

void PhysicsWorld::MarkShapeChanged(Collider& collider) {
  Proxy& proxy = proxies_[static_cast<std::size_t>(collider.proxy_)];
  if (proxy.dirty) return;
  proxy.dirty = true;
  changed_.push_back(collider.proxy_);
}

void PhysicsWorld::PlaceInTree(std::int32_t index, int tree, Vector3 displacement) {
  Proxy& proxy = proxies_[static_cast<std::size_t>(index)];
  bool wasMoving = proxy.tree == kMovingSolid || proxy.tree == kMovingTrigger;
  bool isMoving = tree == kMovingSolid || tree == kMovingTrigger;
  if (proxy.tree == tree) {
    if (tree >= 0) {
      trees_[tree].Move(proxy.leaf, proxy.bounds, isMoving ? kMovingMargin : kStaticMargin,
                        isMoving ? displacement : Vector3());
      if (trees_[tree].Layers(proxy.leaf) != proxy.layerBit) {
        trees_[tree].SetLayers(proxy.leaf, proxy.layerBit);
      }
    }
    return;
  }
  if (proxy.tree >= 0) trees_[proxy.tree].Remove(proxy.leaf);
  if (wasMoving && !isMoving) std::erase(moving_, index);
  if (isMoving && !wasMoving) moving_.push_back(index);
  proxy.tree = tree;
  proxy.leaf = -1;
  if (tree < 0) return;
  proxy.leaf =
      isMoving
          ? trees_[tree].Insert(proxy.bounds, index, kMovingMargin, displacement, proxy.layerBit)
          : trees_[tree].Insert(proxy.bounds, index, kStaticMargin, Vector3(), proxy.layerBit);
  if (!isMoving) ++insertsSinceBuild_[tree];
}

void PhysicsWorld::RefreshProxy(std::int32_t index, bool moved) {
  Proxy& proxy = proxies_[static_cast<std::size_t>(index)];
  proxy.dirty = false;
  const Vector3 oldCentre = (proxy.bounds.min + proxy.bounds.max) * 0.5f;
  proxy.shape = proxy.collider->GetWorldShape();
  if (proxy.shape.kind == ShapeKind::Box) proxy.frame = MakeBoxFrame(proxy.shape.box);
  proxy.bounds = BoundsOf(proxy.shape);
  proxy.trigger = proxy.collider->isTrigger;
  proxy.layerBit = LayerBit(proxy.collider->Layer());
  if (!IsFinite(proxy.bounds)) {
    // Out of every tree until its transform is finite again; queries then cannot meet NaN.
    if (proxy.tree >= 0) {
      LogErrorFormat("Collider on '{0}' has a non-finite position or size; queries skip it",
                     proxy.collider->GetObject().name);
    }
    PlaceInTree(index, -1);
    return;
  }
  if (moved) proxy.movedStep = stepCount_;
  bool moving = stepCount_ - proxy.movedStep <= kSettleSteps;
  int tree = proxy.trigger ? (moving ? kMovingTrigger : kStaticTrigger)
                           : (moving ? kMovingSolid : kStaticSolid);
  Vector3 displacement = (proxy.bounds.min + proxy.bounds.max) * 0.5f - oldCentre;
  PlaceInTree(index, tree, displacement.IsFinite() ? displacement : Vector3());
}

void PhysicsWorld::RefreshLayers() {
  layerChangesSeen_ = ObjectLayer::Changes();
  for (Proxy& proxy : proxies_) {
    if (!proxy.collider) continue;
    const std::uint32_t bit = LayerBit(proxy.collider->Layer());
    if (bit == proxy.layerBit) continue;
    proxy.layerBit = bit;
    if (proxy.tree >= 0) trees_[proxy.tree].SetLayers(proxy.leaf, bit);
  }
}

void PhysicsWorld::RefreshNow() {
  // Layers are plain object fields: a change anywhere sends the world over its colliders once,
  // so that the trees' layer bits (which let masked queries skip subtrees) stay true.
  if (ObjectLayer::Changes() != layerChangesSeen_) RefreshLayers();
  if (!movedTransforms_.empty()) {
    // The list can grow while it is walked only through transform hooks, which GetWorldShape
    // does not trigger; indexes keep it safe anyway.
    for (std::size_t i = 0; i < movedTransforms_.size(); ++i) {
      Watched* watched = movedTransforms_[i];
      watched->moved = false;
      for (std::int32_t index : watched->proxies)
        RefreshProxy(index, true);
    }
    movedTransforms_.clear();
  }
  if (!changed_.empty()) {
    for (std::int32_t index : changed_) {
      Proxy& proxy = proxies_[static_cast<std::size_t>(index)];
      if (proxy.collider && proxy.dirty) RefreshProxy(index, false);
    }
    changed_.clear();
  }
  // Leaves inserted one by one (a scene load) make a looser tree than a top-down build. Each
  // static tree counts its own: runners coming to rest must not rebuild the trigger tree (and
  // so send every runner's near-volume list back to a tree walk).
  for (int t : {int{kStaticSolid}, int{kStaticTrigger}}) {
    if (insertsSinceBuild_[t] >= kRebuildInserts) {
      trees_[t].Rebuild();
      insertsSinceBuild_[t] = 0;
    }
  }
}

void PhysicsWorld::SettleMovers() {
  for (std::size_t i = 0; i < moving_.size();) {
    std::int32_t index = moving_[i];
    Proxy& proxy = proxies_[static_cast<std::size_t>(index)];
    if (stepCount_ - proxy.movedStep > kSettleSteps) {
      PlaceInTree(index, proxy.trigger ? kStaticTrigger : kStaticSolid);  // erases moving_[i]
    } else {
      ++i;
    }
  }
}

// ---- Ray casts ----

std::optional<RaycastHit> PhysicsWorld::RayCast(Vector3 origin, Vector3 direction,
                                                float maxDistance, std::uint32_t layerMask,
                                                QueryTriggers triggers) {
  if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
    LogErrorFormat("RayCast from {0} along {1} ({2} units): not a finite ray; no hit", origin,
                   direction, maxDistance);
    return std::nullopt;
  }
  float length = std::sqrt(Vector3::Dot(direction, direction));
  if (length == 0.0f) {
    LogErrorFormat("RayCast from {0}: the direction is zero; no hit", origin);
    return std::nullopt;
  }
  if (maxDistance < 0.0f) return std::nullopt;
  Refresh();
  Vector3 dir = direction / length;
  PreparedRay ray = PreparedRay::Make(origin, dir);
  float bestT = std::min(maxDistance, kLongestRay);
  const Proxy* best = nullptr;
  Vector3 bestNormal;
  const int treeCount = triggers == QueryTriggers::Collide ? 4 : 2;
  for (int t = 0; t < treeCount; ++t) {
    // The tree skips the colliders (and whole subtrees) without a layer of the mask.
    trees_[t].RayCast(
        ray, bestT,
        [&](std::int32_t index, float maxT) {
          const Proxy& proxy = proxies_[static_cast<std::size_t>(index)];
          RayShapeHit hit;
          if (!RayShape(origin, dir, proxy.shape, proxy.frame, maxT, hit)) return maxT;
          // Equal distances go to the lower collider id, whatever order the trees give.
          if (best == nullptr || hit.distance < bestT ||
              (hit.distance == bestT && proxy.id < best->id)) {
            best = &proxy;
            bestT = hit.distance;
            bestNormal = hit.normal;
          }
          return bestT;
        },
        layerMask);
  }
  if (best == nullptr) return std::nullopt;
  RaycastHit result;
  result.collider = best->collider;
  result.object = &best->collider->GetObject();
  result.transform = &best->collider->GetTransform();
  result.distance = bestT;
  result.point = origin + dir * bestT;
  result.normal = bestNormal;
  return result;
}

// ---- Overlap queries ----

template <typename Test>
void PhysicsWorld::CollectOverlaps(const Aabb& box, std::uint32_t layerMask, QueryTriggers triggers,
                                   Test&& test, std::vector<Collider*>& out) {
  out.clear();
  QueryAabb(box, layerMask, triggers, [&](Collider& collider, const WorldShape&) {
    const Proxy& proxy = proxies_[static_cast<std::size_t>(collider.proxy_)];
    if (test(proxy)) out.push_back(&collider);
  });
  std::sort(out.begin(), out.end(),
            [](const Collider* a, const Collider* b) { return a->Id() < b->Id(); });
}

void PhysicsWorld::OverlapSphere(Vector3 center, float radius, std::uint32_t layerMask,
                                 QueryTriggers triggers, std::vector<Collider*>& out) {
  out.clear();
  if (!center.IsFinite() || !std::isfinite(radius) || radius < 0.0f) {
    LogErrorFormat("OverlapSphere at {0} with radius {1}: not a valid sphere", center, radius);
    return;
  }
  WorldShape query;
  query.kind = ShapeKind::Sphere;
  query.sphere = {center, radius};
  BoxFrame none{};
  CollectOverlaps(
      BoundsOf(query.sphere), layerMask, triggers,
      [&](const Proxy& p) { return ShapesOverlap(query, none, p.shape, p.frame); }, out);
}

void PhysicsWorld::OverlapCapsule(Vector3 a, Vector3 b, float radius, std::uint32_t layerMask,
                                  QueryTriggers triggers, std::vector<Collider*>& out) {
  out.clear();
  if (!a.IsFinite() || !b.IsFinite() || !std::isfinite(radius) || radius < 0.0f) {
    LogErrorFormat("OverlapCapsule {0} to {1} with radius {2}: not a valid capsule", a, b, radius);
    return;
  }
  WorldShape query;
  query.kind = ShapeKind::Capsule;
  query.capsule = {a, b, radius};
  BoxFrame none{};
  CollectOverlaps(
      BoundsOf(query.capsule), layerMask, triggers,
      [&](const Proxy& p) { return ShapesOverlap(query, none, p.shape, p.frame); }, out);
}

void PhysicsWorld::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion rotation,
                              std::uint32_t layerMask, QueryTriggers triggers,
                              std::vector<Collider*>& out) {
  out.clear();
  if (!center.IsFinite() || !halfExtents.IsFinite() || halfExtents.x < 0.0f ||
      halfExtents.y < 0.0f || halfExtents.z < 0.0f) {
    LogErrorFormat("OverlapBox at {0} with half sizes {1}: not a valid box", center, halfExtents);
    return;
  }
  WorldShape query;
  query.kind = ShapeKind::Box;
  query.box = {center, halfExtents, rotation.Normalized()};
  BoxFrame frame = MakeBoxFrame(query.box);
  CollectOverlaps(
      BoundsOf(frame), layerMask, triggers,
      [&](const Proxy& p) { return ShapesOverlap(query, frame, p.shape, p.frame); }, out);
}

// ---- Trigger events ----

const PhysicsWorld::NearVolumes& PhysicsWorld::VolumesNear(Proxy& side) {
  // How far around the collider a list reaches at most, in units: beyond a runner's look-ahead,
  // but short of the box a teleport stretches (which would walk much of the trigger tree).
  constexpr float kNearReach = 4.0f;
  if (side.nearVolumes < 0) {
    if (!freeNearVolumes_.empty()) {
      side.nearVolumes = freeNearVolumes_.back();
      freeNearVolumes_.pop_back();
    } else {
      side.nearVolumes = static_cast<std::int32_t>(nearVolumes_.size());
      nearVolumes_.emplace_back();
    }
    nearVolumes_[static_cast<std::size_t>(side.nearVolumes)].valid = false;
  }
  NearVolumes& near = nearVolumes_[static_cast<std::size_t>(side.nearVolumes)];
  if (near.valid && near.staticVersion == trees_[kStaticTrigger].Version() &&
      near.movingVersion == trees_[kMovingTrigger].Version() &&
      AabbContains(near.box, side.bounds)) {
    return near;
  }
  const Aabb& fat = trees_[side.tree].FatBounds(side.leaf);
  const Aabb reach = AabbFatten(side.bounds, kNearReach);
  near.box = {Vector3::Max(fat.min, reach.min), Vector3::Min(fat.max, reach.max)};
  near.staticVersion = trees_[kStaticTrigger].Version();
  near.movingVersion = trees_[kMovingTrigger].Version();
  near.valid = true;
  near.volumes.clear();
  for (int t : {int{kStaticTrigger}, int{kMovingTrigger}}) {
    trees_[t].Query(near.box, [&](std::int32_t volumeIndex) {
      const Proxy& volume = proxies_[static_cast<std::size_t>(volumeIndex)];
      // The object's own volumes never pair with it; a collider stays on its object, and a
      // volume that leaves the tree changes its version.
      if (volume.watch != side.watch)
        near.volumes.push_back({trees_[t].FatBounds(volume.leaf), volumeIndex});
      return true;
    });
  }
  return near;
}

void PhysicsWorld::FindTriggerPairs(std::vector<TriggerPair>& out) {
  out.clear();
  for (std::int32_t w : moverWatched_) {
    const Watched& watched = *watched_[static_cast<std::size_t>(w)];
    for (std::int32_t index : watched.proxies) {
      Proxy& side = proxies_[static_cast<std::size_t>(index)];
      if (side.tree < 0) continue;
      const NearVolumes& near = VolumesNear(side);
      for (const NearVolume& entry : near.volumes) {
        if (!AabbOverlap(side.bounds, entry.fatBounds)) continue;
        const Proxy& volume = proxies_[static_cast<std::size_t>(entry.proxy)];
        if (!AabbOverlap(side.bounds, volume.bounds)) continue;
        // A trigger on one mover's object against a trigger on another's shows up from both
        // sides; keep the pair once, from the side with the lower id.
        if (side.trigger && watched_[static_cast<std::size_t>(volume.watch)]->movers > 0 &&
            volume.id < side.id) {
          continue;
        }
        if (!ShapesOverlap(side.shape, side.frame, volume.shape, volume.frame)) continue;
        out.push_back({side.id, volume.id, side.collider, volume.collider});
      }
    }
  }
  std::sort(out.begin(), out.end());
}

namespace {

// Sends one event to every component of an object, if the object is still active. Components
// added by a handler do not get this event; components marked for destruction do not either.
void SendToObject(SceneObject& object, Collider& other, bool enter) {
  if (!object.ActiveInHierarchy()) return;
  const auto& components = object.Components();
  const std::size_t count = components.size();
  for (std::size_t i = 0; i < count && i < components.size(); ++i) {
    Component* c = components[i].get();
    if (c->IsBeingDestroyed()) continue;
    if (enter) {
      c->OnTriggerEnter(other);
    } else {
      c->OnTriggerExit(other);
    }
  }
}

}  // namespace

void PhysicsWorld::DeliverTriggerEvents(const std::vector<TriggerPair>& exits,
                                        const std::vector<TriggerPair>& enters) {
  // For each pair: the volume's object first (it receives the mover-side collider), then the
  // mover's object (it receives the volume). All exits before all enters.
  for (const TriggerPair& pair : exits) {
    SendToObject(pair.volumeCollider->GetObject(), *pair.moverCollider, false);
    SendToObject(pair.moverCollider->GetObject(), *pair.volumeCollider, false);
  }
  for (const TriggerPair& pair : enters) {
    SendToObject(pair.volumeCollider->GetObject(), *pair.moverCollider, true);
    SendToObject(pair.moverCollider->GetObject(), *pair.volumeCollider, true);
  }
}

void PhysicsWorld::OnFixedStepEnd() {
  ++stepCount_;
  Refresh();
  SettleMovers();
  FindTriggerPairs(scratchPairs_);
  exits_.clear();
  enters_.clear();
  std::set_difference(pairs_.begin(), pairs_.end(), scratchPairs_.begin(), scratchPairs_.end(),
                      std::back_inserter(exits_));
  std::set_difference(scratchPairs_.begin(), scratchPairs_.end(), pairs_.begin(), pairs_.end(),
                      std::back_inserter(enters_));
  pairs_.swap(scratchPairs_);
  if (exits_.empty() && enters_.empty()) return;
  // Handlers may disable or destroy colliders (which edits pairs_) and even run another step's
  // worth of queries; they see this step's lists only through these copies.
  std::vector<TriggerPair> exits;
  std::vector<TriggerPair> enters;
  exits.swap(exits_);
  enters.swap(enters_);
  DeliverTriggerEvents(exits, enters);
  exits.clear();
  enters.clear();
  exits_.swap(exits);
  enters_.swap(enters);
}

void PhysicsWorld::OnSceneUnload() {
  pairs_.clear();
}

}  // namespace lapdash
