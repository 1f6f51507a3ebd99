// Group commit: one writer thread takes every write waiting at that moment, applies each in a
// savepoint of one transaction (a write that fails or is refused is rolled back alone), commits
// with its fsync, and only then runs each write's after-commit step (its events) and wakes its
// waiting request. A write is acknowledged only once it is durable.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lapdash::server {
class SqlConnection;
}

namespace lapdash::server::db {

class WriteQueue {
 public:
  // What applying one write came to.
  enum class Outcome { Applied, Refused, Failed };
  struct Job {
    // Runs on the writer thread inside the savepoint; Refused and Failed roll the write back.
    std::function<Outcome()> apply;
    // Runs on the writer thread after the commit, in commit order, for Applied writes.
    std::function<void()> afterCommit;
  };

  explicit WriteQueue(SqlConnection& writer);
  ~WriteQueue();  // finishes the writes queued, then stops the thread
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Queues job and waits until it is durable (Applied), rolled back (Refused) or lost with its
  // batch's failed commit (Failed).
  Outcome Run(Job job);

 private:
  struct Pending;
  void Loop();

  SqlConnection& writer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Pending>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lapdash::server::db
