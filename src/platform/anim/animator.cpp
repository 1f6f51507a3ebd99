#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/anim_controller.h"
#include "platform/anim/animator_system.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"

namespace lapdash {
namespace {

const std::string kNoState;

// Interpolates two rotations along the shorter arc without normalizing (the transform does).
Quaternion Nlerp(Quaternion a, Quaternion b, float t) {
  if (Quaternion::Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  const float s = 1.0f - t;
  return {a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t};
}

// Where time t falls among the keys: the key before it, the one after it and the blend
// between them. Looping clips wrap from the last key to the first.
struct KeySpan {
  int a = 0;
  int b = 0;
  float t = 0.0f;
};

KeySpan FindSpan(const std::vector<float>& times, float t, float length, bool loop) {
  const int n = static_cast<int>(times.size());
  if (n == 1) return {0, 0, 0.0f};
  const float first = times.front();
  const float last = times.back();
  if (t < first || t >= last) {
    if (!loop) return t < first ? KeySpan{0, 0, 0.0f} : KeySpan{n - 1, n - 1, 0.0f};
    const float gap = first + length - last;  // the wrap from the last key to the first
    if (gap <= 0.0f) return {0, 0, 0.0f};
    const float into = t >= last ? t - last : t + length - last;
    return {n - 1, 0, std::clamp(into / gap, 0.0f, 1.0f)};
  }
  int i = 0;
  while (i + 1 < n - 1 && times[static_cast<std::size_t>(i + 1)] <= t)
    ++i;
  const float span = times[static_cast<std::size_t>(i + 1)] - times[static_cast<std::size_t>(i)];
  const float u = span > 0.0f ? (t - times[static_cast<std::size_t>(i)]) / span : 1.0f;
  return {i, i + 1, u};
}

}  // namespace

void Animator::OnEnable() {
  system_ = &AnimatorSystem::Of(GetEngine());
  system_->Add(*this);
  if (controller_ && boundPath_ == controller) {
    FindBones();
  } else {
    IsReady();
  }
}

void Animator::OnDisable() {
  if (system_) system_->Remove(*this);
  // Bones may be freed while this is off; they are found again on enable.
  for (Bone& bone : bones_)
    bone.transform = nullptr;
  bonesFreedCount_ = kStaleBones;
}

bool Animator::IsReady() {
  if (boundPath_ == controller && (controller_ || loadFailed_)) return controller_ != nullptr;
  if (controller.empty()) return false;
  return Bind();
}

bool Animator::Bind() {
  boundPath_ = controller;
  controller_ = AnimatorSystem::Of(GetEngine()).Controller(controller);
  loadFailed_ = controller_ == nullptr;
  state_ = -1;
  next_ = -1;
  triggers_ = 0;
  bones_.clear();
  if (!controller_) return false;
  const AnimController& c = *controller_;
  bones_.resize(c.bonePaths.size());
  rotations_.resize(bones_.size());
  blendRotations_.resize(bones_.size());
  positions_.resize(bones_.size());
  blendPositions_.resize(bones_.size());
  missingLogged_.assign(static_cast<std::size_t>(c.eventCount), 0);
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    Transform* t = GetTransform().Find(c.bonePaths[i]);
    if (!t) {
      LogErrorFormat("{}: rig bone '{}': object '{}' has no child at '{}'", c.path, c.boneNames[i],
                     GetObject().name, c.bonePaths[i]);
      continue;
    }
    bones_[i] = {t, t, t->LocalRotation(), t->LocalPosition()};
  }
  bonesFreedCount_ = kStaleBones;
  FindBonesAbove();
  state_ = c.entryState;
  stateSeconds_ = 0.0;
  poseDirty_ = true;
  return true;
}

void Animator::FindBones() {
  const AnimController& c = *controller_;
  for (std::size_t i = 0; i < bones_.size(); ++i)
    bones_[i].transform = GetTransform().Find(c.bonePaths[i]);
  bonesFreedCount_ = kStaleBones;
  FindBonesAbove();
  poseDirty_ = true;
}

void Animator::FindBonesAbove() {
  for (Bone& bone : bones_) {
    bone.under = -1;
    Transform* t = bone.transform.Get();
    if (!t) continue;
    for (Transform* up = t->Parent(); up && bone.under < 0; up = up->Parent()) {
      for (std::size_t j = 0; j < bones_.size(); ++j) {
        if (bones_[j].transform.Get() == up) {
          bone.under = static_cast<int>(j);
          break;
        }
      }
    }
  }
}

// Whether the bone still hangs below the bone found above it when bound, which the pose writes
// too (so that its change notice covers this one). Checked on every pose: game code may move a
// bone elsewhere in the tree, and a bone may be destroyed.
bool Animator::UnderWrittenBone(std::size_t bone) const {
  const int under = bones_[bone].under;
  if (under < 0) return false;
  const Transform* above = bones_[static_cast<std::size_t>(under)].live;
  if (!above) return false;
  for (const Transform* up = bones_[bone].live->Parent(); up; up = up->Parent()) {
    if (up == above) return true;
  }
  return false;
}

// ---- Triggers ----

void Animator::SetTrigger(std::string_view name) {
  if (!IsReady()) return;  // the failed load was logged
  const int index = controller_->TriggerIndex(name);
  if (index < 0) {
    LogErrorFormat("Animator on '{}': {} has no trigger \"{}\"", GetObject().name,
                   controller_->path, name);
    return;
  }
  triggers_ |= std::uint64_t{1} << index;
}

void Animator::ResetTrigger(std::string_view name) {
  if (!IsReady()) return;
  const int index = controller_->TriggerIndex(name);
  if (index < 0) {
    LogErrorFormat("Animator on '{}': {} has no trigger \"{}\"", GetObject().name,
                   controller_->path, name);
    return;
  }
  triggers_ &= ~(std::uint64_t{1} << index);
}

bool Animator::IsTriggerSet(std::string_view name) const {
  if (!Ready()) return false;
  const int index = controller_->TriggerIndex(name);
  return index >= 0 && (triggers_ >> index & 1u) != 0;
}

// ---- Queries ----

// Queries read the controller file on first use too, so that game code may ask before the
// first animation frame.
const AnimController* Animator::Ready() const {
  return const_cast<Animator*>(this)->IsReady() && state_ >= 0 ? controller_.get() : nullptr;
}

const std::string& Animator::CurrentStateName() const {
  if (!Ready()) return kNoState;
  return controller_->states[static_cast<std::size_t>(state_)].name;
}

bool Animator::IsInState(std::string_view name) const {
  const AnimController* ready = Ready();
  return ready && ready->states[static_cast<std::size_t>(state_)].name == name;
}

float Animator::CurrentStateLength() const {
  if (!Ready()) return 0.0f;
  const AnimState& s = controller_->states[static_cast<std::size_t>(state_)];
  return controller_->clips[static_cast<std::size_t>(s.clip)].length / s.speed;
}

float Animator::CurrentNormalizedTime() const {
  if (!Ready()) return 0.0f;
  const AnimState& s = controller_->states[static_cast<std::size_t>(state_)];
  return static_cast<float>(stateSeconds_ /
                            controller_->clips[static_cast<std::size_t>(s.clip)].length);
}

bool Animator::IsInTransition() const {
  return Ready() && next_ >= 0;
}

// ---- The frame ----

void Animator::Advance(float gameSeconds) {
  if (!IsReady() || state_ < 0) return;
  // Held for the whole step: an event may change the controller path of this Animator.
  const std::shared_ptr<const AnimController> held = controller_;
  const AnimController& c = *held;
  const float rate = speed > 0.0f ? speed : 0.0f;  // negative speeds play nothing
  bool moved = poseDirty_;

  const double step = double{gameSeconds} * rate * c.states[static_cast<std::size_t>(state_)].speed;
  if (step > 0.0) {
    const double before = stateSeconds_;
    stateSeconds_ += step;
    moved = true;
    FireEvents(c, state_, before, stateSeconds_);
  }
  if (next_ >= 0 && controller_ == held) {
    const double nextStep =
        double{gameSeconds} * rate * c.states[static_cast<std::size_t>(next_)].speed;
    if (nextStep > 0.0) {
      const double before = nextSeconds_;
      nextSeconds_ += nextStep;
      FireEvents(c, next_, before, nextSeconds_);
    }
    // The cross-fade runs on game time, so a frozen pose still blends into the next state.
    if (gameSeconds > 0.0f) {
      blendSeconds_ += gameSeconds;
      moved = true;
    }
    if (next_ >= 0 && blendSeconds_ >= blendLength_) {
      state_ = next_;
      stateSeconds_ = nextSeconds_;
      next_ = -1;
    }
  }
  if (controller_ != held) return;  // rebound by an event; the new controller starts fresh

  if (next_ < 0) {
    const AnimClip& clip =
        c.clips[static_cast<std::size_t>(c.states[static_cast<std::size_t>(state_)].clip)];
    for (std::size_t i = 0; i < c.transitions.size(); ++i) {
      const AnimTransition& t = c.transitions[i];
      if (t.from >= 0 && t.from != state_) continue;
      if (t.from < 0 && t.to == state_ && !t.toSelf) {
        // Asked for the state already playing: taken, so that it does not wait and cut the
        // next state short; the state plays on.
        if (t.trigger >= 0) triggers_ &= ~(std::uint64_t{1} << t.trigger);
        continue;
      }
      if (t.trigger >= 0 ? (triggers_ >> t.trigger & 1u) == 0 : stateSeconds_ < clip.length) {
        continue;
      }
      StartTransition(static_cast<int>(i));
      moved = true;
      break;
    }
  }
  if (moved) Pose();
}

void Animator::StartTransition(int index) {
  const AnimTransition& t = controller_->transitions[static_cast<std::size_t>(index)];
  if (t.trigger >= 0) triggers_ &= ~(std::uint64_t{1} << t.trigger);
  if (t.blend <= 0.0f) {
    state_ = t.to;
    stateSeconds_ = 0.0;
    next_ = -1;
    return;
  }
  next_ = t.to;
  nextSeconds_ = 0.0;
  blendSeconds_ = 0.0f;
  blendLength_ = t.blend;
}

void Animator::FireEvents(const AnimController& c, int state, double fromSeconds,
                          double toSeconds) {
  const AnimState& s = c.states[static_cast<std::size_t>(state)];
  const AnimClip& clip = c.clips[static_cast<std::size_t>(s.clip)];
  if (clip.events.empty()) return;
  const double length = clip.length;
  // Clip time is never reset while a state plays, and game code may set any playback speed:
  // time that is no longer a finite number fires nothing.
  if (!std::isfinite(fromSeconds) || !std::isfinite(toSeconds)) return;
  // A clip that does not loop passes once; a looping one fires its events in every pass
  // this step crossed (at most a few: a long frame does not replay many passes). Passes are
  // counted in doubles: after hours of play they outgrow an int.
  double firstPass = std::floor(fromSeconds / length);
  double lastPass = std::floor(toSeconds / length);
  if (!s.loop) {
    firstPass = 0.0;
    lastPass = 0.0;
  }
  firstPass = std::max(firstPass, lastPass - 3.0);
  const int passes = static_cast<int>(lastPass - firstPass);  // 0 to 3
  for (int k = 0; k <= passes; ++k) {
    const double pass = firstPass + k;
    for (std::size_t i = 0; i < clip.events.size(); ++i) {
      const double at = pass * length + clip.events[i].time;
      // An event at the very start fires as soon as time moves off 0.
      const bool after = at > fromSeconds || (at == 0.0 && fromSeconds == 0.0);
      if (after && at <= toSeconds) FireEvent(clip, static_cast<int>(i));
    }
  }
}

void Animator::FireEvent(const AnimClip& clip, int index) {
  const AnimEvent& event = clip.events[static_cast<std::size_t>(index)];
  // The receivers are the components of this object with the operation; when it has none,
  // those of the nearest parent that has one (the runner that wears this model).
  for (Transform* t = &GetTransform(); t; t = t->Parent()) {
    const SceneObject& object = t->GetObject();
    bool found = false;
    for (std::size_t i = 0; i < object.Components().size(); ++i) {
      Component& c = *object.Components()[i];
      if (c.IsBeingDestroyed() || !c.Type()) continue;
      if (const OperationInfo* op = c.Type()->FindOperation(event.operation)) {
        found = true;
        op->call(c, event.arg);
      }
    }
    if (found) return;
  }
  const std::size_t flag = static_cast<std::size_t>(clip.firstEvent + index);
  if (flag < missingLogged_.size() && missingLogged_[flag]) return;
  if (flag < missingLogged_.size()) missingLogged_[flag] = 1;
  LogErrorFormat(
      "Animator on '{}': clip '{}' event at {} s calls '{}', which no component of "
      "the object or its parents offers",
      GetObject().name, clip.name, event.time, event.operation);
}

void Animator::SampleInto(int state, double seconds, std::vector<Quaternion>& rotations,
                          std::vector<Vector3>& positions) const {
  const AnimController& c = *controller_;
  const AnimState& s = c.states[static_cast<std::size_t>(state)];
  const AnimClip& clip = c.clips[static_cast<std::size_t>(s.clip)];
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    rotations[i] = bones_[i].restRotation;
    positions[i] = bones_[i].restPosition;
  }
  const double length = clip.length;
  const float t =
      static_cast<float>(s.loop ? std::fmod(seconds, length) : std::min(seconds, length));
  for (const AnimTrack& track : clip.tracks) {
    const KeySpan span = FindSpan(track.times, t, clip.length, s.loop);
    const std::size_t bone = static_cast<std::size_t>(track.bone);
    if (track.position) {
      const Vector3 a = track.positions[static_cast<std::size_t>(span.a)];
      const Vector3 b = track.positions[static_cast<std::size_t>(span.b)];
      positions[bone] = a + (b - a) * span.t;
    } else {
      rotations[bone] = Nlerp(track.rotations[static_cast<std::size_t>(span.a)],
                              track.rotations[static_cast<std::size_t>(span.b)], span.t);
    }
  }
}

void Animator::Pose() {
  poseDirty_ = false;
  SampleInto(state_, stateSeconds_, rotations_, positions_);
  if (next_ >= 0) {
    SampleInto(next_, nextSeconds_, blendRotations_, blendPositions_);
    const float w =
        blendLength_ > 0.0f ? std::clamp(blendSeconds_ / blendLength_, 0.0f, 1.0f) : 1.0f;
    for (std::size_t i = 0; i < bones_.size(); ++i) {
      rotations_[i] = Nlerp(rotations_[i], blendRotations_[i], w);
      positions_[i] = positions_[i] + (blendPositions_[i] - positions_[i]) * w;
    }
  }
  // The bones' Refs are read again only when something was freed since they last were.
  if (const std::uint64_t freed = GetObject().Refs().FreedCount(); freed != bonesFreedCount_) {
    for (Bone& bone : bones_)
      bone.live = bone.transform.Get();
    bonesFreedCount_ = freed;
  }
  // Every bone is written first and told of its change afterwards, once per rig: a bone below
  // another written bone is covered by that one's notice, which reaches its whole subtree (a
  // notice per write would mark the lower bones and their meshes once per bone above them).
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    if (Transform* t = bones_[i].live) t->SetLocalPoseQuietly(positions_[i], rotations_[i]);
  }
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    Transform* t = bones_[i].live;
    if (t && !UnderWrittenBone(i)) t->NotifyChanged();
  }
}

}  // namespace lapdash
