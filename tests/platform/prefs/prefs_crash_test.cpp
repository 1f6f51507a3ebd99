// Crash safety: a writer process is killed at random moments while it saves, and every time the
// file must read back as one whole generation of the store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/prefs/prefs_store.h"
#include "platform/prefs/prefs_test_support.h"

namespace lapdash {
namespace {

// How many keys of each kind generation g writes; it grows so that later files are larger.
int KeyCount(int generation) {
  return std::min(10 + generation, 300);
}

// A long text that grows with the generation, so that later saves take longer to write.
std::string BlobFor(int generation) {
  std::string blob = std::to_string(generation) + ":";
  for (int i = 0, n = std::min(generation * 200, 100000); i < n; ++i)
    blob += "ş";
  return blob;
}

std::string NickFor(int generation) {
  return "Koşucu ğüşıöç İĞÜŞÖÇ " + std::to_string(generation);
}

// The writer: continues from what is on disk and saves ever newer generations until killed.
[[noreturn]] void RunWriter(const std::string& path) {
  PrefsStore store(path);
  store.Load();
  for (int generation = store.GetInt("Generation") + 1;; ++generation) {
    for (int i = 0; i < KeyCount(generation); ++i) {
      store.SetInt("Level" + std::to_string(i), generation);
      store.SetString("Nick" + std::to_string(i), NickFor(generation));
    }
    store.SetString("Blob", BlobFor(generation));
    store.SetInt("Generation", generation);
    if (!store.Flush()) ::_exit(3);
  }
}

// Whether the writer is between creating its temporary file and renaming it.
bool SaveInProgress(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("prefs.json.tmp-")) return true;
  }
  return false;
}

// The inode of the store file, 0 when there is none; every finished save changes it.
ino_t FileId(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Busy-waits until done() or half a second has passed; polling keeps the kill moments fine-grained.
template <typename Done>
void WaitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
  }
}

TEST(PrefsCrashTest, AKilledWriterLeavesAWholeGeneration) {
  TempDir dir;
  LogCapture log;
  const std::string path = (dir.Path() / "prefs.json").string();
  std::mt19937 random(20240611);
  // Kills come in three kinds of rounds: early (often during the writer's own load), a while
  // after a save has finished, and shortly after a save has started, to land inside the write
  // and rename.
  std::uniform_int_distribution<int> early(0, 1000);
  std::uniform_int_distribution<int> late(0, 8000);
  std::uniform_int_distribution<int> inSave(0, 300);

  constexpr int kRounds = 45;
  int lastGeneration = 0;
  int roundsThatAdvanced = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const ino_t fileBefore = FileId(path);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) RunWriter(path);
    int delayMicroseconds = 0;
    switch (round % 3) {
      case 0:
        delayMicroseconds = early(random);
        break;
      case 1:
        WaitFor([&] { return FileId(path) != fileBefore; });
        delayMicroseconds = late(random);
        break;
      default:
        WaitFor([&] { return SaveInProgress(dir.Path()); });
        delayMicroseconds = inSave(random);
        break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself with status " << status;

    PrefsStore store(path);
    store.Load();
    ASSERT_TRUE(log.errors.empty()) << log.errors.front();
    const int generation = store.GetInt("Generation");
    ASSERT_GE(generation, lastGeneration) << "a saved generation was lost";
    if (generation > lastGeneration) ++roundsThatAdvanced;
    lastGeneration = generation;
    if (generation == 0) {
      EXPECT_FALSE(store.HasKey("Level0"));
      continue;
    }
    const int count = KeyCount(generation);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(store.GetInt("Level" + std::to_string(i), -1), generation) << "key " << i;
      ASSERT_EQ(store.GetString("Nick" + std::to_string(i)), NickFor(generation)) << "key " << i;
    }
    EXPECT_FALSE(store.HasKey("Level" + std::to_string(count)));
    EXPECT_EQ(store.GetString("Blob"), BlobFor(generation));
  }
  // Every second kind of round waits for a finished save, so the store must have moved on in each.
  EXPECT_GE(roundsThatAdvanced, kRounds / 3);
}

}  // namespace
}  // namespace lapdash
