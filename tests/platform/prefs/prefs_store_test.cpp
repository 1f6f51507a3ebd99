/*
 * Drives PrefsStore against real files in a scratch folder and compares both its answers and what
 * lies on disk. A typical test sets values, calls Flush, then opens a second store on the same
 * path and calls Load, so that what is checked has passed through the file and not just through
 * memory. The fixture supplies the folder and the captured error lines, and the tests count those
 * lines to show that a failure is logged once and success not at all. Damaged files go through one
 * shared test body fed from a table. The last test leaves files alone and checks how the default
 * path follows the environment.
 */
#include "platform/prefs/prefs_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/prefs/prefs_test_support.h"

namespace lapdash {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so every test begins with an empty folder
// and an empty error list, and none depends on another having run.
class PrefsStoreTest : public ::testing::Test {
 protected:
  // Only names the file. Nothing exists there until a test writes it or a store flushes a change.
  std::string PrefsPath() const { return (dir_.Path() / "prefs.json").string(); }

  // The files in the folder whose names start with prefix.
  std::vector<fs::path> FilesStartingWith(std::string_view prefix) const {
    std::vector<fs::path> found;
    // Directory iteration has no defined order, so a caller expecting several matches must sort or
    // compare without regard to order.
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
  }

  TempDir dir_;
  LogCapture log_;
};

TEST_F(PrefsStoreTest, ValuesRoundTripExactlyThroughTheFile) {
  // The explicit length 3 keeps the zero byte inside the key; built from the bare literal, the
  // string would end after "a".
  const std::string nulKey("a\0b", 3);
  struct Entry {
    std::string key;
    // Set for an int entry, nullopt for a text entry, whose value is then in text.
    std::optional<int> number;
    std::string text;
  };
  // Keys must stay distinct, because the value count in the file is compared with entries.size()
  // below. In "Quotes", the space after \x01 ends the hex escape; an "e" directly behind it would
  // be read as another hex digit.
  const std::vector<Entry> entries = {
      {"CurrentLevel", 3, ""},
      {"IntMax", INT_MAX, ""},
      {"IntMin", INT_MIN, ""},
      {"Zero", 0, ""},
      {"Nick", std::nullopt, "Çağrı Öztürk ığüşöç İĞÜŞÖÇ"},
      {"Empty", std::nullopt, ""},
      {"Quotes", std::nullopt, "say \"hi\"\\ \n\t\x01 end"},
      {"Kullanıcı adı", std::nullopt, "şimşek"},
      {"", 7, ""},
      {nulKey, -1, ""},
      {"League3Collected", 12, ""},
  };
  PrefsStore store(PrefsPath());
  store.Load();
  for (const Entry& e : entries) {
    // Tests whether a number is present, not whether it is nonzero, so the "Zero" entry is still
    // stored as an int.
    if (e.number) {
      store.SetInt(e.key, *e.number);
    } else {
      store.SetString(e.key, e.text);
    }
  }
  ASSERT_TRUE(store.Flush());

  PrefsStore reread(PrefsPath());
  reread.Load();
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.key);
    ASSERT_TRUE(reread.HasKey(e.key));
    if (e.number) {
      // The defaults here, 42 and "default", match no entry. A value read back as the wrong kind
      // would therefore show: the "Empty" text would come back as "default" instead of "".
      EXPECT_EQ(reread.GetInt(e.key, 42), *e.number);
    } else {
      EXPECT_EQ(reread.GetString(e.key, "default"), e.text);
    }
  }
  // This is the key that "a\0b" would turn into if it were cut at its zero byte on the way to the
  // file or back.
  EXPECT_FALSE(reread.HasKey("a"));
  EXPECT_FALSE(reread.HasUnflushedChanges());
  EXPECT_TRUE(log_.errors.empty());

  // The file itself: a version and the values, ints as JSON integers and texts as strings.
  std::ifstream in(PrefsPath());
  // Parsing with a separate library call checks the format itself; a store that wrote and read the
  // same wrong layout would pass the checks above. A parse error throws, which fails the test.
  const auto root = nlohmann::json::parse(in);
  EXPECT_EQ(root.at("version"), 1);
  EXPECT_TRUE(root.at("values").at("IntMin").is_number_integer());
  EXPECT_EQ(root.at("values").at("IntMin").get<int>(), INT_MIN);
  EXPECT_EQ(root.at("values").at("Nick"), "Çağrı Öztürk ığüşöç İĞÜŞÖÇ");
  // Catches extra entries, and keys that were merged into one, which the lookups by name could
  // miss.
  EXPECT_EQ(root.at("values").size(), entries.size());
}

TEST_F(PrefsStoreTest, AKeyHoldsOneKindAndReadingTheOtherGivesTheDefault) {
  // No Load is called, so the store begins empty and must be usable that way.
  PrefsStore store(PrefsPath());
  EXPECT_EQ(store.GetInt("Missing", 5), 5);
  EXPECT_EQ(store.GetString("Missing", "none"), "none");
  EXPECT_FALSE(store.HasKey("Missing"));

  store.SetInt("Key", 4);
  EXPECT_EQ(store.GetInt("Key"), 4);
  // The int 4 is not converted to "4"; asking for the other kind acts as if the key were missing.
  EXPECT_EQ(store.GetString("Key", "text default"), "text default");

  store.SetString("Key", "abc");
  EXPECT_EQ(store.GetString("Key"), "abc");
  EXPECT_EQ(store.GetInt("Key", -9), -9);

  store.SetInt("Key", 0);
  // With -9 as the default, a stored 0 can be told apart from a missing value.
  EXPECT_EQ(store.GetInt("Key", -9), 0);
  EXPECT_EQ(store.GetString("Key", "d"), "d");
  EXPECT_TRUE(store.HasKey("Key"));

  // The kind survives the file too: an int written after a text reads back as an int.
  ASSERT_TRUE(store.Flush());
  PrefsStore reread(PrefsPath());
  reread.Load();
  EXPECT_EQ(reread.GetInt("Key", -9), 0);
  EXPECT_EQ(reread.GetString("Key", "d"), "d");
}

TEST_F(PrefsStoreTest, TextThatIsNotUtf8IsRefusedWithOneErrorLine) {
  PrefsStore store(PrefsPath());
  store.SetString("Nick", "ok");
  // The bytes ff and fe never occur in UTF-8. The refused call must leave the earlier "ok" in
  // place rather than clear the key.
  store.SetString("Nick", "\xff\xfe");
  EXPECT_EQ(store.GetString("Nick"), "ok");
  store.SetInt("\xc3", 1);  // a lead byte with nothing after it
  EXPECT_FALSE(store.HasKey("\xc3"));
  // These three bytes would encode the surrogate U+D800, which UTF-8 forbids although the byte
  // pattern looks like a normal three-byte character.
  store.SetString("Surrogate", "\xed\xa0\x80");
  EXPECT_FALSE(store.HasKey("Surrogate"));
  // One line for each refused call: the bad text, the bad key and the surrogate. The count stays
  // at 3 after Flush because refused data never entered the store.
  EXPECT_EQ(log_.errors.size(), 3u);
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(log_.errors.size(), 3u);
}

TEST_F(PrefsStoreTest, DeletedKeysStayDeletedAfterReload) {
  PrefsStore store(PrefsPath());
  store.SetInt("A", 1);
  store.SetString("B", "b");
  store.SetInt("C", 3);
  ASSERT_TRUE(store.Flush());

  store.DeleteKey("B");
  // Deleting a missing key is allowed and logs nothing, as the empty error list at the end
  // confirms.
  store.DeleteKey("NotThere");
  EXPECT_FALSE(store.HasKey("B"));
  ASSERT_TRUE(store.Flush());
  PrefsStore afterDelete(PrefsPath());
  afterDelete.Load();
  EXPECT_FALSE(afterDelete.HasKey("B"));
  EXPECT_EQ(afterDelete.GetInt("A"), 1);
  EXPECT_EQ(afterDelete.GetInt("C"), 3);

  // Runs on the reloaded store, so the values being cleared came from the file and not from
  // earlier Set calls.
  afterDelete.DeleteAll();
  EXPECT_FALSE(afterDelete.HasKey("A"));
  EXPECT_TRUE(afterDelete.HasUnflushedChanges());
  ASSERT_TRUE(afterDelete.Flush());
  PrefsStore afterDeleteAll(PrefsPath());
  afterDeleteAll.Load();
  EXPECT_FALSE(afterDeleteAll.HasKey("A"));
  EXPECT_FALSE(afterDeleteAll.HasKey("C"));
  EXPECT_TRUE(log_.errors.empty());
}

TEST_F(PrefsStoreTest, LoadReplacesUnflushedValues) {
  PrefsStore store(PrefsPath());
  store.SetInt("Saved", 1);
  ASSERT_TRUE(store.Flush());
  store.SetInt("Unsaved", 2);
  // Load goes back to what is on disk: the pending "Unsaved" value is dropped and the store counts
  // as unchanged.
  store.Load();
  EXPECT_EQ(store.GetInt("Saved"), 1);
  EXPECT_FALSE(store.HasKey("Unsaved"));
  EXPECT_FALSE(store.HasUnflushedChanges());
}

TEST_F(PrefsStoreTest, FlushWithoutChangesWritesNothing) {
  // A store that never had a file and only read or removed what is not there creates none.
  {
    PrefsStore store(PrefsPath());
    store.Load();
    store.GetInt("CurrentLevel");
    store.DeleteKey("CurrentLevel");
    // On an empty store this removes nothing and so leaves no change to write, unlike DeleteAll on
    // a store that holds keys.
    store.DeleteAll();
    EXPECT_FALSE(store.HasUnflushedChanges());
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(fs::exists(PrefsPath()));
    // Stricter than the check for the file alone, since it also rules out a leftover temporary.
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
  }

  PrefsStore store(PrefsPath());
  store.SetInt("CurrentLevel", 2);
  store.SetString("Nick", "abc");
  ASSERT_TRUE(store.Flush());
  struct stat first {};
  ASSERT_EQ(::stat(PrefsPath().c_str(), &first), 0);

  // Setting what is already there is no change either.
  store.SetInt("CurrentLevel", 2);
  store.SetString("Nick", "abc");
  EXPECT_FALSE(store.HasUnflushedChanges());
  EXPECT_TRUE(store.Flush());
  PrefsStore reloaded(PrefsPath());
  reloaded.Load();
  EXPECT_TRUE(reloaded.Flush());
  struct stat second {};
  ASSERT_EQ(::stat(PrefsPath().c_str(), &second), 0);
  // The inode shows a file replaced by renaming, and the modification time shows one rewritten in
  // place. Both must be unchanged to prove that nothing was written.
  EXPECT_EQ(second.st_ino, first.st_ino);
  EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
  EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);

  // A real change does replace the file (a new inode, since it is renamed over).
  reloaded.SetInt("CurrentLevel", 3);
  EXPECT_TRUE(reloaded.HasUnflushedChanges());
  EXPECT_TRUE(reloaded.Flush());
  struct stat third {};
  ASSERT_EQ(::stat(PrefsPath().c_str(), &third), 0);
  // The old file still exists while the new one is being written, so the two cannot share an inode
  // number.
  EXPECT_NE(third.st_ino, first.st_ino);
  EXPECT_TRUE(FilesStartingWith("prefs.json.tmp-").empty());
}

TEST_F(PrefsStoreTest, FlushCreatesMissingFolders) {
  // Two folder levels are missing, so creating only the last one would not be enough.
  const std::string nested = (dir_.Path() / "a" / "b" / "prefs.json").string();
  PrefsStore store(nested);
  store.Load();
  store.SetInt("CurrentLevel", 9);
  ASSERT_TRUE(store.Flush());
  PrefsStore reread(nested);
  reread.Load();
  EXPECT_EQ(reread.GetInt("CurrentLevel"), 9);
}

TEST_F(PrefsStoreTest, FailedFlushLogsOnceKeepsValuesAndRetriesLater) {
  // A regular file where the folder should be makes the folder impossible to create.
  const fs::path blocker = dir_.Path() / "blocker";
  WriteBytes(blocker, "not a folder");
  const std::string path = (blocker / "prefs.json").string();
  PrefsStore store(path);
  store.Load();
  store.SetInt("CurrentLevel", 5);

  EXPECT_FALSE(store.Flush());
  // An ASSERT, because the next line reads errors[0] and must not run on an empty list.
  ASSERT_EQ(log_.errors.size(), 1u);
  EXPECT_NE(log_.errors[0].find(path), std::string::npos) << log_.errors[0];
  EXPECT_TRUE(store.HasUnflushedChanges());
  EXPECT_EQ(store.GetInt("CurrentLevel"), 5);

  // With the blocker gone the folder can be created. No value is set again: the change left
  // pending by the failed Flush is what makes the second one write.
  fs::remove(blocker);
  EXPECT_TRUE(store.Flush());
  EXPECT_FALSE(store.HasUnflushedChanges());
  PrefsStore reread(path);
  reread.Load();
  EXPECT_EQ(reread.GetInt("CurrentLevel"), 5);
  EXPECT_EQ(log_.errors.size(), 1u);
}

// The process id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  // _exit ends the child at once, without running the exit handlers or flushing the output buffers
  // it copied from the test process.
  if (child == 0) ::_exit(0);
  // Until waitpid collects it, an ended child still holds its process id and would look alive to a
  // check by id.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(PrefsStoreTest, LoadRemovesOnlyTemporariesOfEndedWriters) {
  // Temporaries are "<file>.tmp-<pid>-XXXXXX"; another process may be writing the same store.
  const std::string ended = "prefs.json.tmp-" + std::to_string(EndedProcess()) + "-abc123";
  // The parent of the test process stands for another live writer.
  const std::string running = "prefs.json.tmp-" + std::to_string(::getppid()) + "-abc123";
  WriteBytes(dir_.Path() / ended, "{\"version\": 1, \"val");
  WriteBytes(dir_.Path() / running, "{\"version\": 1, \"values\": {}}");
  // Without a process id (an older build's): removed only once it is old.
  WriteBytes(dir_.Path() / "prefs.json.tmp-old123", "old");
  // An hour back makes this file old, while "new123" below keeps its fresh time; apart from the
  // name, age is what separates the two.
  fs::last_write_time(dir_.Path() / "prefs.json.tmp-old123",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  WriteBytes(dir_.Path() / "prefs.json.tmp-new123", "new");
  // Belongs to a store with another file name, so it must stay whatever its process id says.
  WriteBytes(dir_.Path() / "other.json.tmp-1-abc123", "someone else's");

  PrefsStore store(PrefsPath());
  store.Load();
  EXPECT_FALSE(fs::exists(dir_.Path() / ended));
  EXPECT_TRUE(fs::exists(dir_.Path() / running));
  EXPECT_FALSE(fs::exists(dir_.Path() / "prefs.json.tmp-old123"));
  EXPECT_TRUE(fs::exists(dir_.Path() / "prefs.json.tmp-new123"));
  EXPECT_TRUE(fs::exists(dir_.Path() / "other.json.tmp-1-abc123"));
  EXPECT_TRUE(log_.errors.empty());

  // This store's own saves leave no temporary behind.
  store.SetInt("CurrentLevel", 4);
  ASSERT_TRUE(store.Flush());
  // The two are the running writer's file and "new123", both left alone by Load. A third would be
  // a leftover of the Flush above.
  EXPECT_EQ(FilesStartingWith("prefs.json.tmp-").size(), 2u);
}

struct CorruptCase {
  // Also becomes part of the test's name, so it must be unique in the table and use only letters,
  // digits and underscores.
  const char* name;
  // A std::string rather than a C string, since a case may contain zero bytes.
  std::string bytes;
  std::string inError;  // a part of the error line that says what is wrong
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CorruptCase& c, std::ostream* out) {
  *out << c.name;
}

// Adds the parameter to the existing fixture through WithParamInterface; TestWithParam would bring
// in a second Test base class.
class PrefsCorruptFileTest : public PrefsStoreTest,
                             public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(PrefsCorruptFileTest, IsKeptAsideWithOneErrorLineAndTheStoreStartsEmpty) {
  const CorruptCase& c = GetParam();
  WriteBytes(PrefsPath(), c.bytes);

  PrefsStore store(PrefsPath());
  store.Load();

  ASSERT_EQ(log_.errors.size(), 1u);
  EXPECT_NE(log_.errors[0].find(PrefsPath()), std::string::npos) << log_.errors[0];
  EXPECT_NE(log_.errors[0].find(c.inError), std::string::npos) << log_.errors[0];
  // Loading is all or nothing. In "FloatValue" the "Nick" entry is valid by itself, yet it must
  // not survive beside the bad "Speed".
  EXPECT_FALSE(store.HasKey("Nick"));
  EXPECT_FALSE(store.HasKey("CurrentLevel"));
  EXPECT_FALSE(store.HasUnflushedChanges());
  // The bad file is moved, not copied, which leaves the path free for the next save.
  EXPECT_FALSE(fs::exists(PrefsPath()));

  const auto kept = FilesStartingWith("prefs.json.corrupt-");
  ASSERT_EQ(kept.size(), 1u);
  // Expects eight digits, a dash and six digits after the prefix, with nothing further.
  EXPECT_TRUE(std::regex_match(kept[0].filename().string(),
                               std::regex(R"(prefs\.json\.corrupt-\d{8}-\d{6})")))
      << kept[0];
  EXPECT_EQ(ReadBytes(kept[0]), c.bytes);
  EXPECT_NE(log_.errors[0].find(kept[0].string()), std::string::npos) << log_.errors[0];

  // Saving afterwards writes a new store and leaves the kept-aside file as it was.
  store.SetInt("CurrentLevel", 2);
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(ReadBytes(kept[0]), c.bytes);
  EXPECT_EQ(FilesStartingWith("prefs.json.corrupt-").size(), 1u);
  PrefsStore reread(PrefsPath());
  reread.Load();
  EXPECT_EQ(reread.GetInt("CurrentLevel"), 2);
  EXPECT_EQ(log_.errors.size(), 1u);
}

// Each inError is a fragment that must occur in the logged line. The length 17 in "Garbage"
// carries the string past its zero byte. The two int cases lie one step outside the range:
// 2147483648 is INT_MAX + 1 and -2147483649 is INT_MIN - 1. "NestedTooDeep" opens 100000 arrays
// against a limit of 64, and the long key has 1048576 letters, of which the line may show 80
// before the dots. The closing lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefsCorruptFileTest,
    ::testing::Values(
        CorruptCase{"Garbage", std::string("\x01\x02garbage \xff\x00 Nick", 17), "bad JSON"},
        CorruptCase{"EmptyFile", "", "bad JSON"},
        CorruptCase{"Truncated", R"({"version": 1, "values": {"Nick": "ab)", "bad JSON"},
        CorruptCase{"TopLevelArray", R"([{"version": 1}])", "top level"},
        CorruptCase{"NoValues", R"({"version": 1, "Nick": "abc"})", "\"values\""},
        CorruptCase{"ValuesNotObject", R"({"version": 1, "values": ["Nick", 3]})", "\"values\""},
        CorruptCase{"WrongVersion", R"({"version": 2, "values": {"Nick": "abc"}})", "\"version\""},
        CorruptCase{"FloatValue", R"({"version": 1, "values": {"Nick": "a", "Speed": 1.5}})",
                    "a float"},
        CorruptCase{"ArrayValue", R"({"version": 1, "values": {"Nick": [1, 2]}})", "an array"},
        CorruptCase{"BoolValue", R"({"version": 1, "values": {"Nick": true}})", "a boolean"},
        CorruptCase{"NullValue", R"({"version": 1, "values": {"Nick": null}})", "null"},
        CorruptCase{"IntTooLarge", R"({"version": 1, "values": {"CurrentLevel": 2147483648}})",
                    "out of int range"},
        CorruptCase{"IntTooSmall", R"({"version": 1, "values": {"CurrentLevel": -2147483649}})",
                    "out of int range"},
        CorruptCase{"NotUtf8", "{\"version\": 1, \"values\": {\"Nick\": \"\xff\"}}", "bad JSON"},
        // Every failure of the JSON parser is a bad file, not only its syntax errors.
        CorruptCase{"NumberTooLargeForADouble",
                    R"({"version": 1, "values": {"CurrentLevel": 1e400}})", "number overflow"},
        CorruptCase{"NestedTooDeep",
                    R"({"version": 1, "values": {"Nick": )" + std::string(100000, '[') +
                        std::string(100000, ']') + "}}",
                    "nest more than 64 levels"},
        CorruptCase{"LongKeyIsCutInTheLine",
                    R"({"version": 1, "values": {")" + std::string(1 << 20, 'k') + R"(": 1.5}})",
                    "\"" + std::string(80, 'k') + "...\" is a float"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsStoreTest, AnUnreadableFileIsKeptAsideToo) {
  // A folder where the file should be cannot be read as one, even by root.
  fs::create_directory(PrefsPath());
  // Makes the folder non-empty, so the test can show that it was moved with its contents.
  WriteBytes(fs::path(PrefsPath()) / "inside", "x");
  PrefsStore store(PrefsPath());
  store.Load();
  ASSERT_EQ(log_.errors.size(), 1u);
  EXPECT_NE(log_.errors[0].find(PrefsPath()), std::string::npos) << log_.errors[0];
  const auto kept = FilesStartingWith("prefs.json.corrupt-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadBytes(kept[0] / "inside"), "x");
  store.SetInt("CurrentLevel", 1);
  EXPECT_TRUE(store.Flush());
  EXPECT_TRUE(fs::is_regular_file(PrefsPath()));
}

TEST_F(PrefsStoreTest, SecondCorruptFileDoesNotReplaceTheFirstKeptAside) {
  WriteBytes(PrefsPath(), "first bad");
  PrefsStore store(PrefsPath());
  store.Load();
  // The first Load moved the bad file away, so this creates a new one at the same path. The two
  // loads can fall within the same second, so a time stamp alone may not keep the kept-aside names
  // apart.
  WriteBytes(PrefsPath(), "second bad");
  store.Load();
  EXPECT_EQ(log_.errors.size(), 2u);
  const auto kept = FilesStartingWith("prefs.json.corrupt-");
  ASSERT_EQ(kept.size(), 2u);
  std::vector<std::string> contents = {ReadBytes(kept[0]), ReadBytes(kept[1])};
  // Sorted because the folder listing may return the two files in either order.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first bad", "second bad"}));
}

TEST_F(PrefsStoreTest, ABadFileThatCannotBeMovedAsideIsNeverWrittenOver) {
  // A name so long that the kept-aside name is over the file-system limit makes the move fail.
  const std::string path = (dir_.Path() / (std::string(240, 'p') + ".json")).string();
  // The name has 245 characters, which fits the usual limit of 255. Adding ".corrupt-" and a
  // 15-character time stamp makes 269, which does not.
  WriteBytes(path, "not json");
  PrefsStore store(path);
  store.Load();
  ASSERT_EQ(log_.errors.size(), 1u);
  EXPECT_NE(log_.errors[0].find("could not move it aside"), std::string::npos) << log_.errors[0];

  store.SetInt("CurrentLevel", 4);
  EXPECT_FALSE(store.Flush());
  EXPECT_EQ(log_.errors.size(), 2u);
  EXPECT_TRUE(store.HasUnflushedChanges());
  EXPECT_EQ(ReadBytes(path), "not json");
}

TEST(PrefsDefaultPathTest, FollowsXdgDataHomeThenHome) {
  // Both guards are made before the loop changes anything, and they restore the variables when the
  // test ends, even after a failed check.
  const EnvGuard xdg("XDG_DATA_HOME");
  const EnvGuard home("HOME");
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    std::string expected;
  };
  // An empty or relative XDG_DATA_HOME is treated like an unset one, so the last three cases share
  // the path under HOME.
  const Case cases[] = {
      {"/data/xdg", "/home/ayse", "/data/xdg/lapdash/prefs.json"},
      {nullptr, "/home/ayse", "/home/ayse/.local/share/lapdash/prefs.json"},
      {"", "/home/ayse", "/home/ayse/.local/share/lapdash/prefs.json"},
      {"relative/dir", "/home/ayse", "/home/ayse/.local/share/lapdash/prefs.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Tests the pointer, so "" is really set as an empty value. A null pointer needs the unset
    // call, or the value from the previous case would remain.
    if (c.xdg) {
      ::setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    ::setenv("HOME", c.home, 1);
    // The expected path changes between cases within one process, so DefaultPath has to read the
    // environment on each call and cannot keep its first answer.
    EXPECT_EQ(PrefsStore::DefaultPath(), c.expected);
  }
}

}  // namespace
}  // namespace lapdash
