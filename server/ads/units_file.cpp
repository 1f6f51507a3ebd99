/*
 * Loads units.json into the catalogue, writing the defaults first when there is none. The file
 * must be a regular one within the size limit before it is read whole and handed to ReadUnitsText,
 * whose complaint is passed on with the path in front. The folder must already exist, since
 * nothing here makes it.
 */
#include "server/ads/units_file.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace lapdash::server::ads {

namespace fs = std::filesystem;

namespace {

// A hand-written units file is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxUnitsFile = 1024 * 1024;

bool WriteDefaults(const fs::path& file, std::string& error) {
  const fs::path temporary = file.string() + ".new-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << DefaultUnitsText();
    // Closing flushes what is still buffered, so the check that follows also catches a failure in
    // the last write, such as a full disk.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      error = file.string() + ": cannot write the default units file";
      return false;
    }
  }
  std::error_code ec;
  // The finished text takes its final name in one step, so a stop during the write leaves no half
  // units.json for the next start to refuse.
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    error = file.string() + ": cannot write the default units file";
    return false;
  }
  return true;
}

}  // namespace

bool LoadUnitsFile(const fs::path& adsDir, const fs::path& creativesDir, AdCatalog& catalog,
                   std::string& error) {
  const fs::path file = adsDir / "units.json";
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone counts as present. It
  // is then refused below as not a file, and not replaced by the defaults.
  if (!fs::exists(fs::symlink_status(file, ec)) && !WriteDefaults(file, error)) return false;
  if (!fs::is_regular_file(file, ec)) {
    error = file.string() + ": not a file";
    return false;
  }
  if (fs::file_size(file, ec) > kMaxUnitsFile || ec) {
    error = file.string() + ": larger than 1 MiB, not a units file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    error = file.string() + ": cannot be read";
    return false;
  }
  // Names in the units file are looked up in creativesDir; a lookup that fails counts as a missing
  // picture.
  const auto hasFile = [&creativesDir](const std::string& name) {
    std::error_code missing;
    return fs::is_regular_file(creativesDir / name, missing);
  };
  std::string why;
  if (!ReadUnitsText(text.str(), hasFile, catalog, why)) {
    error = file.string() + ": " + why +
            " (the file is kept as it is; mend it or remove it to "
            "get the defaults)";
    return false;
  }
  return true;
}

}  // namespace lapdash::server::ads
