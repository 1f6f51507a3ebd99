// The sound settings file: the master volume and mute, kept beside the game's other settings
// ($XDG_CONFIG_HOME/lapdash/audio.json), e.g. {"volume": 80, "muted": false}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lapdash {

struct AudioSettings {
  int volume = 80;  // percent, 0 to 100
  bool muted = false;
  bool operator==(const AudioSettings&) const = default;
};

// The largest settings file read.
inline constexpr std::size_t kMaxAudioSettingsBytes = 4096;

// The player's sound settings file; empty when no home folder is known.
std::string DefaultAudioSettingsPath();

// Reads settings text that came from path (for the error line only): a JSON object whose keys
// are all optional, "volume" a whole number 0 to 100 and "muted" true or false. Anything else
// (bad JSON, another key or kind of value, a number out of range, over 4 KiB) is nothing and
// one error line naming path.
std::optional<AudioSettings> ParseAudioSettings(const std::string& path, std::string_view text,
                                                std::string& error);

// Reads the file at path: a missing file is the defaults; a bad one is one error log line, the
// defaults, and the file moved aside as "PATH.corrupt-YYYYMMDD-HHMMSS" so nothing is lost when
// the settings are next saved.
AudioSettings LoadAudioSettings(const std::string& path);

// Writes settings to path (its folder made), through a temporary renamed over it; false with
// one line in error when it cannot.
bool SaveAudioSettings(const std::string& path, const AudioSettings& settings, std::string& error);

}  // namespace lapdash
