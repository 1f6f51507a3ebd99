// Calls that other threads hand to the main thread: a worker (the HTTP client's, say) posts a
// completion, and the frame loop runs it in its own phase, so game code never sees another
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace lapdash {

// A thread-safe queue of calls, run on the main thread in the order they were posted.
class MainThreadQueue {
 public:
  // Adds a call; any thread.
  void Post(std::function<void()> call);
  // Runs, in order, the calls posted before this began; calls they post wait for the next run.
  // Main thread only. Returns how many ran.
  std::size_t RunPending();
  // How many calls wait.
  std::size_t PendingCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
  // Whether pending_ may hold calls: a frame with nothing posted costs one atomic load.
  std::atomic<bool> posted_{false};
};

}  // namespace lapdash
