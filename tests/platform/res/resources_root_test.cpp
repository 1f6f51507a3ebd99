// The default assets folder. The first call of Resources::Root fixes it for the process, so each
// case runs in a fresh child process; this program must not call Root itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/res/resources.h"

namespace lapdash {
namespace {

// Runs Root() first in a child with LAPDASH_ASSETS set to env (nullptr: unset); true when the
// child saw expected.
bool ChildSeesRoot(const char* env, const std::string& expected) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (env) {
      ::setenv("LAPDASH_ASSETS", env, 1);
    } else {
      ::unsetenv("LAPDASH_ASSETS");
    }
    ::_exit(Resources::Root() == expected ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ResourcesRootTest, DefaultsToTheEnvironmentThenTheBuildsAssetsFolder) {
  EXPECT_TRUE(ChildSeesRoot("/opt/lapdash/assets", "/opt/lapdash/assets"));
  EXPECT_TRUE(ChildSeesRoot(nullptr, LAPDASH_SOURCE_DIR "/assets"));
  EXPECT_TRUE(ChildSeesRoot("", LAPDASH_SOURCE_DIR "/assets"));
}

}  // namespace
}  // namespace lapdash
