/*
 * Keeps one sign-in record as a JSON file that reading, writing and forgetting all address by the
 * same path. Reading opens the file first and then judges owner, mode and size on the open
 * descriptor, before any content is parsed. Writing fills a temporary file beside the target and
 * renames it into place, so a reader sees either the old record or the new one. Failures return
 * false with a message naming the path and not the contents.
 */
#include "platform/account/stored_sign_in.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/folders/user_folders.h"

namespace lapdash {

namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Must be called before anything else that can change errno, such as close or unlink.
std::string Errno() {
  return std::strerror(errno);
}

}  // namespace

std::string DefaultStoredSignInPath() {
  const std::string folder = UserFolder(UserFolderKind::State);
  return folder.empty() ? std::string() : folder + "/sign-in.json";
}

bool ReadStoredSignIn(const std::string& path, StoredSignIn& stored, bool& found,
                      std::string& error) {
  stored = {};
  found = false;
  // O_NOFOLLOW makes the open fail when the last part of path is a symbolic link, so a link is
  // reported as an error and not followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = path + ": cannot read the stored sign-in (" + Errno() + ")";
    return false;
  }
  // Set before the checks, so a false return with found true means that a file is there but cannot
  // be used.
  found = true;
  struct stat info {};
  // Asking the descriptor and not the path means that the file checked is the file read, even if
  // the path is replaced in between.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = path + ": the stored sign-in is not a regular file";
    return false;
  }
  // The mask covers all group and other bits: mode 0640 leaves 040 and is refused, 0600 leaves 0.
  // A file owned by another user is refused whatever its mode.
  if ((info.st_mode & 077) != 0 || info.st_uid != ::getuid()) {
    ::close(fd);
    error = path + ": the stored sign-in may be read by others than its owner; it is not used";
    return false;
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxFileBytes) {
    ::close(fd);
    error = path + ": the stored sign-in is larger than 64 KiB";
    return false;
  }
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  // A read may return fewer bytes than asked or be interrupted by a signal, hence the loop. If the
  // file has shrunk since fstat, read returns 0 and the text is cut to what came.
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  // The parser's message would quote the text: only where it stopped is told.
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  const auto textOf = [&](const char* name, std::string& field) {
    const auto it = json.find(name);
    if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
      return false;
    }
    field = it->get<std::string>();
    return true;
  };
  StoredSignIn read;
  if (!json.is_object() || !textOf("issuer", read.issuer) || !textOf("clientId", read.clientId) ||
      !textOf("refreshToken", read.refreshToken)) {
    error = path +
            ": the stored sign-in is not a JSON object with the strings issuer, clientId and "
            "refreshToken";
    return false;
  }
  // The nonce is optional: the result is ignored, and a missing or empty one leaves the field
  // empty.
  textOf("nonce", read.nonce);
  stored = std::move(read);
  return true;
}

bool WriteStoredSignIn(const std::string& path, const StoredSignIn& stored, std::string& error) {
  const std::filesystem::path file(path);
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  // A bare file name has an empty parent and needs no folder. The 0700 mode is set only on a
  // folder made here, so an existing one keeps its own.
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      error = folder.string() + ": cannot make the folder (" + ec.message() + ")";
      return false;
    }
    ::chmod(folder.c_str(), 0700);
  }
  const nlohmann::json json = {{"issuer", stored.issuer},
                               {"clientId", stored.clientId},
                               {"refreshToken", stored.refreshToken},
                               {"nonce", stored.nonce}};
  const std::string text = json.dump() + "\n";
  // Being in the target's folder keeps the temporary file on the same filesystem, which rename
  // needs in order to replace the target in one step. mkostemp overwrites the X's in place, so
  // temporary then holds the real name.
  std::string temporary = path + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
  // mkostemp makes the file 0600 whatever the umask.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot write the stored sign-in (" + Errno() + ")";
    return false;
  }
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t written = 0;
  while (ok && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the text. The loop goes on from written, and a result of 0 or
    // an error ends it.
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename. Otherwise a crash could leave the new name on
  // an empty or partial file, with the old record gone.
  ok = ok && ::fsync(fd) == 0;
  // Kept now because close may change errno.
  const std::string why = ok ? std::string() : Errno();
  ::close(fd);
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
  }
  if (!ok) {
    // why is empty only when rename was what failed, and errno is then still that of rename. It is
    // read before unlink, which could replace it.
    error = path + ": cannot write the stored sign-in (" + (why.empty() ? Errno() : why) + ")";
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ForgetStoredSignIn(const std::string& path, std::string& error) {
  // A file that is already gone counts as forgotten, so calling this twice succeeds both times.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = path + ": cannot remove the stored sign-in (" + Errno() + ")";
    return false;
  }
  return true;
}

}  // namespace lapdash
