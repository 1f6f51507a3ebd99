// The player's folders by the XDG rules: an absolute variable wins, a relative one is ignored,
// home is the fallback.
#include "platform/folders/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace lapdash {
namespace {

// Sets (or unsets) an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFolders, FollowTheXdgRules) {
  struct Case {
    UserFolderKind kind;
    const char* variable;
    std::optional<std::string> value;
    std::string expected;
  };
  const Case cases[] = {
      {UserFolderKind::Data, "XDG_DATA_HOME", "/x/data", "/x/data/lapdash"},
      {UserFolderKind::Data, "XDG_DATA_HOME", "relative/data", "/home/ada/.local/share/lapdash"},
      {UserFolderKind::Data, "XDG_DATA_HOME", std::nullopt, "/home/ada/.local/share/lapdash"},
      {UserFolderKind::Config, "XDG_CONFIG_HOME", "/x/config", "/x/config/lapdash"},
      {UserFolderKind::Config, "XDG_CONFIG_HOME", "", "/home/ada/.config/lapdash"},
      {UserFolderKind::State, "XDG_STATE_HOME", "/x/state", "/x/state/lapdash"},
      {UserFolderKind::State, "XDG_STATE_HOME", "state", "/home/ada/.local/state/lapdash"},
  };
  ScopedEnv home("HOME", "/home/ada");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value.value_or("(unset)"));
    ScopedEnv variable(c.variable, c.value);
    EXPECT_EQ(UserFolder(c.kind), c.expected);
  }
}

// The installed case (../share/lapdash beside the executable) is tests/install's.
TEST(UserFolders, ABuildTreesExecutableHasItsFolderAndNoInstalledAssets) {
  EXPECT_EQ(ExecutableFolder(),
            std::filesystem::canonical(LAPDASH_BINARY_DIR "/tests/platform/folders").string());
  EXPECT_EQ(InstalledAssetsFolder(), "");
}

}  // namespace
}  // namespace lapdash
