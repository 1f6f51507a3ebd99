/*
 * Runs the per-frame pass over the enabled Animators and caches the controller files they share.
 * Animators join and leave through Add and Remove, and each one carries its own index into the
 * list, so leaving needs no search. Clip events fired inside the pass can change that list, so a
 * departure during it only empties a slot, and OnAnimate closes the gaps afterwards. The cache
 * keeps failures as well as results until the assets folder is set again.
 */
#include "platform/anim/animator_system.h"

#include "platform/anim/anim_controller.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/res/resources.h"

namespace lapdash {
namespace {

// Why a controller path is refused, or empty when it stays inside the assets folder.
std::string_view Unsafe(std::string_view path) {
  if (path.empty()) return "it is empty";
  if (path.front() == '/') return "it is absolute";
  if (path.find('\\') != path.npos) return "it contains a backslash";
  // Two adjacent dots are refused anywhere, so "a..b.json" fails just as "../a.json" does.
  if (path.find("..") != path.npos) return "it contains \"..\"";
  return {};
}

}  // namespace

AnimatorSystem::AnimatorSystem(Engine& engine) : engine_(engine) {}

AnimatorSystem& AnimatorSystem::Of(Engine& engine) {
  return engine.GetOrAddSystem<AnimatorSystem>();
}

void AnimatorSystem::SetAssetsDir(std::string assetsDir) {
  assetsDir_ = std::move(assetsDir);
  // Animators that already hold a shared pointer keep their controller; only later lookups read
  // from the new folder.
  controllers_.clear();
}

std::shared_ptr<const AnimController> AnimatorSystem::Controller(std::string_view path) {
  const std::string key(path);
  if (auto it = controllers_.find(key); it != controllers_.end()) return it->second;
  std::shared_ptr<const AnimController> controller;
  if (std::string_view reason = Unsafe(path); !reason.empty()) {
    LogErrorFormat("Animation controller path \"{}\" is refused: {}", path, reason);
  } else {
    const std::string& root = assetsDir_.empty() ? Resources::Root() : assetsDir_;
    std::string error;
    controller = LoadAnimController(root, key, error);
    if (!controller) LogError(error);
  }
  controllers_.emplace(key, controller);
  return controller;
}

void AnimatorSystem::OnAnimate() {
  const float seconds = engine_.GetTime().deltaTime;
  iterating_ = true;
  // Animators enabled by a clip event during the pass join in the next frame.
  const std::size_t count = animators_.size();
  // Indexing stays valid when Add reallocates the vector during the loop, where an iterator would
  // not.
  for (std::size_t i = 0; i < count; ++i) {
    Animator* animator = animators_[i];
    if (animator && !animator->IsBeingDestroyed()) animator->Advance(seconds);
  }
  iterating_ = false;
  if (holes_ > 0) {
    // Closes the gaps in order: [A, null, C] becomes [A, C], and C's systemSlot_ goes from 2 to 1.
    std::size_t kept = 0;
    for (Animator* animator : animators_) {
      if (!animator) continue;
      animator->systemSlot_ = static_cast<int>(kept);
      animators_[kept++] = animator;
    }
    animators_.resize(kept);
    holes_ = 0;
  }
}

void AnimatorSystem::Add(Animator& animator) {
  if (animator.systemSlot_ >= 0) return;
  animator.systemSlot_ = static_cast<int>(animators_.size());
  animators_.push_back(&animator);
}

void AnimatorSystem::Remove(Animator& animator) {
  const int slot = animator.systemSlot_;
  if (slot < 0 || slot >= static_cast<int>(animators_.size()) || animators_[slot] != &animator) {
    return;
  }
  animator.systemSlot_ = -1;
  if (iterating_) {
    animators_[slot] = nullptr;  // compacted after the pass
    ++holes_;
    return;
  }
  // The last entry fills the gap, which avoids shifting the rest but can change the order of
  // advancing.
  Animator* last = animators_.back();
  animators_.pop_back();
  if (last != &animator) {
    animators_[slot] = last;
    last->systemSlot_ = slot;
  }
}

}  // namespace lapdash
