#include "platform/core/main_thread_queue.h"

namespace lapdash {

void MainThreadQueue::Post(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(call));
  posted_.store(true, std::memory_order_release);
}

std::size_t MainThreadQueue::RunPending() {
  if (!posted_.load(std::memory_order_acquire)) return 0;
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    posted_.store(false, std::memory_order_relaxed);
    batch.swap(pending_);
  }
  // Run outside the lock: a call may post again (or another thread may) without waiting.
  for (auto& call : batch)
    call();
  return batch.size();
}

std::size_t MainThreadQueue::PendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace lapdash
