// A fresh folder per test for preferences, logs and traces of headless runs.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace lapdash::testing {

// The development sample scene of the repository.
inline const std::string kSampleScene = LAPDASH_SOURCE_DIR "/assets/scenes/dev/sample.json";
// The bad scene files these tests run.
inline const std::string kFixtures = LAPDASH_SOURCE_DIR "/tests/app/fixtures";

// What a run of the lapdash executable left: its exit status and its two streams.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_.Path() / "prefs"); }

  // A path in the test's folder.
  std::string Path(const std::string& name) const { return (folder_.Path() / name).string(); }

  // The whole text of a file ("" when it does not exist).
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs the lapdash executable with args (each quoted), its log going to the test's folder;
  // prefix goes before the command (environment changes such as "env -u DISPLAY ").
  Outcome RunLapdash(const std::vector<std::string>& args, const std::string& prefix = "") const {
    std::string command = prefix + "'" + LAPDASH_EXE + "' --log '" + Path("log.txt") + "'";
    for (const std::string& arg : args)
      command += " '" + arg + "'";
    command += " > '" + Path("out.txt") + "' 2> '" + Path("err.txt") + "'";
    Outcome outcome;
    const int raw = std::system(command.c_str());
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadText(Path("out.txt"));
    outcome.err = ReadText(Path("err.txt"));
    return outcome;
  }

  // The names in the prefs folder, sorted and joined with spaces.
  std::string PrefsFolderListing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() / "prefs"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& n : names)
      joined += (joined.empty() ? "" : " ") + n;
    return joined;
  }

 private:
  TempFolder folder_{"sim"};
};

}  // namespace lapdash::testing
