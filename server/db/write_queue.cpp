#include "server/db/write_queue.h"

#include <vector>

#include "server/core/sql.h"

namespace lapdash::server::db {

namespace {
// The most writes one transaction takes, so one commit's wait stays short.
constexpr std::size_t kMaxBatch = 512;
}  // namespace

// Held by shared_ptr on both sides, so the mutex stays alive while Loop unlocks it even if Run has
// already returned.
struct WriteQueue::Pending {
  Job job;
  Outcome outcome = Outcome::Failed;
  bool done = false;
  std::mutex mutex;
  std::condition_variable finished;
};

WriteQueue::WriteQueue(SqlConnection& writer) : writer_(writer), thread_([this] { Loop(); }) {}

WriteQueue::~WriteQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

WriteQueue::Outcome WriteQueue::Run(Job job) {
  auto pending = std::make_shared<Pending>();
  pending->job = std::move(job);
  {
    std::lock_guard lock(mutex_);
    // Once stopping_ is set Loop may have left, and a job queued then would wait forever.
    if (stopping_) return Outcome::Failed;
    queue_.push_back(pending);
  }
  wake_.notify_one();
  std::unique_lock lock(pending->mutex);
  pending->finished.wait(lock, [&] { return pending->done; });
  return pending->outcome;
}

void WriteQueue::Loop() {
  for (;;) {
    std::vector<std::shared_ptr<Pending>> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    bool began = writer_.BeginWrite();
    for (auto& p : batch) {
      if (!began) break;
      if (!writer_.Exec("SAVEPOINT one_write")) {
        p->outcome = Outcome::Failed;
        continue;
      }
      p->outcome = Outcome::Failed;
      try {
        p->outcome = p->job.apply();
      } catch (...) {
        p->outcome = Outcome::Failed;
      }
      if (p->outcome != Outcome::Applied) writer_.Exec("ROLLBACK TO one_write");
      writer_.Exec("RELEASE one_write");
    }
    const bool committed = began && writer_.Exec("COMMIT");
    if (began && !committed) writer_.Exec("ROLLBACK");
    for (auto& p : batch) {
      if (p->outcome == Outcome::Applied) {
        if (!committed) {
          p->outcome = Outcome::Failed;
        } else if (p->job.afterCommit) {
          try {
            p->job.afterCommit();
          } catch (...) {
            // The write is durable; only its events are lost.
          }
        }
      } else if (!began) {
        p->outcome = Outcome::Failed;
      }
      std::lock_guard lock(p->mutex);
      p->done = true;
      p->finished.notify_one();
    }
  }
}

}  // namespace lapdash::server::db
