// The sound settings file and the engine's sound front that keeps it.
#include "platform/audio/audio_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "support/error_lines.h"
#include "support/recording_sounds.h"
#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

namespace fs = std::filesystem;

TEST(AudioSettings, ReadsTheKeysEachOptional) {
  struct Row {
    const char* text;
    AudioSettings expected;
  };
  const Row rows[] = {
      {"{}", {80, false}},
      {R"({"volume": 0})", {0, false}},
      {R"({"volume": 100, "muted": true})", {100, true}},
      {R"({"muted": false, "volume": 35})", {35, false}},
      {" {\"volume\": 50}\n", {50, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string error;
    const auto settings = ParseAudioSettings("audio.json", row.text, error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(*settings, row.expected);
  }
}

TEST(AudioSettings, EveryBadFileIsOneLineNamingTheFile) {
  struct Row {
    std::string text;
    const char* line;  // the error line's start
  };
  const Row rows[] = {
      {"", "audio.json:1:1: malformed JSON"},
      {"{\"volume\": 5", "audio.json:1:13: malformed JSON"},
      {"[80]", "audio.json: the sound settings must be a JSON object, not [80]"},
      {R"({"volume": 101})", "audio.json: \"volume\" must be a whole number 0 to 100, not 101"},
      {R"({"volume": -1})", "audio.json: \"volume\" must be a whole number 0 to 100, not -1"},
      {R"({"volume": 50.5})", "audio.json: \"volume\" must be a whole number 0 to 100, not 50.5"},
      {R"({"volume": "80"})", "audio.json: \"volume\" must be a whole number 0 to 100, not \"80\""},
      {R"({"volume": 1e400})", "audio.json:1:"},
      {R"({"muted": 1})", "audio.json: \"muted\" must be true or false, not 1"},
      {R"({"Volume": 80})", "audio.json: unknown key \"Volume\""},
      {"{\"volume\": 80, \"pad\": \"" + std::string(5000, 'x') + "\"}",
       "audio.json: the sound settings file is over 4 KiB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    std::string error;
    EXPECT_FALSE(ParseAudioSettings("audio.json", row.text, error));
    EXPECT_EQ(error.rfind(row.line, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

class AudioSettingsFile : public ::testing::Test {
 protected:
  TempFolder folder{"audio"};
  std::string path = (folder.Path() / "config" / "audio.json").string();
};

TEST_F(AudioSettingsFile, SavedSettingsReadBackAndAMissingFileIsTheDefaults) {
  ErrorLines errors;
  EXPECT_EQ(LoadAudioSettings(path), AudioSettings{});
  std::string error;
  ASSERT_TRUE(SaveAudioSettings(path, {30, true}, error)) << error;
  EXPECT_EQ(LoadAudioSettings(path), (AudioSettings{30, true}));
  EXPECT_TRUE(errors.lines.empty());
  // No temporary is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
    ++files;
  EXPECT_EQ(files, 1);
  // A folder that cannot be made is one line, and nothing is written.
  const std::string blocked = (folder.Path() / "file").string();
  std::ofstream(blocked) << "x";
  EXPECT_FALSE(SaveAudioSettings(blocked + "/audio.json", {30, true}, error));
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_NE(error.find("cannot write the sound settings"), std::string::npos) << error;
}

TEST_F(AudioSettingsFile, ABadFileIsOneErrorLineTheDefaultsAndKeptAside) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << R"({"volume": "loud"})";
  ErrorLines errors;
  EXPECT_EQ(LoadAudioSettings(path), AudioSettings{});
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_NE(errors.lines[0].find("\"volume\" must be a whole number"), std::string::npos);
  EXPECT_NE(errors.lines[0].find("kept as " + path + ".corrupt-"), std::string::npos)
      << errors.lines[0];
  // The bad file's text is kept whole; the settings file itself is free for the next save.
  EXPECT_FALSE(fs::exists(path));
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    kept += text.str() == R"({"volume": "loud"})";
  }
  EXPECT_EQ(kept, 1);
}

TEST_F(AudioSettingsFile, TheSoundSystemAppliesSavesAndClampsItsSettings) {
  std::string error;
  ASSERT_TRUE(SaveAudioSettings(path, {40, true}, error));
  Engine engine(EngineSettings{0.02f});
  RecordingSounds output(engine);
  SoundSystem& sound = SoundSystem::Of(engine);
  EXPECT_EQ(output.volume, 80) << "the defaults before a file is read";
  sound.UseSettingsFile(path);
  EXPECT_EQ(sound.Volume(), 40);
  EXPECT_TRUE(sound.Muted());
  EXPECT_EQ(output.volume, 40);
  EXPECT_TRUE(output.muted);

  struct Row {
    int set;
    int expected;
  };
  for (const Row& row : {Row{70, 70}, Row{130, 100}, Row{-5, 0}}) {
    sound.SetVolume(row.set);
    EXPECT_EQ(sound.Volume(), row.expected);
    EXPECT_EQ(output.volume, row.expected);
    EXPECT_EQ(LoadAudioSettings(path).volume, row.expected);
  }
  sound.SetMuted(false);
  EXPECT_FALSE(output.muted);
  EXPECT_EQ(LoadAudioSettings(path), (AudioSettings{0, false}));

  // Calls reach the output; without one they go nowhere.
  sound.Play("jump");
  sound.StartMusic("music_menu");
  EXPECT_EQ(output.played, std::vector<std::string>{"jump"});
  EXPECT_EQ(output.music, std::vector<std::string>{"music_menu"});
}

}  // namespace
}  // namespace lapdash::testing
