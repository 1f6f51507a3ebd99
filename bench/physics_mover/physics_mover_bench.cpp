// The character mover against Bullet's kinematic character controller: 64 runners, 600 steps at
// 60 Hz, on the same boxes. Reports time per move and, per case, the share of grounded moves,
// runners stuck where they should run, and runners that got through what should stop them.
//
// Sections: the cases (geometry and what each expects); the two worlds; the run and its checks;
// benchmark registration.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/math/quaternion.h"
#include "platform/physics/character_mover.h"
#include "platform/physics/collider.h"

namespace lapdash {
namespace {

constexpr int kRunners = 64;
constexpr int kSteps = 600;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = 25.0f;    // units per second squared
constexpr float kRest = 1.08f;       // our runner's y at rest on a floor at y = 0
constexpr float kLane = 3.0f;        // z spacing of the runners' lanes
constexpr float kRunSpeed = 17.0f;   // units per second
constexpr float kStuckShare = 0.1f;  // less than this share of the asked run in the last second
constexpr int kLastSecond = 60;      // steps

// ---- The cases ----

struct BoxDef {
  Vector3 center;
  Vector3 size;
  Vector3 euler;  // degrees
};

struct RunnerDef {
  Vector3 start;
  Vector3 run;  // units per second
};

struct Case {
  std::string name;
  std::vector<BoxDef> boxes;
  std::vector<RunnerDef> runners;
  float stepOffset = 0.5f;
  bool flatGround = false;  // every move should be grounded
  bool shouldRun = true;    // runners should keep going (stuck counts those that do not)
  // For cases that should stop the runners: whether a runner's position got through.
  std::function<bool(const RunnerDef&, Vector3)> through;
};

float LaneZ(int i) {
  return static_cast<float>(i) * kLane;
}

BoxDef Floor(Vector3 offset = {}) {
  return {offset + Vector3(95, -0.5f, LaneZ(kRunners) * 0.5f), {240, 1, LaneZ(kRunners) + 20}, {}};
}

std::vector<RunnerDef> Lanes(Vector3 run, Vector3 offset = {}) {
  std::vector<RunnerDef> runners;
  for (int i = 0; i < kRunners; ++i)
    runners.push_back({offset + Vector3(0, kRest, LaneZ(i)), run});
  return runners;
}

// A ramp rising towards +x at angle degrees, its lower edge on the floor at x = x0.
BoxDef Ramp(float degrees, float x0) {
  const float length = 400, thickness = 2, c = std::cos(degrees * kDeg2Rad),
              s = std::sin(degrees * kDeg2Rad);
  // Put the box's local corner (-length/2, +thickness/2) at (x0, 0).
  const Vector3 center(x0 + 0.5f * length * c + 0.5f * thickness * s,
                       0.5f * length * s - 0.5f * thickness * c, LaneZ(kRunners) * 0.5f);
  return {center, {length, thickness, LaneZ(kRunners) + 20}, {0, 0, degrees}};
}

std::vector<Case> MakeCases() {
  std::vector<Case> cases;
  const Vector3 forward(kRunSpeed, 0, 0);
  cases.push_back({"flat_lane", {Floor()}, Lanes(forward), 0.5f, true, true, nullptr});
  {
    Case c{"box_field", {}, Lanes(forward), 0.5f, false, true, nullptr};
    // A floor of 2 x 2 tiles (seams everywhere) with low bumps, some turned, all climbable.
    for (float x = -9; x < 200; x += 2) {
      for (float z = -9; z < LaneZ(kRunners) + 9; z += 2)
        c.boxes.push_back({{x, -0.5f, z}, {2, 1, 2}, {}});
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(6, 190), side(-1.2f, 1.2f), size(0.5f, 2.0f),
        height(0.05f, 0.3f), yaw(0, 360);
    for (int lane = 0; lane < kRunners; ++lane) {
      for (int k = 0; k < 30; ++k) {
        const float h = height(rng);
        c.boxes.push_back({{along(rng), h * 0.5f, LaneZ(lane) + side(rng)},
                           {size(rng), h, size(rng)},
                           {0, k % 3 == 0 ? yaw(rng) : 0.0f, 0}});
      }
    }
    cases.push_back(std::move(c));
  }
  for (float h : {0.2f, 0.45f, 0.6f}) {
    Case c{"step_" + std::to_string(h).substr(0, 4),
           {Floor(), {{120, h * 0.5f, LaneZ(kRunners) * 0.5f}, {200, h, LaneZ(kRunners) + 20}, {}}},
           Lanes(forward),
           0.5f,
           false,
           h < 0.5f,
           nullptr};
    if (h > 0.5f) c.through = [](const RunnerDef&, Vector3 p) { return p.x > 20.0f; };
    cases.push_back(std::move(c));
  }
  for (float degrees : {30.0f, 44.0f, 46.0f, 60.0f}) {
    Case c{"slope_" + std::to_string(static_cast<int>(degrees)),
           {Floor(), Ramp(degrees, 10)},
           Lanes(forward),
           0.5f,
           false,
           degrees < 45.0f,
           nullptr};
    // Too steep: getting more than a step offset up the ramp is climbing it.
    if (degrees > 45.0f)
      c.through = [](const RunnerDef& r, Vector3 p) { return p.y > r.start.y + 0.6f; };
    cases.push_back(std::move(c));
  }
  {
    // Each lane ends in an inside corner hit diagonally: a wall facing -x at x = 10 and one
    // facing -z just beside the lane.
    Case c{"corners", {Floor()}, {}, 0.5f, true, false, nullptr};
    for (int i = 0; i < kRunners; ++i) {
      const float z = LaneZ(i);
      c.boxes.push_back({{10.5f, 1.5f, z}, {1, 3, 3}, {}});
      c.boxes.push_back({{5, 1.5f, z + 1.4f + 0.5f}, {12, 3, 1}, {}});
      c.runners.push_back({{0, kRest, z - 1.0f}, Vector3(1, 0, 1).Normalized() * kRunSpeed});
    }
    c.through = [](const RunnerDef& r, Vector3 p) {
      return p.x > 10.0f - 0.5f || p.z > r.start.z + 1.0f + 1.4f - 0.5f;
    };
    cases.push_back(std::move(c));
  }
  {
    Case c{"thin_wall_30", {Floor()}, Lanes({30, 0, 0}), 0.5f, true, false, nullptr};
    for (int i = 0; i < kRunners; ++i)
      c.boxes.push_back({{20, 1.5f, LaneZ(i)}, {0.05f, 3, 2.5f}, {}});
    c.through = [](const RunnerDef&, Vector3 p) { return p.x > 20.0f; };
    cases.push_back(std::move(c));
  }
  {
    // Exactly along the axes, in skin contact with an axis-aligned wall along the lane; half the
    // runners go +x, half -x.
    Case c{"axis_aligned", {Floor()}, {}, 0.5f, true, true, nullptr};
    for (int i = 0; i < kRunners; ++i) {
      const float z = LaneZ(i);
      c.boxes.push_back({{95, 1.5f, z + 0.58f + 0.5f}, {240, 3, 1}, {}});
      const bool back = i % 2 == 1;
      c.runners.push_back(
          {{back ? 190.0f : 0.0f, kRest, z}, {back ? -kRunSpeed : kRunSpeed, 0, 0}});
    }
    cases.push_back(std::move(c));
  }
  {
    const Vector3 far(10000, 10000, 10000);
    cases.push_back({"far_10000", {Floor(far)}, Lanes(forward, far), 0.5f, true, true, nullptr});
  }
  return cases;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = MakeCases();
  return cases;
}

// What a run of one case recorded: every runner's position and grounded flag after each step.
struct Record {
  std::vector<Vector3> positions;  // [step * kRunners + runner]
  std::vector<char> grounded;
  void Resize() {
    positions.assign(static_cast<std::size_t>(kSteps) * kRunners, {});
    grounded.assign(static_cast<std::size_t>(kSteps) * kRunners, 0);
  }
};

// ---- The two worlds ----

// Ours: an engine with box colliders and character movers, moved like the game's runners
// (gravity in the air, the vertical speed kept while grounded).
class OurWorld {
 public:
  explicit OurWorld(const Case& c) : case_(c) {
    for (const BoxDef& b : c.boxes) {
      SceneObject& object = engine_.CreateObject("Box");
      object.GetTransform().SetPosition(b.center);
      object.GetTransform().SetEulerAngles(b.euler);
      object.AddComponent<BoxCollider>()->size = b.size;
    }
    for (const RunnerDef& r : c.runners) {
      SceneObject& object = engine_.CreateObject("Runner");
      object.GetTransform().SetPosition(r.start);
      auto* mover = object.AddComponent<CharacterMover>();
      mover->stepOffset = c.stepOffset;
      movers_.push_back(mover);
    }
    verticalSpeed_.assign(movers_.size(), 0.0f);
  }

  void Reset() {
    for (std::size_t i = 0; i < movers_.size(); ++i) {
      movers_[i]->GetTransform().SetPosition(case_.runners[i].start);
      movers_[i]->isGrounded = false;
      verticalSpeed_[i] = 0.0f;
    }
  }

  void Step(int step, Record& record) {
    for (std::size_t i = 0; i < movers_.size(); ++i) {
      CharacterMover& m = *movers_[i];
      if (!m.isGrounded) verticalSpeed_[i] -= kGravity * kDt;
      m.Move((case_.runners[i].run + Vector3(0, verticalSpeed_[i], 0)) * kDt);
      const std::size_t at = static_cast<std::size_t>(step) * kRunners + i;
      record.positions[at] = m.GetTransform().Position();
      record.grounded[at] = m.isGrounded;
    }
  }

 private:
  const Case& case_;
  Engine engine_;
  std::vector<CharacterMover*> movers_;
  std::vector<float> verticalSpeed_;
};

btVector3 Bt(Vector3 v) {
  return {v.x, v.y, v.z};
}

// Bullet: static box objects, one ghost object and kinematic character controller per runner in
// a discrete dynamics world; the controllers keep their own vertical speed under gravity.
class BulletWorld {
 public:
  explicit BulletWorld(const Case& c) : case_(c) {
    broadphase_.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback_);
    world_.setGravity(btVector3(0, -kGravity, 0));
    for (const BoxDef& b : c.boxes) {
      auto shape = std::make_unique<btBoxShape>(Bt(b.size * 0.5f));
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(shape.get());
      const Quaternion q = Quaternion::Euler(b.euler);
      object->setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(b.center)));
      world_.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      boxShapes_.push_back(std::move(shape));
      boxes_.push_back(std::move(object));
    }
    for (const RunnerDef& r : c.runners) {
      auto ghost = std::make_unique<btPairCachingGhostObject>();
      ghost->setCollisionShape(&capsule_);
      ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
      ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(r.start)));
      auto controller = std::make_unique<btKinematicCharacterController>(
          ghost.get(), &capsule_, c.stepOffset, btVector3(0, 1, 0));
      controller->setGravity(btVector3(0, -kGravity, 0));
      controller->setMaxSlope(45.0f * kDeg2Rad);
      world_.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
      world_.addAction(controller.get());
      ghosts_.push_back(std::move(ghost));
      controllers_.push_back(std::move(controller));
    }
  }

  ~BulletWorld() {
    for (auto& controller : controllers_)
      world_.removeAction(controller.get());
    for (auto& ghost : ghosts_)
      world_.removeCollisionObject(ghost.get());
    for (auto& box : boxes_)
      world_.removeCollisionObject(box.get());
  }

  void Reset() {
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
      controllers_[i]->reset(&world_);
      controllers_[i]->warp(Bt(case_.runners[i].start));
    }
  }

  void Step(int step, Record& record) {
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
      controllers_[i]->setWalkDirection(Bt(case_.runners[i].run * kDt));
    }
    world_.stepSimulation(kDt, 0, kDt);
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
      const btVector3& p = ghosts_[i]->getWorldTransform().getOrigin();
      const std::size_t at = static_cast<std::size_t>(step) * kRunners + i;
      record.positions[at] = Vector3(p.x(), p.y(), p.z());
      record.grounded[at] = controllers_[i]->onGround();
    }
  }

 private:
  const Case& case_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  btGhostPairCallback ghostCallback_;
  btCapsuleShape capsule_{0.5f, 1.0f};  // radius 0.5, 1 unit between the end spheres: 2 tall
  std::vector<std::unique_ptr<btBoxShape>> boxShapes_;
  std::vector<std::unique_ptr<btCollisionObject>> boxes_;
  std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts_;
  std::vector<std::unique_ptr<btKinematicCharacterController>> controllers_;
};

// ---- The run and its checks ----

void Report(benchmark::State& state, const Case& c, const Record& record) {
  int grounded = 0, stuck = 0, through = 0, nonFinite = 0;
  for (char g : record.grounded)
    grounded += g;
  for (int r = 0; r < kRunners; ++r) {
    bool got = false;
    for (int s = 0; s < kSteps; ++s) {
      const Vector3 p = record.positions[static_cast<std::size_t>(s) * kRunners + r];
      if (!p.IsFinite()) ++nonFinite;
      if (c.through && c.through(c.runners[r], p)) got = true;
    }
    through += got;
    if (c.shouldRun) {
      const Vector3 late = record.positions[static_cast<std::size_t>(kSteps - 1) * kRunners + r];
      const Vector3 earlier =
          record.positions[static_cast<std::size_t>(kSteps - 1 - kLastSecond) * kRunners + r];
      const Vector3 asked = c.runners[r].run * (kLastSecond * kDt);
      const float along = Vector3::Dot(late - earlier, asked.Normalized());
      if (along < kStuckShare * asked.Magnitude()) ++stuck;
    }
  }
  state.counters["grounded_pct"] = 100.0 * grounded / (static_cast<double>(kSteps) * kRunners);
  state.counters["stuck"] = c.shouldRun ? stuck : -1;
  state.counters["through"] = c.through ? through : -1;
  state.counters["non_finite"] = nonFinite;
  state.counters["per_move"] = benchmark::Counter(
      static_cast<double>(kSteps) * kRunners,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename World>
void RunCase(benchmark::State& state) {
  const Case& c = Cases()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(c.name);
  World world(c);
  Record record;
  record.Resize();
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.Reset();
    const std::uint64_t before = bench::AllocationCount();
    state.ResumeTiming();
    for (int step = 0; step < kSteps; ++step)
      world.Step(step, record);
    benchmark::ClobberMemory();
    allocations = bench::AllocationCount() - before;
  }
  Report(state, c, record);
  // Of the last run (earlier runs warmed the buffers up).
  state.counters["allocs_per_move"] = static_cast<double>(allocations) / (kSteps * kRunners);
}

void Ours(benchmark::State& state) {
  RunCase<OurWorld>(state);
}
void Bullet(benchmark::State& state) {
  RunCase<BulletWorld>(state);
}

void AllCases(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < Cases().size(); ++i)
    b->Arg(static_cast<int>(i));
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Ours)->Apply(AllCases);
BENCHMARK(Bullet)->Apply(AllCases);

}  // namespace
}  // namespace lapdash

int main(int argc, char** argv) {
  lapdash::SetLogToStderr(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
