#include "platform/core/engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/log/log.h"
#include "platform/prefs/prefs_store.h"

namespace lapdash {

// Numbers are shared by all engines of the process, so an engine's table can have gaps: if the
// first system it makes has kind 3, the table gets four slots and 0 to 2 stay null.
int NextSystemKindIndex() {
  static std::atomic<int> next{0};
  return next++;
}

Engine::Engine(EngineSettings settings) : settings_(settings), random_(settings.seed) {}

Engine::~Engine() {
  // Routines first (their frames may point at components), then the objects with their
  // OnDisable and OnDestroy calls, then the systems those calls may still have used.
  routines_.Clear();
  // Marking runs no handler, so objects_ cannot grow under this loop. keepOnLoad_ is not
  // consulted: kept objects go too.
  for (const auto& object : objects_)
    MarkForDestruction(*object);
  DestroyMarked();
  systems_.clear();
  systemsByKind_.clear();
}

// One frame. Each phase reads the results of the ones above it; see docs/engine.md.
void Engine::Frame() {
  ReadClock();
  PollInput();
  RunMainThreadCalls();
  ApplySceneLoadRequest();
  RunPhysicsSteps();
  RunStartCalls();
  RunUpdates();
  RunDelayedCalls();
  RunRoutines();
  RunTweens();
  RunAnimation();
  RunLateUpdates();
  Render();
  DestroyMarked();
}

void Engine::ReadClock() {
  double elapsed = 0.0;
  if (settings_.fixedFrameTime) {
    elapsed = *settings_.fixedFrameTime;
  } else {
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    elapsed = lastClock_ < 0.0 ? 0.0 : now - lastClock_;
    lastClock_ = now;
  }
  lastElapsed_ = elapsed;
  ++time_.frameCount;
  time_.realtimeSinceStartup += elapsed;
  time_.unscaledDeltaTime = static_cast<float>(std::min(elapsed, double{time_.maximumDeltaTime}));
  if (!(time_.timeScale >= 0.0f)) {
    LogErrorFormat("Time scale {0} is not allowed; using 0", time_.timeScale);
    time_.timeScale = 0.0f;
  }
  time_.deltaTime = time_.unscaledDeltaTime * time_.timeScale;
  time_.time += time_.deltaTime;
}

void Engine::PollInput() {
  input_.BeginFrame();
  if (inputSource_) inputSource_->Poll(input_, time_.time);
  for (std::size_t i = 0; i < systems_.size(); ++i)
    systems_[i]->OnInput(input_);
}

void Engine::RunMainThreadCalls() {
  // Runs ahead of the scene phase, so a LoadScene asked for by a posted call takes effect in this
  // same frame.
  mainThread_->RunPending();
}

void Engine::ApplySceneLoadRequest() {
  if (!requestedScene_) return;
  const int index = *requestedScene_;
  // Cleared before the load, so a LoadScene made by a handler during it is kept for the next
  // frame.
  requestedScene_.reset();
  LoadSceneNow(index);
}

// Time left over carries to the next frame: at a fixed step of 0.02, a frame of 0.05 runs two
// steps and keeps 0.01, and a second such frame runs three. A fixed step of 0 or less runs none,
// since the loop could not end.
void Engine::RunPhysicsSteps() {
  physicsDebt_ += time_.deltaTime;
  const float fixed = time_.fixedDeltaTime;
  const float frameDelta = time_.deltaTime;
  constexpr double kSlack = 1e-7;  // a frame of exactly 0.02 s is one step, not none
  while (fixed > 0.0f && physicsDebt_ + kSlack >= fixed) {
    physicsDebt_ -= fixed;
    time_.fixedTime += fixed;
    time_.inFixedStep = true;
    // Code called within the step reads the step's length as deltaTime; the frame's own value is
    // put back after each step.
    time_.deltaTime = fixed;
    RunPhase(kPhaseFixedUpdate, &Component::FixedUpdate);
    for (std::size_t i = 0; i < systems_.size(); ++i)
      systems_[i]->OnFixedStepEnd();
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
  }
}

void Engine::RunStartCalls() {
  // Components added by a Start call get theirs in the same pass.
  startScratch_.clear();
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    // The pointer is copied out because Start may add components and so reallocate pendingStart_.
    Component* c = pendingStart_[i];
    if (c->destroyRequested_ || c->started_) continue;
    if (!c->IsActiveAndEnabled()) {
      startScratch_.push_back(c);  // waits until it is enabled
      continue;
    }
    c->started_ = true;
    c->Start();
  }
  // Keeps just the components still waiting; started and destroyed ones fall out, and both buffers
  // are reused.
  pendingStart_.swap(startScratch_);
}

void Engine::RunUpdates() {
  RunPhase(kPhaseUpdate, &Component::Update);
}

void Engine::RunDelayedCalls() {
  delayed_.RunDue(time_.time);
}

void Engine::RunRoutines() {
  routines_.Advance(time_);
}

void Engine::RunTweens() {
  for (std::size_t i = 0; i < systems_.size(); ++i)
    systems_[i]->OnTweens();
}

void Engine::RunAnimation() {
  for (std::size_t i = 0; i < systems_.size(); ++i)
    systems_[i]->OnAnimate();
}

void Engine::RunLateUpdates() {
  RunPhase(kPhaseLateUpdate, &Component::LateUpdate);
}

void Engine::Render() {
  for (std::size_t i = 0; i < systems_.size(); ++i)
    systems_[i]->OnRender();
}

void Engine::RunPhase(std::uint32_t phaseBit, void (Component::*call)()) {
  std::vector<Component*>& list = phaseBit == kPhaseUpdate       ? updates_
                                  : phaseBit == kPhaseLateUpdate ? lateUpdates_
                                                                 : fixedUpdates_;
  // Components added during the phase join it next frame; destroyed ones stay listed (and
  // skipped) until the end of the frame, so indexes stay valid.
  const std::size_t count = list.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    // No phase call comes before Start. Physics steps run ahead of the Start phase, so a
    // component's first FixedUpdate comes at the earliest in the frame after its Start.
    if (c->started_ && c->enabled_ && c->object_->activeInHierarchy_ && !c->destroyRequested_) {
      (c->*call)();
    }
  }
}

void Engine::Quit() {
  if (quitDone_) return;
  // Set first, so a handler that calls Quit again returns at once. Preferences are flushed last to
  // include what the handlers wrote.
  quitDone_ = true;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    SceneObject& object = *objects_[i];
    if (!object.ActiveInHierarchy()) continue;
    for (std::size_t j = 0; j < object.components_.size(); ++j) {
      Component& c = *object.components_[j];
      if (c.awoken_ && c.enabled_) c.OnApplicationQuit();
    }
  }
  if (prefs_) prefs_->Flush();
}

// ---- Objects ----

SceneObject& Engine::CreateObject(std::string name, Transform* parent) {
  const std::uint64_t id = nextId_++;
  auto& object = objects_.emplace_back(std::make_unique<SceneObject>(*this, std::move(name), id));
  refs_.Add(id, object.get());
  if (parent) object->GetTransform().SetParent(parent, false);
  return *object;
}

void Engine::RegisterComponent(Component& component) {
  // Ids start at 1, and Ref takes a component with id 0 as not yet added, so this must precede any
  // Ref to it.
  component.id_ = nextId_++;
  refs_.Add(component.id_, &component);
  if (component.phases_ & kPhaseUpdate) updates_.push_back(&component);
  if (component.phases_ & kPhaseLateUpdate) lateUpdates_.push_back(&component);
  if (component.phases_ & kPhaseFixedUpdate) fixedUpdates_.push_back(&component);
  if (buildBatchDepth_ > 0) {
    batchedCreation_.push_back(&component);
  } else {
    RunCreationCalls(component);
  }
}

void Engine::RunCreationCalls(Component& c) {
  // A component on an inactive object gets nothing yet; OnActivated comes back here once the
  // object becomes active.
  if (c.awoken_ || c.destroyRequested_ || !c.object_->ActiveInHierarchy()) return;
  c.awoken_ = true;
  // Queued before Awake, so components that Awake creates get their Start after this one.
  pendingStart_.push_back(&c);
  c.Awake();
  // Checked afresh, since Awake may have disabled the component, deactivated its object or already
  // led to OnEnable.
  if (c.enabled_ && !c.enableCalled_ && c.object_->ActiveInHierarchy()) {
    c.enableCalled_ = true;
    c.OnEnable();
  }
}

void Engine::OnActivated(Component& c) {
  if (buildBatchDepth_ > 0 && !c.awoken_) return;  // the batch end runs its creation calls
  if (!c.awoken_) {
    RunCreationCalls(c);
    return;
  }
  if (c.enabled_ && !c.enableCalled_ && !c.destroyRequested_) {
    c.enableCalled_ = true;
    c.OnEnable();
  }
}

void Engine::OnDeactivated(Component& c) {
  if (c.enableCalled_) {
    c.enableCalled_ = false;
    c.OnDisable();
  }
  // Routines end here for good and are not resumed on activation. Delayed calls are cancelled only
  // in FreeComponent.
  routines_.StopAll(c);
}

void Engine::BeginBuildBatch() {
  ++buildBatchDepth_;
}

void Engine::EndBuildBatch() {
  // Only the outermost end of nested batches runs the calls; an end without a begin does nothing.
  if (buildBatchDepth_ == 0 || --buildBatchDepth_ > 0) return;
  std::vector<Component*> batch;
  batch.swap(batchedCreation_);
  for (Component* c : batch)
    RunCreationCalls(*c);
}

void Engine::MarkForDestruction(SceneObject& object) {
  if (object.destroyRequested_) return;
  object.destroyRequested_ = true;
  for (auto& c : object.components_)
    c->destroyRequested_ = true;
  for (Transform* child : object.GetTransform().Children()) {
    MarkForDestruction(child->GetObject());
  }
  destroyPending_ = true;
}

void Engine::Destroy(SceneObject& object) {
  MarkForDestruction(object);
}

void Engine::Destroy(Component& component) {
  component.destroyRequested_ = true;
  destroyPending_ = true;
}

void Engine::KeepOnLoad(SceneObject& object) {
  // The flag goes on the root because UnloadScene tests roots alone, and children share their
  // root's fate.
  object.GetTransform().Root().GetObject().keepOnLoad_ = true;
}

void Engine::FreeComponent(Component& c) {
  if (c.enableCalled_) {
    c.enableCalled_ = false;
    c.OnDisable();
  }
  if (c.awoken_) c.OnDestroy();
  // Comes after the handlers, so that routines and delayed calls started in OnDisable or OnDestroy
  // are dropped too and none keeps a pointer to the freed component.
  routines_.StopAll(c);
  delayed_.CancelAll(c);
}

void Engine::DestroyMarked() {
  if (!destroyPending_) return;
  // Handlers may mark more while this runs: repeat until nothing is left.
  while (destroyPending_) {
    // Lowered before the pass, so a mark made by a handler raises it again and brings another
    // round.
    destroyPending_ = false;
    // An object attached to a dying parent after the parent was marked dies with it.
    for (bool orphaned = true; orphaned;) {
      orphaned = false;
      for (std::size_t i = 0; i < objects_.size(); ++i) {
        SceneObject& object = *objects_[i];
        // MarkForDestruction returns early on a marked object without revisiting its children, so
        // late arrivals are found from the child's side.
        Transform* parent = object.GetTransform().parent_;
        if (!object.destroyRequested_ && parent && parent->GetObject().destroyRequested_) {
          MarkForDestruction(object);
          orphaned = true;
        }
      }
    }
    // Last calls first, while every dying object is still whole.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      SceneObject& object = *objects_[i];
      for (std::size_t j = 0; j < object.components_.size(); ++j) {
        Component& c = *object.components_[j];
        if (c.destroyRequested_ && !c.freed_) {
          c.freed_ = true;
          FreeComponent(c);
        }
      }
    }
  }
  auto dead = [](Component* c) { return c->freed_; };
  std::erase_if(updates_, dead);
  std::erase_if(lateUpdates_, dead);
  std::erase_if(fixedUpdates_, dead);
  std::erase_if(pendingStart_, dead);
  std::erase_if(batchedCreation_, dead);
  // From here on every Ref to what is freed reads empty.
  for (auto& object : objects_) {
    if (object->destroyRequested_) refs_.Remove(object->id_);
    for (const auto& c : object->components_) {
      if (c->freed_) refs_.Remove(c->id_);
    }
  }
  for (auto& object : objects_) {
    if (object->destroyRequested_) {
      Transform& t = object->GetTransform();
      // Only the top of a dying branch needs unlinking, from a parent that lives on; below it,
      // parent and child go together.
      if (t.parent_ && !t.parent_->GetObject().destroyRequested_) t.DetachFromParent();
    } else {
      std::erase_if(object->components_, [](const auto& c) { return c->freed_; });
    }
  }
  // Keeps the order of the survivors, so the finding methods still search in creation order.
  std::erase_if(objects_, [](const auto& object) { return object->destroyRequested_; });
}

// ---- Finding ----

SceneObject* Engine::FindObject(std::string_view name) const {
  for (const auto& object : objects_) {
    if (object->name == name && object->ActiveInHierarchy() && !object->IsBeingDestroyed()) {
      return object.get();
    }
  }
  return nullptr;
}

std::vector<SceneObject*> Engine::FindObjectsWithTag(std::string_view tag) const {
  std::vector<SceneObject*> found;
  for (const auto& object : objects_) {
    if (object->tag == tag && object->ActiveInHierarchy() && !object->IsBeingDestroyed()) {
      found.push_back(object.get());
    }
  }
  return found;
}

// ---- Scenes ----

void Engine::LoadScene(int index) {
  if (index < 0 || index >= SceneCount()) {
    LogErrorFormat("Scene index {0} is out of range (the list has {1} scenes)", index,
                   SceneCount());
    return;
  }
  // A later valid request replaces an earlier one; an invalid one leaves it standing.
  requestedScene_ = index;
}

void Engine::LoadScene(std::string_view name) {
  if (auto index = sceneList_.IndexOf(name)) {
    requestedScene_ = *index;
  } else {
    LogErrorFormat("There is no scene named '{0}' in the scene list", name);
  }
}

void Engine::UnloadScene() {
  for (const auto& object : objects_) {
    if (!object->GetTransform().Parent() && !object->keepOnLoad_) MarkForDestruction(*object);
  }
  // Objects are gone before the systems hear of the unload, so OnDestroy handlers can still use
  // system state.
  DestroyMarked();
  for (std::size_t i = 0; i < systems_.size(); ++i)
    systems_[i]->OnSceneUnload();
}

bool Engine::LoadSceneNow(int index) {
  if (index < 0 || index >= SceneCount()) {
    LogErrorFormat("Scene index {0} is out of range (the list has {1} scenes)", index,
                   SceneCount());
    return false;
  }
  if (!sceneFileLoader_) {
    LogError("No scene loader is installed");
    return false;
  }
  // Both checks come before this point, so a bad index or absent loader leaves the current scene
  // untouched. activeScene_ is set before the loader runs, so creation calls made during loading
  // see the new index.
  UnloadScene();
  activeScene_ = index;
  return sceneFileLoader_(*this, sceneList_.scenes[static_cast<std::size_t>(index)].file);
}

}  // namespace lapdash
