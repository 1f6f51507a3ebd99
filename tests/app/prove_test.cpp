// `lapdash prove` end to end: the dev race through a small scene list (its table, its verdict,
// the document section it writes), bad flags, and every level of the game's scene list.
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/scene_list.h"
#include "platform/scene/scene_list_file.h"
#include "sim_fixture.h"

namespace lapdash::testing {
namespace {

class ProveTest : public SimTest {
 protected:
  // A scene list of the menu and the dev race, under the name given.
  std::string DevList(const std::string& raceName = "Race") {
    const std::string scenes = LAPDASH_SOURCE_DIR "/assets/scenes/";
    const std::string path = Path("scenes.json");
    std::ofstream(path) << nlohmann::json{{"scenes",
                                           {{{"name", "Menu"}, {"file", scenes + "menu.json"}},
                                            {{"name", raceName},
                                             {"file", scenes + "dev/race.json"}}}}}
                               .dump();
    return path;
  }
};

TEST_F(ProveTest, RacesTheDevRaceBothWaysAndWritesOnlyItsSectionOfTheDocument) {
  const std::string doc = Path("levels.md");
  std::ofstream(doc) << "# Levels\n\nBefore.\n\n<!-- proof:begin -->\nold\n<!-- proof:end -->\n"
                        "\nAfter.\n";
  const Outcome run = RunLapdash({"prove", "--scenes", DevList(), "--levels", "Race", "--seeds",
                                  "2", "--jobs", "2", "--out", doc});
  // The dev race needs no tap: the player who never taps wins it too, so it fails the proof.
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("### Race\n"), std::string::npos) << run.out;
  for (const char* row : {"\n| 0 | ", "\n| 1 | "})
    EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
  EXPECT_EQ(run.out.find("\n| 2 | "), std::string::npos) << "two seeds only";
  EXPECT_NE(run.out.find("Race: FAIL: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the never-tapping player won 2 of 2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("prove: 4 races of 1 levels"), std::string::npos) << run.out;

  const std::string written = ReadText(doc);
  EXPECT_EQ(written.rfind("# Levels\n\nBefore.\n\n<!-- proof:begin -->\n", 0), 0u) << written;
  EXPECT_NE(written.find("### Race\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("old\n"), std::string::npos) << written;
  EXPECT_NE(written.find("<!-- proof:end -->\n\nAfter.\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("prove: "), std::string::npos) << "run times stay out of the document";
}

TEST_F(ProveTest, AMissingDocumentIsMadeWithJustTheSection) {
  const std::string doc = Path("new.md");
  const Outcome run =
      RunLapdash({"prove", "--scenes", DevList("N1"), "--seeds", "1", "--jobs", "1", "--out", doc});
  EXPECT_NE(run.status, 2) << run.err;
  const std::string written = ReadText(doc);
  EXPECT_EQ(written.rfind("<!-- proof:begin -->\n", 0), 0u) << written;
  EXPECT_NE(written.find("### N1\n"), std::string::npos) << "N<number> scenes are the levels";
  EXPECT_EQ(written.substr(written.size() - 19), "<!-- proof:end -->\n");
}

TEST_F(ProveTest, BadFlagsGetOneLineAndRunNothing) {
  const std::string list = DevList();
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--seeds", "0"}, "--seeds must be a whole number 1 to 1000 (got '0')"},
      {{"--seeds", "ten"}, "--seeds must be a whole number"},
      {{"--jobs", "0"}, "--jobs must be a whole number 1 to 256"},
      {{"--jobs", "4x"}, "--jobs must be a whole number"},
      {{"--levels", "Race,,Menu"}, "no empty item"},
      {{"--levels", "N99"}, "has no scene named 'N99'"},
      {{}, "holds no level scenes"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"prove", "--scenes", list};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = RunLapdash(args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_EQ(run.err.rfind("lapdash prove: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "") << "nothing raced";
  }
  const Outcome missing = RunLapdash({"prove", "--scenes", Path("none.json")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
}

// Every level of the game's scene list, ten seeds, as many races side by side as the machine
// has cores: each level must pass.
TEST_F(ProveTest, EveryLevelOfTheGamePasses) {
  SceneList list;
  ASSERT_FALSE(ReadSceneListFile(LAPDASH_SOURCE_DIR "/assets/scenes/scenes.json", list));
  bool any = false;
  for (const SceneEntry& entry : list.scenes)
    any = any || (entry.name.size() > 1 && entry.name[0] == 'N' &&
                  entry.name.find_first_not_of("0123456789", 1) == std::string::npos);
  if (!any) GTEST_SKIP() << "the scene list holds no level scenes yet";
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const Outcome run = RunLapdash({"prove", "--seeds", "10", "--jobs", std::to_string(cores)});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find(": FAIL"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace lapdash::testing
