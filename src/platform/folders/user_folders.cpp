#include "platform/folders/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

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

std::string ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path().string();
}

std::string InstalledAssetsFolder() {
  const std::string folder = ExecutableFolder();
  if (folder.empty()) return {};
  const std::filesystem::path assets =
      std::filesystem::path(folder).parent_path() / "share" / "lapdash";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(assets / "scenes" / "scenes.json", ec)) return {};
  return assets.lexically_normal().string();
}

}  // namespace lapdash
