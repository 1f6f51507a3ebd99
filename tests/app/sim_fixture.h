// A fresh folder per test for preferences, logs and traces of headless runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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
