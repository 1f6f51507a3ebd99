#include <gtest/gtest.h>

#include <map>

#include "menu/progress.h"
#include "race_fixture.h"

namespace lapdash::testing {
namespace {

using Ranking = RaceTest;

// Places the runners with their counts, in a registration order, as if they had raced so far.
void Arrange(RankManager& ranks, const std::vector<std::pair<PlayerRank*, int>>& order,
             const std::vector<int>& places) {
  ranks.playerPositions.clear();
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i].first->checkPointCount = order[i].second;
    order[i].first->rank = places[i];
    ranks.playerPositions.emplace_back(order[i].first);
  }
  ranks.pos = static_cast<int>(order.size());
}

// The crossing runner swaps only with the runners it meets in registration order.
TEST_F(Ranking, CrossingRunnerSwapsPairwiseInRegistrationOrder) {
  struct Case {
    const char* order[4];     // registration order
    const char* expected[4];  // names by place afterwards
  };
  const Case cases[] = {
      {{"A", "B", "C", "P"}, {"A", "P", "C", "B"}},
      {{"A", "C", "B", "P"}, {"A", "P", "B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order[1]);
    RaceSetup setup;
    setup.runners = {"A", "B", "C", "P"};
    setup.checkPoints = 100;  // no lap in this test
    Build(setup);
    const std::map<std::string, std::pair<int, int>> before = {
        {"A", {0, 5}}, {"B", {1, 4}}, {"C", {2, 4}}, {"P", {3, 4}}};  // place, count
    std::vector<std::pair<PlayerRank*, int>> order;
    std::vector<int> places;
    for (const char* name : c.order) {
      order.emplace_back(&Runner(name), before.at(name).second);
      places.push_back(before.at(name).first);
    }
    Arrange(*ranks, order, places);
    ranks->CalculateRank(Runner("P"));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Label(i), c.expected[i]) << "place " << i;
      EXPECT_EQ(Leaderboard(i), c.expected[i]) << "place " << i;
    }
  }
}

TEST_F(Ranking, FirstCrossingsHandOutPlacesAndEqualCountsNeverSwap) {
  Build({});
  for (const char* name : {"Cy", "Ada", "Di", "Bo"})
    Cross(name, 0);
  EXPECT_EQ(Runner("Cy").rank, 0);
  EXPECT_EQ(Runner("Ada").rank, 1);
  EXPECT_EQ(Runner("Di").rank, 2);
  EXPECT_EQ(Runner("Bo").rank, 3);
  EXPECT_EQ(Label(0), "Cy");
  EXPECT_EQ(Label(3), "Bo");
}

TEST_F(Ranking, EachCheckpointCountsOncePerLapOrUntilTheFinish) {
  Build({});
  Cross("Ada", 0);
  Cross("Ada", 0);
  EXPECT_EQ(Runner("Ada").checkPointCount, 1);
  Cross("Bo", 0);
  Cross("Bo", 0);
  EXPECT_EQ(Runner("Bo").checkPointCount, 1);
  Finish("Bo");
  Cross("Bo", 0);
  EXPECT_EQ(Runner("Bo").checkPointCount, 2);
  // Another collider (untagged) counts nothing.
  FindComponent<CheckPoint>(engine, "CP1")->OnTriggerEnter(ColliderOf("Wall"));
  EXPECT_EQ(ranks->pos, 2);
}

TEST_F(Ranking, LapsAtMultiplesOfTheCheckpointCount) {
  RaceSetup setup;
  setup.runners = {"Ada", "Bo"};
  setup.checkPoints = 5;
  Build(setup);
  for (int lap = 1; lap <= 3; ++lap) {
    for (int c = 0; c < 5; ++c) {
      Cross("Ada", c);
      Cross("Bo", c);
      const int expectedLaps = c == 4 ? lap : lap - 1;
      EXPECT_EQ(Runner("Ada").lapCount, expectedLaps) << "crossing " << (lap - 1) * 5 + c + 1;
      EXPECT_EQ(Runner("Bo").lapCount, expectedLaps);
    }
    // The player is re-armed at its lap line; the AI runner at the finish line.
    EXPECT_FALSE(FindComponent<CheckPoint>(engine, "CP2")->crossed);
    Finish("Bo");
  }
  EXPECT_EQ(Runner("Ada").checkPointCount, 15);
}

// Four runners and totalLap 2: three eliminations, the last one with totalLap 0 ends the race.
TEST_F(Ranking, EliminationsEndTheRaceWithTheLeaderAlone) {
  Build({});
  for (const char* name : {"Ada", "Bo", "Cy", "Di"})
    Cross(name, 0);
  Cross("Ada", 1);
  Cross("Bo", 1);
  EXPECT_TRUE(Visible("Di"));
  Cross("Cy", 1);  // place 2 completes a lap: place 3 is out
  EXPECT_FALSE(Visible("Di"));
  EXPECT_EQ(ranks->totalLap, 1);
  EXPECT_FALSE(RaceEnded());
  for (const char* name : {"Bo", "Cy"})
    Finish(name);
  for (const char* name : {"Ada", "Bo"})
    Lap(name);  // Bo in place 1 eliminates Cy
  EXPECT_FALSE(Visible("Cy"));
  EXPECT_EQ(ranks->totalLap, 0);
  EXPECT_TRUE(Visible("Ada"));
  Finish("Bo");
  Cross("Bo", 0);  // Bo takes the lead by one checkpoint
  EXPECT_EQ(Label(0), "Bo");
  Lap("Ada");  // Ada retakes it with the lap that, in place 0 at totalLap 0, ends the race
  EXPECT_TRUE(RaceEnded());
  EXPECT_FALSE(Visible("Ada"));
  EXPECT_FALSE(Visible("Bo"));
  EXPECT_EQ(Label(0), "Ada");
  EXPECT_FALSE(menu->lastWasFailed);
}

TEST_F(Ranking, ThePlayerEliminatedEndsTheRaceAtOnce) {
  Build({});
  for (const char* name : {"Bo", "Cy", "Di", "Ada"})
    Cross(name, 0);
  Cross("Bo", 1);
  Cross("Cy", 1);
  Cross("Di", 1);  // place 2 laps; the player in place 3 is out
  EXPECT_TRUE(RaceEnded());
  EXPECT_EQ(ranks->totalLap, 1);
  for (const char* name : {"Ada", "Bo", "Cy", "Di"})
    EXPECT_FALSE(Visible(name)) << name;
  EXPECT_TRUE(menu->lastWasFailed);
}

TEST_F(Ranking, ALapOutsidePlaceTotalLapEliminatesNoOne) {
  Build({});
  for (const char* name : {"Ada", "Bo", "Cy", "Di"})
    Cross(name, 0);
  for (const char* name : {"Ada", "Bo"})
    Cross(name, 1);  // laps in places 0 and 1
  for (const char* name : {"Ada", "Bo", "Cy", "Di"})
    EXPECT_TRUE(Visible(name)) << name;
  EXPECT_EQ(ranks->totalLap, 2);
}

// The crossing that ends the race also puts the player first: the race end must see it.
TEST_F(Ranking, TheRaceEndReadsTheOrderOfTheEndingCrossing) {
  RaceSetup setup;
  setup.runners = {"Ada", "Bo"};
  setup.checkPoints = 3;
  setup.totalLap = 0;
  Build(setup);
  Arrange(*ranks, {{&Runner("Bo"), 5}, {&Runner("Ada"), 5}}, {0, 1});
  ranks->RefreshLabels();
  ASSERT_EQ(Label(0), "Bo");
  Cross("Ada", 0);  // count 6: passes Bo, completes a lap in place 0 and eliminates Bo
  EXPECT_TRUE(RaceEnded());
  EXPECT_EQ(Label(0), "Ada");
  EXPECT_EQ(Leaderboard(0), "Ada");
  EXPECT_FALSE(menu->lastWasFailed);
  EXPECT_EQ(progress::PlayedCurrentLevel(&prefs), 1);
}

TEST_F(Ranking, AnAIRunnerNamedLikeTheNicknameCountsAsThePlayer) {
  RaceSetup setup;
  setup.runners = {"Bo", "Cy", "Di", "Ed"};
  Build(setup);
  Runner("Cy").tempName = "Ada";
  for (const char* name : {"Bo", "Cy"})
    Cross(name, 0);
  FindComponent<CheckPoint>(engine, "CP0")->crossed = true;
  Cross("Cy", 1);  // its lap re-arms the player's checkpoints
  EXPECT_FALSE(FindComponent<CheckPoint>(engine, "CP0")->crossed);

  Build(setup);
  Runner("Cy").tempName = "Ada";
  for (const char* name : {"Bo", "Di", "Ed", "Cy"})
    Cross(name, 0);
  for (const char* name : {"Bo", "Di", "Ed"})
    Cross(name, 1);  // place 2 laps: the nickname-named runner in place 3 is out
  EXPECT_TRUE(RaceEnded());
  EXPECT_EQ(ranks->totalLap, 1);
  EXPECT_TRUE(menu->lastWasFailed);
}

// The player's third or later counted finish crossing, two laps ahead of the AI runner the
// scene search returns first, ends the race and hides every runner.
TEST_F(Ranking, LappingTheFieldEndsTheRace) {
  RaceSetup setup;
  setup.runners = {"Ada", "Bo", "Cy"};
  setup.aiControllers = true;
  Build(setup);
  Runner("Ada").lapCount = 3;
  Runner("Bo").lapCount = 1;
  Finish("Ada");
  Finish("Ada");  // its own record: not counted, and clears it
  EXPECT_EQ(FindComponent<FinishPoint>(engine, "FinishPoint")->playerCrossedCount, 1);
  Finish("Ada");
  EXPECT_EQ(FindComponent<FinishPoint>(engine, "FinishPoint")->playerCrossedCount, 2);
  EXPECT_FALSE(RaceEnded());
  Finish("Bo");
  Runner("Bo").lapCount = 2;  // only one lap behind: no end
  Finish("Ada");
  EXPECT_FALSE(RaceEnded());
  Finish("Wall");
  Runner("Bo").lapCount = 1;
  Finish("Ada");
  EXPECT_TRUE(RaceEnded());
  for (const char* name : {"Bo", "Cy"})
    EXPECT_FALSE(Visible(name)) << name;
}

TEST(PlayerRankNames, EditorColourNamesReadInEnglish) {
  const std::pair<const char*, const char*> rows[] = {
      {"Sarı", "Yellow"}, {"Mavi", "Blue"}, {"Yeşil", "Green"}, {"Kırmızı", "Kırmızı"}};
  RegisterEngineKinds();
  RegisterRaceKinds();
  for (const auto& [given, shown] : rows) {
    Engine engine(EngineSettings{0.02f});
    auto* rank = engine.CreateObject("Runner").AddComponent<PlayerRank>();
    rank->tempName = given;
    engine.Frame();
    EXPECT_EQ(rank->tempName, shown) << given;
  }
}

}  // namespace
}  // namespace lapdash::testing
