// The preferences store: the game's int and text values by key ("CurrentLevel", "Nick"), kept in
// one JSON file in the player's data folder.
//
// The file is {"version": 1, "values": {"CurrentLevel": 3, "Nick": "abc"}}. Changes stay in
// memory until Flush, which replaces the file atomically (temporary file, fsync, rename, fsync of
// the folder), so a crash at any moment leaves either the old or the new store whole. The engine
// calls Flush when the application quits; game code may call it earlier after an important change
// (a finished level). The destructor does not flush.
//
// A corrupt or unreadable file is never overwritten: Load logs one error line, moves it aside to
// "<file>.corrupt-YYYYMMDD-HHMMSS" and starts empty. Main thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace lapdash {

// The key-value store of int and text preferences, backed by one JSON file.
class PrefsStore {
 public:
  // A store backed by the file at path; nothing is read until Load.
  explicit PrefsStore(std::string path);

  // The default file: $XDG_DATA_HOME/lapdash/prefs.json, else ~/.local/share/lapdash/prefs.json.
  static std::string DefaultPath();

  // The file this store reads and writes.
  const std::string& Path() const { return path_; }

  // Replaces the values in memory with the file's; a missing file is an empty store.
  void Load();

  // The int under key, or defaultValue when the key is absent or holds text.
  int GetInt(std::string_view key, int defaultValue = 0) const;

  // Stores an int under key, replacing any value of either kind.
  void SetInt(std::string_view key, int value);

  // The text under key, or defaultValue when the key is absent or holds an int.
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

  // Stores a text (UTF-8) under key, replacing any value of either kind.
  void SetString(std::string_view key, std::string_view value);

  // Whether key holds a value of either kind.
  bool HasKey(std::string_view key) const;

  // Removes key and its value; an absent key is no change.
  void DeleteKey(std::string_view key);

  // Removes every key.
  void DeleteAll();

  // Writes the store to its file if it changed since the last Load or Flush; false on failure
  // (logged once; the values stay in memory and are written by the next Flush).
  bool Flush();

  // Whether some change has not reached the file yet.
  bool HasUnflushedChanges() const { return dirty_; }

 private:
  using Value = std::variant<int, std::string>;

  void Store(std::string_view key, Value value);
  bool KeepBadFileAside(std::string& keptAs);
  void RemoveStaleTemporaries() const;
  bool WriteFile(std::string& error) const;

  std::string path_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  // A bad file that could not be moved aside yet; Flush retries before writing over it.
  bool badFilePending_ = false;
};

}  // namespace lapdash
