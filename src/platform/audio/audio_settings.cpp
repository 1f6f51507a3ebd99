#include "platform/audio/audio_settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/folders/keep_aside.h"
#include "platform/folders/user_folders.h"
#include "platform/json/json_file.h"
#include "platform/log/log.h"

namespace lapdash {
namespace fs = std::filesystem;

std::string DefaultAudioSettingsPath() {
  const std::string folder = UserFolder(UserFolderKind::Config);
  return folder.empty() ? std::string() : folder + "/audio.json";
}

std::optional<AudioSettings> ParseAudioSettings(const std::string& path, std::string_view text,
                                                std::string& error) {
  if (text.size() > kMaxAudioSettingsBytes) {
    error = path + ": the sound settings file is over 4 KiB";
    return std::nullopt;
  }
  nlohmann::json json;
  if (!ParseJsonText(path, text, json, error)) return std::nullopt;
  if (!json.is_object()) {
    error = path + ": the sound settings must be a JSON object, not " + JsonExcerpt(json);
    return std::nullopt;
  }
  AudioSettings settings;
  for (const auto& [key, value] : json.items()) {
    if (key == "volume") {
      if (!value.is_number_integer() || value.get<long long>() < 0 ||
          value.get<long long>() > 100) {
        error = path + ": \"volume\" must be a whole number 0 to 100, not " + JsonExcerpt(value);
        return std::nullopt;
      }
      settings.volume = value.get<int>();
    } else if (key == "muted") {
      if (!value.is_boolean()) {
        error = path + ": \"muted\" must be true or false, not " + JsonExcerpt(value);
        return std::nullopt;
      }
      settings.muted = value.get<bool>();
    } else {
      error =
          path + ": unknown key \"" + ShortText(key) + "\" (the keys are \"volume\" and \"muted\")";
      return std::nullopt;
    }
  }
  return settings;
}

namespace {

// Moves a bad file out of the way; where it went, or why not.
std::string KeepAside(const std::string& path) {
  std::string keptAs;
  return KeepFileAside(path, keptAs) ? "kept as " + keptAs : "not kept aside: " + keptAs;
}

}  // namespace

AudioSettings LoadAudioSettings(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return {};
  std::string text;
  std::string error;
  if (!ReadTextFile(path, text, error)) {
    LogError("sound settings: " + error + "; the defaults are used");
    return {};
  }
  if (auto settings = ParseAudioSettings(path, text, error)) return *settings;
  LogError("sound settings: " + error + "; the defaults are used (the file is " + KeepAside(path) +
           ")");
  return {};
}

bool SaveAudioSettings(const std::string& path, const AudioSettings& settings, std::string& error) {
  const fs::path file(path);
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"volume", settings.volume}, {"muted", settings.muted}}.dump() << "\n";
    out.close();
    if (!out) {
      error = path + ": cannot write the sound settings (" + std::strerror(errno) + ")";
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    error = path + ": cannot write the sound settings (" + ec.message() + ")";
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace lapdash
