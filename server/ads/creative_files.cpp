/*
 * Fills the creatives folder from the shipped pictures and reads pictures back by name.
 * IsCreativeFileName decides for both directions which names count, so a name it refuses is
 * neither copied nor read.
 */
#include "server/ads/creative_files.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace lapdash::server::ads {

namespace fs = std::filesystem;

namespace {

// Pictures above this are not the house's (the largest is some tens of kilobytes).
constexpr std::uintmax_t kMaxPicture = 16u * 1024 * 1024;

}  // namespace

bool IsCreativeFileName(std::string_view name) {
  constexpr std::string_view kSuffix = ".png";
  if (!name.ends_with(kSuffix)) return false;
  // For "../a.png" the stem is "../a", refused for its dots and slash; for ".png" it is empty and
  // refused too.
  const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
  return !stem.empty() && stem.size() <= 64 &&
         stem.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}

bool InstallCreatives(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    error = to.string() + ": cannot make the creatives folder (" + ec.message() + ")";
    return false;
  }
  if (from.empty() || !fs::is_directory(from, ec)) return true;
  // A successful increment clears ec, so what the checks in the body leave there does not end the
  // loop. A listing error does end it and is reported afterwards.
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsCreativeFileName(name) || !it->is_regular_file(ec)) continue;
    const fs::path target = to / name;
    if (fs::exists(target, ec)) continue;
    // Copied under a temporary name and renamed, so a stop halfway leaves no half picture.
    const fs::path temporary = to / (name + ".copy-" + std::to_string(::getpid()));
    std::error_code copyError;
    // The temporary name does not end in .png, so IsCreativeFileName refuses it and a leftover is
    // never read as a creative. Overwriting lets a leftover from an earlier process with the same
    // id be replaced.
    fs::copy_file(it->path(), temporary, fs::copy_options::overwrite_existing, copyError);
    if (!copyError) fs::rename(temporary, target, copyError);
    if (copyError) {
      fs::remove(temporary, ec);
      error = target.string() + ": cannot copy the creative from " + it->path().string() + " (" +
              copyError.message() + ")";
      return false;
    }
  }
  if (ec) {
    error = from.string() + ": cannot list the creatives to copy (" + ec.message() + ")";
    return false;
  }
  return true;
}

bool ReadCreativeFile(const fs::path& folder, std::string_view name, std::string& bytes) {
  if (!IsCreativeFileName(name)) return false;
  const fs::path file = folder / std::string(name);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  const auto size = fs::file_size(file, ec);
  // Checked before reading, so that an oversized file is not taken into memory.
  if (ec || size > kMaxPicture) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) return false;
  // bytes is assigned only here, so a refusal leaves the caller's string alone.
  bytes = std::move(text).str();
  return true;
}

}  // namespace lapdash::server::ads
