#include "platform/res/resources.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "platform/folders/user_folders.h"
#include "platform/log/log.h"
#include "platform/res/image_file.h"

#ifndef LAPDASH_ASSET_DIR
#define LAPDASH_ASSET_DIR "assets"
#endif

namespace lapdash {
namespace {

namespace fs = std::filesystem;

// Where text resources may be stored, in the order they are looked for.
constexpr std::array<std::string_view, 3> kTextExtensions = {".txt", ".json", ".bytes"};

std::string& RootStorage() {
  static std::string root = [] {
    if (const char* env = std::getenv("LAPDASH_ASSETS"); env && *env) return std::string(env);
    // An installed game's own assets come before the build's, which may be gone.
    if (std::string installed = InstalledAssetsFolder(); !installed.empty()) return installed;
    return std::string(LAPDASH_ASSET_DIR);
  }();
  return root;
}

// Shows a path from outside in a log line, with control characters made visible.
std::string Printable(std::string_view path) {
  std::string out;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

// Empty when path is a safe resource path, else why it is refused.
std::string_view Unsafe(std::string_view path) {
  if (path.empty()) return "it is empty";
  if (path.front() == '/') return "it is absolute";
  if (path.find('\0') != path.npos) return "it contains a NUL character";
  if (path.find('\\') != path.npos) return "it contains a backslash";
  if (path.find("..") != path.npos) return "it contains \"..\"";
  return {};
}

// Checks path and logs the refusal; what is refused never reaches the file system.
bool CheckPath(std::string_view kind, std::string_view path) {
  const std::string_view reason = Unsafe(path);
  if (reason.empty()) return true;
  LogErrorFormat("resources: refused {} path \"{}\": {}", kind, Printable(path), reason);
  return false;
}

// The file for path with extension, below <root>/Resources.
fs::path FileFor(std::string_view path, std::string_view extension) {
  std::string name(path);
  name += extension;
  return fs::path(Resources::Root()) / "Resources" / name;
}

bool IsFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

uint32_t BigEndian32(const unsigned char* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

}  // namespace

void Resources::SetRoot(std::string assetsDir) {
  RootStorage() = std::move(assetsDir);
}

const std::string& Resources::Root() {
  return RootStorage();
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  if (!CheckPath("text", path)) return std::nullopt;
  for (const std::string_view extension : kTextExtensions) {
    const fs::path file = FileFor(path, extension);
    if (!IsFile(file)) continue;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.is_open() || in.bad()) {
      LogErrorFormat("resources: cannot read text \"{}\" from {}", Printable(path), file.string());
      return std::nullopt;
    }
    return text;
  }
  LogErrorFormat("resources: no text \"{}\" (looked for {}.txt, .json and .bytes)", Printable(path),
                 FileFor(path, "").string());
  return std::nullopt;
}

std::optional<Sprite> Resources::LoadSprite(std::string_view path) {
  if (!CheckPath("sprite", path)) return std::nullopt;
  const fs::path file = FileFor(path, ".png");
  if (!IsFile(file)) {
    LogErrorFormat("resources: no sprite \"{}\" (looked for {})", Printable(path), file.string());
    return std::nullopt;
  }

  // The signature, then the IHDR chunk that a PNG must start with: length 13, type, width,
  // height, then five one-byte fields. Only the size is needed here.
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr size_t kHeaderSize = 8 + 4 + 4 + 13;
  unsigned char header[kHeaderSize] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(header), kHeaderSize);
  const bool complete = in.gcount() == static_cast<std::streamsize>(kHeaderSize);
  if (!complete || !std::equal(std::begin(kSignature), std::end(kSignature), header) ||
      BigEndian32(header + 8) != 13 ||
      std::string_view(reinterpret_cast<char*>(header + 12), 4) != "IHDR") {
    LogErrorFormat("resources: sprite \"{}\" is not a PNG file: {}", Printable(path),
                   file.string());
    return std::nullopt;
  }
  const uint32_t width = BigEndian32(header + 16);
  const uint32_t height = BigEndian32(header + 20);
  // PNG sizes are 1 to 2^31-1 pixels on each side.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    LogErrorFormat("resources: sprite \"{}\" has an invalid size {}x{} in {}", Printable(path),
                   width, height, file.string());
    return std::nullopt;
  }
  return Sprite{std::string(path), file.string(), static_cast<int>(width),
                static_cast<int>(height)};
}

const Image* Resources::LoadImage(std::string_view path) {
  // Decoded images by PNG file; a file that failed stays null so that it logs only once.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Image>, std::less<>> cache;
  const std::optional<Sprite> sprite = LoadSprite(path);
  if (!sprite) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = cache.find(sprite->file);
  if (found != cache.end()) return found->second.get();
  auto image = std::make_unique<Image>();
  std::string error;
  if (!ReadPngFile(sprite->file, *image, error)) {
    LogErrorFormat("resources: sprite \"{}\" does not decode: {}", Printable(path), error);
    image.reset();
  }
  return cache.emplace(sprite->file, std::move(image)).first->second.get();
}

}  // namespace lapdash
