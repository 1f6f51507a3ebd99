// The engine's main-thread queue: calls posted from any thread run on the main thread in the
// frame's RunMainThreadCalls phase (before the frame's Start and Update calls), in post order;
// a call posted while the queue runs waits for the next frame.
#include <thread>
#include <vector>

#include "platform/core/engine_fixture.h"

namespace lapdash::testing {
namespace {

TEST_F(EngineTest, PostedCallsRunInTheNextFrameBeforeItsUpdates) {
  AddRecorder("r");
  CallLog().clear();
  engine.MainThread().Post([] { CallLog().push_back("posted"); });
  EXPECT_EQ(CallLog().size(), 0u) << "posting runs nothing";
  Step();
  ASSERT_GE(CallLog().size(), 3u);
  EXPECT_EQ(CallLog()[0], "posted");
  EXPECT_EQ(CallLog()[1], "r:Start");
  EXPECT_EQ(engine.MainThread().PendingCount(), 0u);
}

TEST_F(EngineTest, CallsFromOtherThreadsRunOnTheMainThreadInPostOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  const auto main = std::this_thread::get_id();
  bool allOnMain = true;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        engine.MainThread().Post([&, t, i] {
          allOnMain = allOnMain && std::this_thread::get_id() == main;
          seen[static_cast<std::size_t>(t)].push_back(i);
        });
      }
    });
  }
  // Frames while the threads post: each call runs in whichever frame follows its post.
  for (int frame = 0; frame < 20; ++frame)
    Step();
  for (auto& thread : threads)
    thread.join();
  // And what they posted after the last frame, in the next.
  Step();
  std::size_t ran = 0;
  for (const auto& list : seen)
    ran += list.size();
  EXPECT_EQ(ran, std::size_t{kThreads * kEach});
  EXPECT_TRUE(allOnMain);
  for (const auto& list : seen) {
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(list[static_cast<std::size_t>(i)], i);
  }
}

TEST_F(EngineTest, ACallPostedByAPostedCallWaitsForTheNextFrame) {
  std::int64_t frameOfSecond = 0;
  engine.MainThread().Post(
      [&] { engine.MainThread().Post([&] { frameOfSecond = engine.GetTime().frameCount; }); });
  Step();
  EXPECT_EQ(frameOfSecond, 0);
  Step();
  EXPECT_EQ(frameOfSecond, 2);
}

}  // namespace
}  // namespace lapdash::testing
