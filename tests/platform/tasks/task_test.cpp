// Task and TaskSource: a continuation added before the end runs on the ending thread, one added
// after runs at once; the first end wins and later ones change nothing.
#include "platform/tasks/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace lapdash {
namespace {

TEST(Task, AContinuationAddedBeforeTheEndRunsOnTheEndingThreadOnce) {
  TaskSource<int> source;
  const Task<int> task = source.GetTask();
  std::atomic<int> runs{0};
  std::thread::id ranOn;
  int seen = 0;
  task.ContinueWith([&](const Task<int>& done) {
    ++runs;
    ranOn = std::this_thread::get_id();
    seen = done.Result();
  });
  EXPECT_FALSE(task.IsCompleted());
  EXPECT_EQ(runs, 0);
  std::thread::id ender;
  std::thread worker([&] {
    ender = std::this_thread::get_id();
    source.SetResult(7);
  });
  worker.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ranOn, ender);
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(task.Status(), TaskStatus::Succeeded);
  EXPECT_TRUE(task.Error().empty());
}

TEST(Task, AContinuationAddedAfterTheEndRunsAtOnceOnTheCaller) {
  const Task<std::string> failed = Task<std::string>::FromError("no answer");
  bool ran = false;
  failed.ContinueWith([&](const Task<std::string>& done) {
    ran = true;
    EXPECT_TRUE(done.IsFaulted());
    EXPECT_EQ(done.Error(), "no answer");
    EXPECT_EQ(done.Result(), "");
  });
  EXPECT_TRUE(ran);
}

TEST(Task, TheFirstEndWinsAndLaterEndsAreIgnored) {
  struct Case {
    const char* what;
    TaskStatus first;
  };
  for (const Case& c : {Case{"success", TaskStatus::Succeeded}, Case{"fault", TaskStatus::Faulted},
                        Case{"cancel", TaskStatus::Canceled}}) {
    SCOPED_TRACE(c.what);
    TaskSource<int> source;
    int runs = 0;
    source.GetTask().ContinueWith([&](const Task<int>&) { ++runs; });
    const bool ended = c.first == TaskStatus::Succeeded ? source.SetResult(1)
                       : c.first == TaskStatus::Faulted ? source.SetError("broken")
                                                        : source.SetCanceled();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(source.SetResult(2));
    EXPECT_FALSE(source.SetError("later"));
    EXPECT_FALSE(source.SetCanceled("later"));
    const Task<int> task = source.GetTask();
    EXPECT_EQ(task.Status(), c.first);
    EXPECT_EQ(task.Result(), c.first == TaskStatus::Succeeded ? 1 : 0);
    EXPECT_EQ(runs, 1);
  }
}

TEST(Task, WaitForAnswersWhetherTheTaskEndedInTime) {
  TaskSource<NoResult> source;
  const Task<NoResult> task = source.GetTask();
  EXPECT_FALSE(task.WaitFor(0.01));
  std::thread worker([&] { source.SetCanceled("the client closed"); });
  EXPECT_TRUE(task.WaitFor(5));
  worker.join();
  EXPECT_TRUE(task.IsCanceled());
  EXPECT_EQ(task.Error(), "the client closed");
}

// A waiter reads what the continuations recorded: the wait ends only after they have run.
TEST(Task, WaitForReturnsOnceTheContinuationsHaveRun) {
  TaskSource<int> source;
  const Task<int> task = source.GetTask();
  std::atomic<bool> recorded{false};
  task.ContinueWith([&](const Task<int>&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    recorded = true;
  });
  std::thread worker([&] { source.SetResult(7); });
  EXPECT_TRUE(task.WaitFor(5));
  EXPECT_TRUE(recorded);
  worker.join();
}

}  // namespace
}  // namespace lapdash
