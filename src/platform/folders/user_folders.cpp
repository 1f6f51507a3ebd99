/*
 * Turns a folder kind into a path by picking a variable name and a fallback under home, then
 * trying the two in that order; nothing is created or checked on disk.
 */
#include "platform/folders/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace lapdash {

std::string UserFolder(UserFolderKind kind) {
  const char* variable = kind == UserFolderKind::Data     ? "XDG_DATA_HOME"
                         : kind == UserFolderKind::Config ? "XDG_CONFIG_HOME"
                                                          : "XDG_STATE_HOME";
  const char* underHome = kind == UserFolderKind::Data     ? "/.local/share"
                          : kind == UserFolderKind::Config ? "/.config"
                                                           : "/.local/state";
  if (const char* base = std::getenv(variable); base && base[0] == '/') {
    return std::string(base) + "/lapdash";
  }
  std::string home;
  // An empty HOME counts as unset, so the password entry is asked instead of giving
  // "/.config/lapdash" at the root.
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  }
  if (home.empty()) return {};
  return home + underHome + "/lapdash";
}

}  // namespace lapdash
