#include "platform/core/routine.h"

#include <exception>
#include <new>

#include "platform/core/sanitizers.h"
#include "platform/log/log.h"

#ifdef LAPDASH_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace lapdash {

namespace {

// The frame pool: freed frames kept by size class (multiples of kFrameGrain up to kPooledSize),
// at most kKeptPerClass each; bigger frames and the rest go back to the heap. Under the address
// sanitizer a kept frame is poisoned, so that a use of a freed frame is still caught.

#ifdef LAPDASH_ASAN
void Poison(void* frame, std::size_t size) {
  __asan_poison_memory_region(frame, size);
}
void Unpoison(void* frame, std::size_t size) {
  __asan_unpoison_memory_region(frame, size);
}
#else
void Poison(void*, std::size_t) {}
void Unpoison(void*, std::size_t) {}
#endif

constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kPooledSize = 2048;
constexpr std::size_t kClasses = kPooledSize / kFrameGrain;
constexpr int kKeptPerClass = 32;

struct FreeFrame {
  FreeFrame* next;
};

// Set when this thread's pool is gone (thread end): later frames use the heap directly.
thread_local bool poolGone = false;

class FramePool {
 public:
  FramePool() = default;
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;
  ~FramePool() {
    for (std::size_t c = 0; c < kClasses; ++c) {
      FreeFrame*& head = heads_[c];
      while (head) {
        Unpoison(head, (c + 1) * kFrameGrain);
        FreeFrame* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
    poolGone = true;
  }

  // The class of a frame size, or kClasses when it is not pooled.
  static std::size_t ClassOf(std::size_t size) {
    return size == 0 || size > kPooledSize ? kClasses : (size - 1) / kFrameGrain;
  }

  void* Take(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (c == kClasses) return ::operator new(size);
    if (FreeFrame* frame = heads_[c]) {
      Unpoison(frame, (c + 1) * kFrameGrain);
      heads_[c] = frame->next;
      --counts_[c];
      return frame;
    }
    return ::operator new((c + 1) * kFrameGrain);
  }

  void Give(void* frame, std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    if (c == kClasses || counts_[c] >= kKeptPerClass) {
      ::operator delete(frame);
      return;
    }
    heads_[c] = new (frame) FreeFrame{heads_[c]};
    ++counts_[c];
    Poison(frame, (c + 1) * kFrameGrain);
  }

 private:
  FreeFrame* heads_[kClasses] = {};
  int counts_[kClasses] = {};
};

FramePool& Pool() {
  thread_local FramePool pool;
  return pool;
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  if (poolGone) return ::operator new(size);
  return Pool().Take(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  if (poolGone) {
    ::operator delete(frame);
    return;
  }
  Pool().Give(frame, size);
}

void Routine::promise_type::unhandled_exception() {
  // A routine that throws ends there; the frame goes on.
  try {
    throw;
  } catch (const std::exception& e) {
    LogErrorFormat("A routine ended with an exception: {0}", e.what());
  } catch (...) {
    LogError("A routine ended with an unknown exception");
  }
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

RoutineRunner::~RoutineRunner() {
  Clear();
}

RoutineId RoutineRunner::Start(Component& owner, Routine routine, const Time& time) {
  Routine::Handle handle = routine.Release();
  if (!handle) return 0;
  handle.promise().time = &time;
  RoutineId id = nextId_++;
  entries_.push_back(Entry{id, &owner, handle, false, false});
  Resume(entries_.size() - 1);
  if (advancing_ == 0) Compact();
  return id;
}

void RoutineRunner::EndEntry(Entry& entry) {
  if (entry.running) {
    entry.stopRequested = true;  // destroyed when it suspends
    return;
  }
  if (entry.handle) entry.handle.destroy();
  entry.handle = {};
}

void RoutineRunner::Stop(const Component& owner, RoutineId id) {
  for (Entry& entry : entries_) {
    if (entry.id == id && entry.owner == &owner) EndEntry(entry);
  }
  if (advancing_ == 0) Compact();
}

void RoutineRunner::StopAll(const Component& owner) {
  for (Entry& entry : entries_) {
    if (entry.owner == &owner) EndEntry(entry);
  }
  if (advancing_ == 0) Compact();
}

bool RoutineRunner::IsDue(const Entry& entry, const Time& time) const {
  const RoutineWait& wait = entry.handle.promise().wait;
  if (wait.frame >= time.frameCount) return false;  // never twice in one frame
  constexpr double kSlack = 1e-9;  // sums of frame times land a hair short of whole seconds
  switch (wait.kind) {
    case WaitKind::Frame:
      return true;
    case WaitKind::GameSeconds:
      return time.time + kSlack >= wait.until;
    case WaitKind::RealSeconds:
      return time.realtimeSinceStartup + kSlack >= wait.until;
    case WaitKind::Until:
      return !wait.condition || wait.condition();
  }
  return false;
}

void RoutineRunner::Resume(std::size_t index) {
  // The entry vector may grow while the routine runs (it may start others): index, not reference.
  Routine::Handle handle = entries_[index].handle;
  entries_[index].running = true;
  ++advancing_;
  handle.resume();
  --advancing_;
  Entry& entry = entries_[index];
  entry.running = false;
  if (handle.done() || entry.stopRequested) {
    handle.destroy();
    entry.handle = {};
  }
}

void RoutineRunner::Advance(const Time& time) {
  ++advancing_;
  const std::size_t count = entries_.size();  // routines started now wait for the next frame
  for (std::size_t i = 0; i < count; ++i) {
    if (!entries_[i].handle || entries_[i].stopRequested) continue;
    if (!IsDue(entries_[i], time)) continue;
    Resume(i);
  }
  --advancing_;
  if (advancing_ == 0) Compact();
}

std::size_t RoutineRunner::Count() const {
  std::size_t alive = 0;
  for (const Entry& entry : entries_)
    alive += entry.handle ? 1 : 0;
  return alive;
}

void RoutineRunner::Compact() {
  std::erase_if(entries_, [](const Entry& entry) { return !entry.handle; });
}

void RoutineRunner::Clear() {
  for (Entry& entry : entries_) {
    if (entry.handle) entry.handle.destroy();
    entry.handle = {};
  }
  entries_.clear();
}

}  // namespace lapdash
