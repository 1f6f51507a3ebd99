#include "platform/folders/keep_aside.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace lapdash {

namespace {

// "YYYYMMDD-HHMMSS" in local time.
std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing; check first, as well as it can be done.
  struct stat info;
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool KeepFileAside(const std::string& path, std::string& keptAs) {
  const std::string base = path + ".corrupt-" + TimeStamp();
  for (int counter = 1; counter < 1000; ++counter) {
    std::string candidate = counter == 1 ? base : base + "-" + std::to_string(counter);
    if (RenameNoReplace(path, candidate)) {
      keptAs = std::move(candidate);
      return true;
    }
    if (errno == ENOENT) {
      keptAs = "nothing (it was removed meanwhile)";
      return true;
    }
    if (errno != EEXIST) {
      keptAs = std::strerror(errno);
      return false;
    }
  }
  keptAs = "every kept-aside name for this second is taken";
  return false;
}

}  // namespace lapdash
