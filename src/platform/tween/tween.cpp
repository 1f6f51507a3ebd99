#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "platform/tween/ease.h"

namespace lapdash {
namespace {

// A pass ends when its elapsed time is within this many seconds of the duration, so that a
// duration made of whole frames ends on its last frame despite float rounding of the steps.
constexpr double kEndSlack = 1e-5;

}  // namespace

// ---- TweenHandle ----

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto* t = tweens_ ? tweens_->Find(id_) : nullptr) t->ease = ease;
  return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (auto* t = tweens_ ? tweens_->Find(id_) : nullptr) {
    if (loops == 0 || loops < -1) {
      LogErrorFormat("Tween loops must be a count of 1 or more, or -1 for endless; got {}", loops);
      return *this;
    }
    t->loops = loops;
    t->loopType = type;
  }
  return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> action) {
  if (auto* t = tweens_ ? tweens_->Find(id_) : nullptr) t->onComplete = std::move(action);
  return *this;
}

TweenHandle& TweenHandle::SetRealTime(bool realTime) {
  if (auto* t = tweens_ ? tweens_->Find(id_) : nullptr) t->realTime = realTime;
  return *this;
}

// ---- Tweens ----

Tweens::Tweens(Engine& engine) : engine_(engine) {
  tweens_.reserve(64);
}

Tweens& Tweens::Of(Engine& engine) {
  return engine.GetOrAddSystem<Tweens>();
}

TweenHandle Tweens::Move(SceneObject& object, Vector3 target, float seconds) {
  return Start(object, Property::Position, object.GetTransform().Position(), target, seconds);
}

TweenHandle Tweens::Scale(SceneObject& object, Vector3 target, float seconds) {
  return Start(object, Property::Scale, object.GetTransform().LocalScale(), target, seconds);
}

TweenHandle Tweens::Scale(SceneObject& object, float target, float seconds) {
  return Scale(object, Vector3(target, target, target), seconds);
}

TweenHandle Tweens::Start(SceneObject& object, Property property, Vector3 from, Vector3 to,
                          float seconds) {
  if (!(seconds >= 0.0f)) {
    LogErrorFormat("Tween of '{}': duration {} s is not allowed; using 0", object.name, seconds);
    seconds = 0.0f;
  }
  Tween& t = tweens_.emplace_back();
  t.id = nextId_++;
  t.object = &object;
  t.property = property;
  t.from = from;
  t.to = to;
  t.duration = seconds;
  return TweenHandle(this, t.id);
}

// A tween that still runs: not ended, and its object not freed.
bool Tweens::Running(const Tween& t) {
  return !t.dead && t.object;
}

// Ids grow in start order and the list keeps that order: a binary search finds any tween, and
// a handle set up right after Move or Scale finds the last one at once.
Tweens::Tween* Tweens::Find(TweenId id) {
  return const_cast<Tween*>(std::as_const(*this).Find(id));
}

const Tweens::Tween* Tweens::Find(TweenId id) const {
  if (tweens_.empty() || id == 0) return nullptr;
  if (tweens_.back().id == id) return Running(tweens_.back()) ? &tweens_.back() : nullptr;
  auto it = std::lower_bound(tweens_.begin(), tweens_.end(), id,
                             [](const Tween& t, TweenId wanted) { return t.id < wanted; });
  if (it == tweens_.end() || it->id != id || !Running(*it)) return nullptr;
  return &*it;
}

bool Tweens::IsActive(TweenId id) const {
  return id != 0 && Find(id) != nullptr;
}

int Tweens::CountOf(const SceneObject& object) const {
  int count = 0;
  for (const Tween& t : tweens_) {
    if (!t.dead && t.object == &object) ++count;
  }
  return count;
}

int Tweens::Count() const {
  int count = 0;
  for (const Tween& t : tweens_)
    count += Running(t) ? 1 : 0;
  return count;
}

void Tweens::Apply(Tween& t, Vector3 value) {
  Transform& transform = t.object->GetTransform();  // callers checked that it is there
  if (t.property == Property::Position) {
    transform.SetPosition(value);
  } else {
    transform.SetLocalScale(value);
  }
}

Vector3 Tweens::ValueAt(const Tween& t, float progress, bool backwards) {
  const float e = EaseValue(t.ease, backwards ? 1.0f - progress : progress);
  return t.from + (t.to - t.from) * e;
}

// The value a tween ends on: the target, or its start when a back-and-forth loop ends on a
// backward pass.
static Vector3 FinalValue(const Vector3& from, const Vector3& to, int loops, LoopType type) {
  return type == LoopType::Yoyo && loops > 0 && loops % 2 == 0 ? from : to;
}

void Tweens::Finish(Tween& t, bool runCompletion) {
  t.dead = true;
  ++dead_;
  std::function<void()> action;
  if (runCompletion) action.swap(t.onComplete);
  t.onComplete = nullptr;
  // The action may start or kill tweens (which may move the list): t is not used after this.
  if (action) action();
}

bool Tweens::Kill(TweenId id, bool complete) {
  Tween* t = Find(id);
  if (!t) return false;
  if (complete && !t->object->IsBeingDestroyed()) {
    Apply(*t, FinalValue(t->from, t->to, t->loops, t->loopType));
  }
  Finish(*t, complete);
  if (!iterating_) Compact();
  return true;
}

int Tweens::Kill(SceneObject& object, bool complete) {
  int ended = 0;
  const bool outer = !iterating_;
  iterating_ = true;  // completion actions may add tweens: walk by index, compact at the end
  const std::size_t count = tweens_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Tween& t = tweens_[i];
    if (t.dead || t.object != &object) continue;
    if (complete && !object.IsBeingDestroyed()) {
      Apply(t, FinalValue(t.from, t.to, t.loops, t.loopType));
    }
    ++ended;
    Finish(t, complete);
  }
  if (outer) {
    iterating_ = false;
    Compact();
  }
  return ended;
}

void Tweens::OnTweens() {
  const Time& time = engine_.GetTime();
  const bool outer = !iterating_;
  iterating_ = true;
  // Tweens started by a completion action take their first step next frame.
  const std::size_t count = tweens_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Tween& t = tweens_[i];
    if (t.dead) continue;
    if (const SceneObject* object = t.object.Get(); !object || object->IsBeingDestroyed()) {
      // Ends silently with its object.
      Finish(t, false);
      continue;
    }
    const double step = t.realTime ? time.unscaledDeltaTime : time.deltaTime;
    if (!(step > 0.0) && t.duration > 0.0f) continue;
    t.elapsed += step;
    bool finished = false;
    while (t.elapsed + kEndSlack >= t.duration) {
      const bool lastPass = t.loops > 0 && t.pass + 1 >= t.loops;
      if (lastPass) {
        Apply(t, FinalValue(t.from, t.to, t.loops, t.loopType));
        finished = true;
        Finish(t, true);  // t is not used after this
        break;
      }
      ++t.pass;
      t.elapsed = std::max(0.0, t.elapsed - t.duration);
      if (t.duration <= 0.0f) break;  // an endless zero-length loop makes one pass a frame
    }
    if (finished) continue;
    const float progress =
        t.duration > 0.0f ? static_cast<float>(std::min(1.0, t.elapsed / t.duration)) : 1.0f;
    Apply(t, ValueAt(t, progress, t.loopType == LoopType::Yoyo && t.pass % 2 == 1));
  }
  if (outer) {
    iterating_ = false;
    Compact();
  }
}

void Tweens::Compact() {
  if (dead_ == 0) return;
  std::erase_if(tweens_, [](const Tween& t) { return t.dead; });
  dead_ = 0;
}

}  // namespace lapdash
