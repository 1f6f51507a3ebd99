// Each engine draws from its own generator, and reaches the null services until it is given
// others.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/engine.h"
#include "platform/services/services.h"

namespace lapdash::testing {
namespace {

// Draws one random integer per frame from its engine's generator.
class Drawer : public Component {
 public:
  std::vector<int> draws;
  void Update() override { draws.push_back(GetEngine().GetRandom().Range(0, 1000000)); }
};

std::vector<int> RunDrawer(Engine& engine, Drawer& drawer, int frames) {
  for (int i = 0; i < frames; ++i)
    engine.Frame();
  return drawer.draws;
}

TEST(EngineRandomTest, SameSeedSameDrawsAndEnginesDoNotDisturbEachOther) {
  Engine alone(EngineSettings{1.0 / 60.0, 42});
  Drawer& aloneDrawer = *alone.CreateObject("D").AddComponent<Drawer>();
  const std::vector<int> expected = RunDrawer(alone, aloneDrawer, 20);

  // Two engines with the seed of the first, run interleaved, and a third with another seed
  // drawing in between: each sees exactly the sequence the lone engine saw.
  Engine a(EngineSettings{1.0 / 60.0, 42});
  Engine b(EngineSettings{1.0 / 60.0, 42});
  Engine other(EngineSettings{1.0 / 60.0, 7});
  Drawer& da = *a.CreateObject("D").AddComponent<Drawer>();
  Drawer& db = *b.CreateObject("D").AddComponent<Drawer>();
  Drawer& dother = *other.CreateObject("D").AddComponent<Drawer>();
  for (int i = 0; i < 20; ++i) {
    a.Frame();
    other.Frame();
    other.GetRandom().NextU32();
    b.Frame();
  }
  EXPECT_EQ(da.draws, expected);
  EXPECT_EQ(db.draws, expected);
  EXPECT_NE(dother.draws, expected) << "another seed draws another sequence";
  EXPECT_EQ(Random(42).Range(0, 1000000), expected.front()) << "the engine's seed is the seed";
}

TEST(EngineServicesTest, NullServicesAnswerThatNothingIsThere) {
  Engine engine;
  const Services& services = engine.GetServices();
  int answers = 0;
  HttpRequest request;
  request.url = "http://127.0.0.1/scores?auth=SECRET";
  services.http->Send(request, [&](const HttpResponse& r) {
    ++answers;
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.error.find("SECRET"), std::string::npos) << "an error line shows no query";
  });
  services.signIn->SignInAsync().ContinueWith([&](const Task<SignedInAccount>& task) {
    ++answers;
    EXPECT_TRUE(task.IsFaulted());
    EXPECT_FALSE(task.Error().empty());
  });
  RewardedVideoAd& rewarded = services.ads->Rewarded();
  rewarded.OnAdFailedToLoad.Add(&answers, [&](const std::string& why) {
    ++answers;
    EXPECT_FALSE(why.empty());
  });
  rewarded.LoadAd(AdRequest{}, "rewarded");
  rewarded.OnAdFailedToLoad.Remove(&answers);
  EXPECT_FALSE(rewarded.IsLoaded());
  EXPECT_EQ(answers, 3) << "each null service answers once, at once";
  EXPECT_EQ(services.signIn->AddressToOpen(), "");
  ASSERT_NE(services.browser, nullptr);
  EXPECT_FALSE(services.browser->Open("https://example.org/privacy")) << "no browser opens";
  EXPECT_EQ(services.backend->BaseUrl(), "");
  ASSERT_NE(services.settings, nullptr);
  EXPECT_EQ(services.settings->backendUrl, "");
  EXPECT_EQ(services.settings->authUrl, "") << "offline, no service has an address";
}

}  // namespace
}  // namespace lapdash::testing
