// Resumable routines: C++20 coroutines owned by a component and advanced once per frame.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/time.h"

namespace lapdash {

class Component;

// Names one started routine, for Component::StopRoutine. Zero is never a routine.
using RoutineId = std::uint64_t;

// What a suspended routine waits for.
enum class WaitKind : std::uint8_t { Frame, GameSeconds, RealSeconds, Until };

// The wait a routine is suspended on; it never ends in the frame it began.
struct RoutineWait {
  WaitKind kind = WaitKind::Frame;
  double until = 0.0;               // game or real time at which a seconds wait ends
  std::function<bool()> condition;  // for Until
  std::int64_t frame = 0;           // the frame in which the routine suspended
};

// The return type of a routine: `Routine Countdown() { co_await WaitRealSeconds{1}; }`.
// Hand it to Component::StartRoutine; the engine then owns the coroutine frame.
class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    const Time* time = nullptr;  // the owning engine's clocks, set when the routine starts

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    // Coroutine frames come from a small per-thread pool of freed frames, so that starting a
    // routine in the middle of a race (a slide, a bar catch) does not go to the heap each time.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  // Gives up the coroutine frame to the caller (the engine's routine runner).
  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle handle_;
};

namespace detail {
// Shared suspension step of every wait: records what to wait for and when it began.
inline void BeginWait(Routine::Handle h, WaitKind kind, double seconds,
                      std::function<bool()> condition) {
  Routine::promise_type& p = h.promise();
  p.wait.kind = kind;
  p.wait.frame = p.time ? p.time->frameCount : 0;
  p.wait.condition = std::move(condition);
  double now = 0.0;
  if (p.time) now = kind == WaitKind::RealSeconds ? p.time->realtimeSinceStartup : p.time->time;
  p.wait.until = now + seconds;
}
}  // namespace detail

// Waits until the next frame's routine phase.
struct WaitFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::BeginWait(h, WaitKind::Frame, 0, {}); }
  void await_resume() const noexcept {}
};

// Waits for seconds of game time (stops while the time scale is 0).
struct WaitSeconds {
  double seconds = 0.0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    detail::BeginWait(h, WaitKind::GameSeconds, seconds, {});
  }
  void await_resume() const noexcept {}
};

// Waits for seconds of real time (runs on while the game is paused).
struct WaitRealSeconds {
  double seconds = 0.0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    detail::BeginWait(h, WaitKind::RealSeconds, seconds, {});
  }
  void await_resume() const noexcept {}
};

// Waits until a condition holds, tested once per frame from the next frame on.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    detail::BeginWait(h, WaitKind::Until, 0, condition);
  }
  void await_resume() const noexcept {}
};

// Owns every running routine of one engine and resumes the ones whose wait is over.
class RoutineRunner {
 public:
  RoutineRunner() = default;
  RoutineRunner(const RoutineRunner&) = delete;
  RoutineRunner& operator=(const RoutineRunner&) = delete;
  ~RoutineRunner();

  // Takes the routine, runs it up to its first wait and keeps it if it did not finish.
  RoutineId Start(Component& owner, Routine routine, const Time& time);
  // Ends one routine of this owner; a routine that is running ends at its next wait.
  void Stop(const Component& owner, RoutineId id);
  // Ends every routine of this owner.
  void StopAll(const Component& owner);
  // The routine phase: resumes each routine whose wait ended, in start order.
  void Advance(const Time& time);
  // The number of routines alive.
  std::size_t Count() const;
  // Ends every routine (engine shutdown).
  void Clear();

 private:
  struct Entry {
    RoutineId id = 0;
    Component* owner = nullptr;
    Routine::Handle handle;
    bool running = false;
    bool stopRequested = false;
  };

  bool IsDue(const Entry& entry, const Time& time) const;
  void Resume(std::size_t index);
  void EndEntry(Entry& entry);
  void Compact();

  std::vector<Entry> entries_;
  RoutineId nextId_ = 1;
  int advancing_ = 0;
};

}  // namespace lapdash
