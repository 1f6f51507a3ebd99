// A fresh folder for one test's files, named after the running test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace lapdash::testing {

// A folder under the system temp folder named "lapdash_<prefix>_<pid>_<suite>_<test>": made
// empty when the object is made (a test fixture's member, so before SetUp) and removed with
// everything in it when the object goes (after TearDown).
class TempFolder {
 public:
  // Makes the folder for the running test; prefix tells the test programs' folders apart.
  explicit TempFolder(const std::string& prefix) {
    std::string name = "lapdash_" + prefix + "_" + std::to_string(getpid());
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
      name += std::string("_") + test->test_suite_name() + "_" + test->name();
    }
    std::replace(name.begin(), name.end(), '/', '_');  // parameterized tests have slashes
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder.
  const std::filesystem::path& Path() const { return path_; }
  // The folder's path as text.
  std::string Dir() const { return path_.string(); }

  // Writes text to the file at name under the folder, making its folders; answers its path.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = path_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace lapdash::testing
