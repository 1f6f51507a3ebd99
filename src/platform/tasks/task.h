// A task: the outcome of work that finishes on another thread (a network call, a sign-in),
// shared by the one who started it and the one who waits for it. The work ends it once, as a
// success with a result, a failure with a one-line error, or a cancel. A continuation runs on
// the thread that ends the task (or at once, on the caller's thread, when it has already
// ended), so it must touch no scene object: it records what it needs and lets a main-thread
// routine act.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lapdash {

enum class TaskStatus : int { Running = 0, Succeeded = 1, Faulted = 2, Canceled = 3 };

// The name of a status for log lines ("running", "succeeded", "faulted", "canceled").
const char* TaskStatusName(TaskStatus status);

// The result of a task that gives nothing back but its end.
struct NoResult {};

template <typename T>
class TaskSource;

template <typename T>
class Task {
 public:
  using Continuation = std::function<void(const Task<T>&)>;

  // An empty task: never ends; only for members that are set later.
  Task() = default;

  bool Valid() const { return state_ != nullptr; }
  TaskStatus Status() const {
    std::lock_guard lock(state_->mutex);
    return state_->status;
  }
  bool IsCompleted() const { return Status() != TaskStatus::Running; }
  bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
  bool IsCanceled() const { return Status() == TaskStatus::Canceled; }
  // The result; only after a success (a default T otherwise).
  const T& Result() const {
    std::lock_guard lock(state_->mutex);
    return state_->result;
  }
  // Why it failed or was canceled; empty after a success.
  std::string Error() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
  }

  // Runs then once the task has ended: on the ending thread, or at once when it already has.
  void ContinueWith(Continuation then) const {
    std::unique_lock lock(state_->mutex);
    if (state_->status == TaskStatus::Running) {
      state_->continuations.push_back(std::move(then));
      return;
    }
    lock.unlock();
    then(*this);
  }

  // Blocks until the task has ended and the continuations it had then have run, or seconds
  // pass; whether it ended. For tests and tools, never the frame loop nor a continuation of
  // the same task.
  bool WaitFor(double seconds) const {
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [&] { return state_->settled; });
  }

  // A task that has already ended.
  static Task FromResult(T result) {
    TaskSource<T> source;
    source.SetResult(std::move(result));
    return source.GetTask();
  }
  static Task FromError(std::string error) {
    TaskSource<T> source;
    source.SetError(std::move(error));
    return source.GetTask();
  }

 private:
  friend class TaskSource<T>;
  struct State {
    mutable std::mutex mutex;
    std::condition_variable ended;
    TaskStatus status = TaskStatus::Running;
    bool settled = false;  // ended, and the continuations it had then have run
    T result{};
    std::string error;
    std::vector<Continuation> continuations;
  };
  explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

// The working side of a task: ends it once; later ends are ignored (and answer false).
template <typename T>
class TaskSource {
 public:
  TaskSource() : state_(std::make_shared<typename Task<T>::State>()) {}

  Task<T> GetTask() const { return Task<T>(state_); }

  bool SetResult(T result) { return End(TaskStatus::Succeeded, std::move(result), {}); }
  bool SetError(std::string error) { return End(TaskStatus::Faulted, T{}, std::move(error)); }
  bool SetCanceled(std::string why = "canceled") {
    return End(TaskStatus::Canceled, T{}, std::move(why));
  }

 private:
  bool End(TaskStatus status, T result, std::string error) {
    std::vector<typename Task<T>::Continuation> continuations;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->status != TaskStatus::Running) return false;
      state_->status = status;
      state_->result = std::move(result);
      state_->error = std::move(error);
      continuations.swap(state_->continuations);
    }
    const Task<T> task(state_);
    for (auto& then : continuations)
      then(task);
    {
      std::lock_guard lock(state_->mutex);
      state_->settled = true;
    }
    state_->ended.notify_all();
    return true;
  }

  std::shared_ptr<typename Task<T>::State> state_;
};

}  // namespace lapdash
