// The collision world of one engine: registered colliders in a broadphase, ray casts, overlap
// tests, the AABB query the character mover builds on, and trigger enter/exit events.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/core/engine_system.h"
#include "platform/core/object_layer.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"
#include "platform/physics/aabb_tree.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/near_list.h"
#include "platform/physics/shapes.h"

namespace lapdash {

class CharacterMover;
class Collider;
class Engine;
class SceneObject;
class Transform;

// A ray length without limit.
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The nearest collider a ray cast found.
struct RaycastHit {
  Collider* collider = nullptr;    // the collider hit
  SceneObject* object = nullptr;   // its object
  Transform* transform = nullptr;  // its object's transform
  Vector3 point;                   // world-space point where the ray meets the surface
  Vector3 normal;                  // unit surface normal at point, facing the ray's origin side
  float distance = 0.0f;           // units from the ray's origin to point
};

// The colliders of one Engine and the queries on them. Colliders register themselves when
// enabled; moved transforms and changed collider settings are picked up by the next query.
// Conventions (normals, rays that start inside, grazing rays, trigger order) are in
// docs/physics.md.
class PhysicsWorld : public EngineSystem {
 public:
  // A world for an engine; use Of() to get the engine's own.
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of an engine (made on first use).
  static PhysicsWorld& Of(Engine& engine);

  // The nearest collider along a ray from origin in direction (any non-zero length), at most
  // maxDistance units away, on a layer in layerMask; none when nothing is hit. A ray that starts
  // inside a collider does not report that collider.
  std::optional<RaycastHit> RayCast(Vector3 origin, Vector3 direction,
                                    float maxDistance = kInfinity,
                                    std::uint32_t layerMask = kDefaultRaycastLayers,
                                    QueryTriggers triggers = QueryTriggers::Collide);

  // Fills out (cleared first) with the colliders that overlap a sphere, in collider id order.
  void OverlapSphere(Vector3 center, float radius, std::uint32_t layerMask, QueryTriggers triggers,
                     std::vector<Collider*>& out);
  // Fills out (cleared first) with the colliders that overlap a capsule with end-sphere centres
  // a and b, in collider id order.
  void OverlapCapsule(Vector3 a, Vector3 b, float radius, std::uint32_t layerMask,
                      QueryTriggers triggers, std::vector<Collider*>& out);
  // Fills out (cleared first) with the colliders that overlap an oriented box (half sizes in
  // units), in collider id order.
  void OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion rotation, std::uint32_t layerMask,
                  QueryTriggers triggers, std::vector<Collider*>& out);

  // Calls callback(Collider&, const WorldShape&) (or callback(Collider&), or callback(Collider&,
  // const WorldShape&, const BoxFrame&) with the frame of a box shape) for every enabled
  // collider whose broadphase box overlaps box, on a layer in layerMask, in no set order; the
  // shape is the world shape as of this query. Candidates only: the caller runs its own exact
  // test. The callback may return bool: false stops the query. It
  // must not enable, disable, move or resize colliders while the query runs.
  template <typename Callback>
  void QueryAabb(const Aabb& box, std::uint32_t layerMask, QueryTriggers triggers,
                 Callback&& callback);

  // As QueryAabb(box, kAllLayers, QueryTriggers::Ignore, callback) with a callback taking
  // (Collider&, const WorldShape&, const BoxFrame&): the same colliders with the same shapes, in
  // no set order. The static ones come from near, which is made again (reaching reach units
  // around box) when box leaves it or the static tree's boxes changed; a mover that queries
  // about the same place every frame then skips most of the tree walk.
  template <typename Callback>
  void QueryAabbNear(NearList& near, const Aabb& box, float reach, Callback&& callback);

  // Brings moved and changed colliders up to date; every query calls it first. Inline for the
  // common case of nothing to do (a runner's second ray of a frame, most trigger steps).
  void Refresh() {
    if (ObjectLayer::Changes() != layerChangesSeen_ || !movedTransforms_.empty() ||
        !changed_.empty() || insertsSinceBuild_[kStaticSolid] >= kRebuildInserts ||
        insertsSinceBuild_[kStaticTrigger] >= kRebuildInserts) {
      RefreshNow();
    }
  }

  // Finds trigger overlaps of the step and delivers enter/exit events (see docs/physics.md).
  void OnFixedStepEnd() override;
  // Drops every trigger pair (the objects are gone).
  void OnSceneUnload() override;

  // The number of registered (enabled) colliders.
  int ColliderCount() const { return registeredCount_; }
  // The enabled character movers, in no set order (kept as they are enabled and disabled).
  const std::vector<CharacterMover*>& Movers() const { return movers_; }
  // The number of colliders in the moving broadphase set (moved in the last second of steps).
  int MovingCount();

 private:
  friend class Collider;

  // The four broadphase trees: static and moving, solid and trigger.
  enum TreeIndex : int {
    kStaticSolid = 0,
    kMovingSolid = 1,
    kStaticTrigger = 2,
    kMovingTrigger = 3
  };

  // Inserts into a static tree after which it is rebuilt by the surface-area heuristic.
  static constexpr int kRebuildInserts = 256;

  // What the world keeps of one registered collider.
  struct Proxy {
    Collider* collider = nullptr;   // null while the record is free
    WorldShape shape;               // world-space shape as of the last refresh
    BoxFrame frame;                 // axes of shape.box when it is a box
    Aabb bounds;                    // tight bounds of shape
    std::uint64_t id = 0;           // the collider's component id (event order, ties)
    std::int64_t movedStep = 0;     // physics step count when it last moved
    std::int32_t tree = -1;         // TreeIndex holding it, -1 while out of every tree
    std::int32_t leaf = -1;         // its leaf in that tree
    std::int32_t watch = -1;        // index of its transform's record in watched_
    std::int32_t nearVolumes = -1;  // its entry in nearVolumes_ while on a mover's object
    std::uint32_t layerBit = 0;     // LayerBit of its object's layer, as its leaf has it
    bool trigger = false;           // isTrigger as of the last refresh
    bool dirty = false;             // settings changed since the last refresh
    bool mover = false;             // the collider is a character mover
    CharacterMover* characterMover = nullptr;  // the collider as one, when it is that kind
  };

  // A transform with registered colliders: the context of its change hook. Every collider on
  // one object shares its object's transform, so this is also "the colliders of an object".
  struct Watched {
    PhysicsWorld* world = nullptr;
    Transform* transform = nullptr;
    std::vector<std::int32_t> proxies;  // registered colliders on it, in registration order
    int movers = 0;                     // how many of them are character movers
    std::int32_t self = -1;             // its own index in watched_
    bool moved = false;                 // changed since the last refresh
  };

  // A collider on a mover's object overlapping a trigger volume.
  struct TriggerPair {
    std::uint64_t moverSide = 0;  // id of the collider on the mover's object
    std::uint64_t volume = 0;     // id of the trigger volume
    Collider* moverCollider = nullptr;
    Collider* volumeCollider = nullptr;
    friend bool operator<(const TriggerPair& a, const TriggerPair& b) {
      return a.moverSide != b.moverSide ? a.moverSide < b.moverSide : a.volume < b.volume;
    }
    friend bool operator==(const TriggerPair& a, const TriggerPair& b) {
      return a.moverSide == b.moverSide && a.volume == b.volume;
    }
  };

  // One entry of a NearVolumes list.
  struct NearVolume {
    Aabb fatBounds;          // the volume's broadphase box (the first, cheap test)
    std::int32_t proxy = 0;  // the volume's record
  };

  // The trigger volumes near a collider on a mover's object (other objects' only), kept between
  // steps: while the collider stays inside box and no volume's broadphase box changed, the list
  // still holds every volume it can touch, and the step skips the tree walk. box is the
  // collider's own broadphase box when the list was made (cut to a few units around it), so the
  // list runs out when that box does, and both are found again on the same step.
  struct NearVolumes {
    Aabb box;
    std::uint64_t staticVersion = 0;
    std::uint64_t movingVersion = 0;
    bool valid = false;
    std::vector<NearVolume> volumes;
  };

  static void OnTransformChanged(void* context, Transform& transform);
  const NearVolumes& VolumesNear(Proxy& side);
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  void Forget(Collider& collider);
  void MarkShapeChanged(Collider& collider);
  void RefreshProxy(std::int32_t index, bool moved);
  void RefreshNow();
  void RefreshLayers();
  void PlaceInTree(std::int32_t index, int tree, Vector3 displacement = {});
  void SettleMovers();
  void FindTriggerPairs(std::vector<TriggerPair>& out);
  void DeliverTriggerEvents(const std::vector<TriggerPair>& exits,
                            const std::vector<TriggerPair>& enters);
  template <typename Test>
  void CollectOverlaps(const Aabb& box, std::uint32_t layerMask, QueryTriggers triggers,
                       Test&& test, std::vector<Collider*>& out);

  Engine* engine_;
  AabbTree trees_[4];
  std::vector<Proxy> proxies_;
  std::vector<std::int32_t> freeProxies_;
  std::vector<std::unique_ptr<Watched>> watched_;  // stable addresses: hook contexts
  std::vector<std::int32_t> freeWatched_;
  std::vector<std::int32_t> moverWatched_;  // watched_ entries that hold a mover
  std::vector<CharacterMover*> movers_;     // registered character movers
  std::vector<Watched*> movedTransforms_;   // changed since the last refresh
  std::vector<std::int32_t> changed_;       // proxies whose settings changed since then
  std::vector<std::int32_t> moving_;        // proxies in the moving trees
  std::vector<NearVolumes> nearVolumes_;
  std::vector<std::int32_t> freeNearVolumes_;
  std::vector<TriggerPair> pairs_;  // trigger overlaps found by the last step, sorted
  std::vector<TriggerPair> scratchPairs_;
  std::vector<TriggerPair> exits_;
  std::vector<TriggerPair> enters_;
  std::int64_t stepCount_ = 0;
  int registeredCount_ = 0;
  int insertsSinceBuild_[4] = {};       // per tree; only the static ones are rebuilt
  std::uint64_t layerChangesSeen_ = 0;  // ObjectLayer::Changes() when layers were last read
};

template <typename Callback>
void PhysicsWorld::QueryAabb(const Aabb& box, std::uint32_t layerMask, QueryTriggers triggers,
                             Callback&& callback) {
  Refresh();
  const int treeCount = triggers == QueryTriggers::Collide ? 4 : 2;
  for (int t = 0; t < treeCount; ++t) {
    bool keepGoing = true;
    // The tree skips the colliders (and whole subtrees) without a layer of the mask.
    trees_[t].Query(
        box,
        [&](std::int32_t proxyIndex) {
          const Proxy& proxy = proxies_[static_cast<std::size_t>(proxyIndex)];
          // Calls the callback with the arguments it takes; true unless it returned false.
          auto call = [&](auto&&... args) {
            if constexpr (std::is_same_v<std::invoke_result_t<Callback&, decltype(args)...>,
                                         bool>) {
              return static_cast<bool>(callback(args...));
            } else {
              callback(args...);
              return true;
            }
          };
          if constexpr (std::is_invocable_v<Callback&, Collider&, const WorldShape&,
                                            const BoxFrame&>) {
            keepGoing = call(*proxy.collider, proxy.shape, proxy.frame);
          } else if constexpr (std::is_invocable_v<Callback&, Collider&, const WorldShape&>) {
            keepGoing = call(*proxy.collider, proxy.shape);
          } else {
            keepGoing = call(*proxy.collider);
          }
          return keepGoing;
        },
        layerMask);
    if (!keepGoing) return;
  }
}

template <typename Callback>
void PhysicsWorld::QueryAabbNear(NearList& near, const Aabb& box, float reach,
                                 Callback&& callback) {
  Refresh();
  AabbTree& statics = trees_[kStaticSolid];
  // Layer changes are seen too: the walk skips leaves without a layer bit, and a leaf's bits
  // change without a new version.
  if (!near.valid || near.version != statics.Version() || near.layerChanges != layerChangesSeen_ ||
      !AabbContains(near.box, box)) {
    near.box = AabbFatten(box, reach);
    near.version = statics.Version();
    near.layerChanges = layerChangesSeen_;
    near.valid = true;
    near.entries.clear();
    statics.Query(near.box, [&](std::int32_t proxyIndex) {
      near.entries.push_back(
          {statics.FatBounds(proxies_[static_cast<std::size_t>(proxyIndex)].leaf), proxyIndex});
      return true;
    });
  }
  // The tree takes a leaf exactly when its box meets the query's (every inner box holds the
  // boxes below it), so the list's entries that meet box are the leaves a walk would take.
  for (const NearList::Entry& entry : near.entries) {
    if (!AabbOverlap(entry.fatBounds, box)) continue;
    const Proxy& proxy = proxies_[static_cast<std::size_t>(entry.proxy)];
    callback(*proxy.collider, proxy.shape, proxy.frame);
  }
  trees_[kMovingSolid].Query(box, [&](std::int32_t proxyIndex) {
    const Proxy& proxy = proxies_[static_cast<std::size_t>(proxyIndex)];
    callback(*proxy.collider, proxy.shape, proxy.frame);
    return true;
  });
}

}  // namespace lapdash
