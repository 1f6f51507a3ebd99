#include "platform/core/main_thread_queue.h"

namespace lapdash {

void MainThreadQueue::Post(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(call));
}

std::size_t MainThreadQueue::RunPending() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return 0;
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
