// The menu scene's cloud parts against the real lapdash-server: the daily reward (offered with
// no stored date or a different one, hidden on the same date, collected once with its 1000
// coins and its date, no offer with the world-time service unreachable or answering no date,
// and a failed coin addition that keeps the offer) and the league prize's coins.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "ads/ad_manager.h"
#include "cloud/cloud_register.h"
#include "cloud/cloud_seams.h"
#include "cloud/fb_auth_manager.h"
#include "cloud/fb_database_manager.h"
#include "menu/date_manager.h"
#include "menu/menu_register.h"
#include "menu/menu_script.h"
#include "platform/cloudauth/http_cloud_auth.h"
#include "platform/clouddb/http_cloud_database.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/net/curl_http_client.h"
#include "platform/prefs/prefs_store.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_register.h"
#include "platform/ui/ui_text.h"
#include "support/cloud_server.h"
#include "support/error_lines.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

namespace lapdash::testing {
namespace {

using namespace std::chrono_literals;

const std::string kMenuFile = std::string(LAPDASH_SOURCE_DIR) + "/assets/scenes/menu.json";
const char* kDailyReward = "MainMenu/Home/DailyReward";

// The real database, failing every write of a player's coin while asked to, or holding such
// writes back until released, recording the paths written.
class CoinFailingDatabase : public CloudDatabase {
 public:
  explicit CoinFailingDatabase(CloudDatabase& real) : real_(&real) {}
  Task<DataSnapshot> Read(const std::vector<std::string>& keys) override {
    return real_->Read(keys);
  }
  Task<NoResult> Write(const std::vector<std::string>& keys, const std::string& json) override {
    {
      std::lock_guard lock(mutex_);
      written_.push_back(keys.empty() ? std::string() : keys.back());
      if (failCoins_ && !keys.empty() && keys.back() == "coin")
        return Task<NoResult>::FromError("the test broke this write");
      if (holdCoins_ && !keys.empty() && keys.back() == "coin") {
        held_.push_back({keys, json, {}});
        return held_.back().answer.GetTask();
      }
    }
    return real_->Write(keys, json);
  }
  // While held, a coin write waits; releasing sends the waiting writes on to the real database.
  void HoldCoinWrites(bool hold) {
    std::vector<Held> release;
    {
      std::lock_guard lock(mutex_);
      holdCoins_ = hold;
      if (!hold) release.swap(held_);
    }
    for (Held& write : release) {
      real_->Write(write.keys, write.json).ContinueWith([answer = write.answer](const auto& done) {
        auto source = answer;
        if (done.Status() == TaskStatus::Succeeded) {
          source.SetResult({});
        } else if (done.Status() == TaskStatus::Canceled) {
          source.SetCanceled(done.Error());
        } else {
          source.SetError(done.Error());
        }
      });
    }
  }
  void FailCoinWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failCoins_ = fail;
  }
  // The last key of every path written, in order.
  std::vector<std::string> Written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  CloudDatabase* real_;
  mutable std::mutex mutex_;
  struct Held {
    std::vector<std::string> keys;
    std::string json;
    TaskSource<NoResult> answer;
  };
  std::vector<std::string> written_;
  std::vector<Held> held_;
  bool failCoins_ = false;
  bool holdCoins_ = false;
};

// One run of the game: an engine with its own web client, the menu scene loaded.
struct GameRun {
  GameRun(const Services& shared, PrefsStore& prefs) {
    web = std::make_unique<CurlHttpClient>(engine.MainThreadShared());
    Services services = shared;
    services.http = web.get();
    engine.SetServices(services);
    engine.SetPrefs(&prefs);
    SceneList list;
    list.scenes.push_back({"Menu", kMenuFile});
    engine.SetSceneList(list);
    InstallSceneLoader(engine);
  }
  ~GameRun() { engine.Frame(); }

  Engine engine;
  std::unique_ptr<CurlHttpClient> web;
};

class MenuServerTest : public CloudServerSuite<MenuServerTest> {
 public:
  static constexpr const char* kServerFolder = "menucloud";

 protected:
  void SetUp() override {
    ASSERT_TRUE(server_);
    RegisterEngineKinds();
    RegisterUiKinds();
    RegisterAdsKinds();
    RegisterCloudKinds();
    RegisterMenuKinds();
    prefs_ = std::make_unique<PrefsStore>((folder_.Path() / "prefs.json").string());
    prefs_->Load();
    auth_ = std::make_unique<HttpCloudAuth>(server_->AuthUrl(), taskHttp_);
    realDatabase_ = std::make_unique<HttpCloudDatabase>(server_->Url(), *auth_, taskHttp_);
    database_ = std::make_unique<CoinFailingDatabase>(*realDatabase_);
    settings_.worldTimeUrl = server_->Url();
    services_ = Services::Null();
    services_.auth = auth_.get();
    services_.database = database_.get();
    services_.settings = &settings_;
    std::string error;
    const Task<CloudUser> user = auth_->SignInWithCredential(server_->NewCredential(error));
    ASSERT_TRUE(Ends(user));
    ASSERT_EQ(user.Status(), TaskStatus::Succeeded) << user.Error() << error;
    uid_ = user.Result().userId;
  }

  // Starts a run of the game on the menu, as a run whose player has signed in: the sign-in
  // component shows the main menu, and the records take the signed-in user's id.
  void StartRun() {
    run_.reset();
    run_ = std::make_unique<GameRun>(services_, *prefs_);
    FBAuthManager::loged = true;
    ASSERT_TRUE(run_->engine.LoadSceneNow(0));
    CloudSeams::Of(run_->engine).userId = [uid = uid_] { return std::optional<std::string>(uid); };
    run_->engine.Frame();
  }
  Engine& GetEngine() { return run_->engine; }
  FBDatabaseManager& Records() { return *FBDatabaseManager::Instance(GetEngine()); }

  // What the sign-in does once connected: the constants and the player's record side by side,
  // then (the constants read) the daily reward's check; runs until the check has ended.
  void ConnectAndCheck() {
    const int before = log_.Count("DailyCheck") + static_cast<int>(errors_.lines.size());
    FBDatabaseManager& records = Records();
    records.StartRoutine(records.GetCostantData());
    records.StartRoutine(records.CheckExistUser());
    ASSERT_TRUE(FramesUntil([&] {
      return log_.Count("DailyCheck") + static_cast<int>(errors_.lines.size()) > before;
    })) << "the check did not end";
  }

  template <typename Pred>
  bool FramesUntil(Pred done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      GetEngine().Frame();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  SceneObject& Object(const std::string& path) {
    return GetEngine().FindObject("MenuCanvas")->GetTransform().Find(path)->GetObject();
  }
  bool Offered() {
    SceneObject& button = Object(kDailyReward);
    return button.ActiveSelf() && button.GetComponent<UiButton>()->IsInteractable();
  }

  std::string Token() const { return auth_->SessionToken().Result(); }
  std::string StoredRecord() const { return server_->Get("/USERS/" + uid_, Token()).body; }
  void StoreRecord(const std::string& json) {
    ASSERT_EQ(server_->Put("/USERS/" + uid_, json, Token()), 200);
  }
  // Today's date as the world-time service gives it (the third line's characters 12 to 19).
  static std::string Today() {
    HttpRequest request;
    request.url = server_->Url() + "/api/ip.txt";
    request.timeoutSeconds = 10;
    const std::string text = SendAndWait(request).body;
    std::size_t start = 0;
    for (int line = 0; line < 2; ++line)
      start = text.find('\n', start) + 1;
    return text.substr(start + 12, 8);
  }

  LogLines log_;
  ErrorLines errors_;
  TempFolder folder_{"menucloud"};
  std::unique_ptr<PrefsStore> prefs_;
  ServiceSettings settings_;
  Services services_{};
  std::unique_ptr<HttpCloudAuth> auth_;
  std::unique_ptr<HttpCloudDatabase> realDatabase_;
  std::unique_ptr<CoinFailingDatabase> database_;
  std::string uid_;
  std::unique_ptr<GameRun> run_;
  // Last, so first to go: it ends the calls still running before anything they reach goes.
  CurlTaskHttpClient taskHttp_;

 public:
  void TearDown() override {
    run_.reset();
    FBAuthManager::loged = false;
  }
};

TEST_F(MenuServerTest, APlayerWithoutARewardDateIsOfferedTheRewardAndItPulses) {
  StartRun();
  EXPECT_FALSE(Object(kDailyReward).ActiveSelf()) << "hidden until the check decides";
  ConnectAndCheck();
  EXPECT_EQ(StoredRecord(), R"({"coin":0,"rD":""})");
  EXPECT_TRUE(Offered());
  EXPECT_EQ(DateManager::GetSingleton(GetEngine())->internetDate, Today());
  EXPECT_EQ(log_.Count("<b><color=purple>Günlük Ödülünü Alabilir</color></b>"), 1);
  FramesUntil([] { return false; }, 0.3);
  EXPECT_GT(Object(kDailyReward).GetTransform().LocalScale().x, 1.01f) << "pulsing";
}

TEST_F(MenuServerTest, TheStoredDateDecidesTheOffer) {
  struct Row {
    std::string stored;
    bool offered;
  };
  const Row rows[] = {{Today(), false}, {"99-12-31", true}, {"00-01-01", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    StoreRecord(R"({"coin":40,"rD":")" + row.stored + R"("})");
    StartRun();
    ConnectAndCheck();
    EXPECT_EQ(Offered(), row.offered);
    EXPECT_EQ(Object(kDailyReward).ActiveSelf(), row.offered);
    EXPECT_EQ(Object("MainMenu/TopBar/Coins/CoinText").GetComponent<UiText>()->GetText(), "40");
  }
}

TEST_F(MenuServerTest, CollectingAddsTheCoinsThenStoresTheDateAndNoOfferFollowsToday) {
  StartRun();
  ConnectAndCheck();
  ASSERT_TRUE(Offered());
  Object(kDailyReward).GetComponent<UiButton>()->Press();
  EXPECT_FALSE(Object(kDailyReward).ActiveSelf()) << "hidden at once";
  EXPECT_FALSE(Object(kDailyReward).GetComponent<UiButton>()->IsInteractable());
  EXPECT_EQ(log_.Count("Ödül alındı!"), 1);
  const std::string expected = R"({"coin":1000,"rD":")" + Today() + R"("})";
  ASSERT_TRUE(FramesUntil([&] { return Records().UserData.rD == Today(); }));
  EXPECT_EQ(StoredRecord(), expected);
  EXPECT_EQ(Object("MainMenu/TopBar/Coins/CoinText").GetComponent<UiText>()->GetText(), "1000");
  const auto written = database_->Written();
  ASSERT_EQ(written.size(), 3u);  // the new record, its coins, then its date
  EXPECT_EQ(written[1], "coin");
  EXPECT_EQ(written[2], "rD");

  StartRun();  // a restart on the same day
  ConnectAndCheck();
  EXPECT_FALSE(Offered());
  EXPECT_FALSE(Object(kDailyReward).ActiveSelf());
}

TEST_F(MenuServerTest, AFailedCoinAdditionStoresNoDateAndTheNextCheckOffersAgain) {
  StartRun();
  ConnectAndCheck();
  ASSERT_TRUE(Offered());
  database_->FailCoinWrites(true);
  Object(kDailyReward).GetComponent<UiButton>()->Press();
  ASSERT_TRUE(FramesUntil([&] { return errors_.lines.size() >= 2; }));
  EXPECT_EQ(errors_.lines[0], "UpdateTotalCoin encountered an error: the test broke this write");
  EXPECT_EQ(errors_.lines[1],
            "The daily reward's coins were not stored (the coin write failed); the reward stays "
            "on offer");
  FramesUntil([] { return false; }, 0.3);
  EXPECT_EQ(StoredRecord(), R"({"coin":0,"rD":""})");
  for (const std::string& key : database_->Written())
    EXPECT_NE(key, "rD") << "no date stored";
  EXPECT_EQ(Records().UserData.rD, "");

  database_->FailCoinWrites(false);
  errors_.lines.clear();
  StartRun();
  ConnectAndCheck();
  EXPECT_TRUE(Offered()) << "the reward is still to be had";
}

TEST_F(MenuServerTest, NoOfferWithoutAWorldTimeAnswer) {
  httplib::Server fake;
  fake.Get("/short/api/ip.txt", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("utc_offset: +00:00\nday_of_week: 4\ndatetime: 26-12\n", "text/plain");
  });
  fake.Get("/two/api/ip.txt", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("abbreviation: UTC\nclient_ip: 127.0.0.1", "text/plain");
  });
  const int port = fake.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread listener([&] { fake.listen_after_bind(); });
  for (int i = 0; i < 5000 && !fake.is_running(); ++i)
    std::this_thread::sleep_for(1ms);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // A port nobody listens on: the fake server's own once it stopped is not sure to stay free,
  // so take port 9 (discard), refused on loopback.
  struct Row {
    std::string url;
    std::string error;
  };
  const Row rows[] = {
      {base + "/short",
       "CheckDateOnline: the world-time answer (HTTP 200) holds no date on its "
       "third line"},
      {base + "/two",
       "CheckDateOnline: the world-time answer (HTTP 200) holds no date on its "
       "third line"},
      {"http://127.0.0.1:9", "CheckDateOnline: the world-time service did not answer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    settings_.worldTimeUrl = row.url;
    errors_.lines.clear();
    StartRun();
    ConnectAndCheck();
    ASSERT_EQ(errors_.lines.size(), 1u);
    EXPECT_EQ(errors_.lines[0].rfind(row.error, 0), 0u) << errors_.lines[0];
    EXPECT_FALSE(Object(kDailyReward).ActiveSelf()) << "no offer, even with no reward date";
    EXPECT_EQ(DateManager::GetSingleton(GetEngine())->internetDate, "");
  }
  fake.stop();
  listener.join();
}

TEST_F(MenuServerTest, ALeaguePrizeAddsItsCoinsAndLeagueSixAddsNone) {
  prefs_->SetInt("CurrentLevel", 30);
  StartRun();
  ConnectAndCheck();
  Object("MainMenu/Home/LeaguesButton").GetComponent<UiButton>()->Press();
  Object("LeaguePanel/Card/Leagues/3/Reward").GetComponent<UiButton>()->Press();
  ASSERT_TRUE(FramesUntil([&] { return Records().UserData.coin == 1000; }));
  EXPECT_EQ(Object("MainMenu/TopBar/Coins/CoinText").GetComponent<UiText>()->GetText(), "1000");
  EXPECT_EQ(prefs_->GetInt("League3Collected", 0), 1);

  MenuScript::Instance->GetCoinReward(6);
  ASSERT_TRUE(FramesUntil([&] { return log_.Count("UpdateTotalCoin completed") == 2; }));
  EXPECT_EQ(Records().UserData.coin, 1000);
  EXPECT_EQ(StoredRecord(), R"({"coin":1000,"rD":""})");
  EXPECT_EQ(log_.Count("Add coin: 0, Total Coin: 1000"), 1);
}

// The completion task of a coin change, which the daily reward waits on: it ends only once the
// change is settled, with the stored total already shown.
TEST_F(MenuServerTest, ACoinChangesTaskEndsWhenTheChangeIsSettled) {
  StartRun();
  ConnectAndCheck();
  FBDatabaseManager& records = Records();
  UiText& coins = *Object("MainMenu/TopBar/Coins/CoinText").GetComponent<UiText>();

  // The write is held back, so the task cannot end before its answer however fast the server is.
  database_->HoldCoinWrites(true);
  Task<NoResult> stored = records.AddCoinStored(250);
  for (int i = 0; i < 5; ++i)
    run_->engine.Frame();
  EXPECT_FALSE(stored.IsCompleted()) << "not before the write's answer";
  database_->HoldCoinWrites(false);
  ASSERT_TRUE(FramesUntil([&] { return stored.IsCompleted(); }));
  EXPECT_EQ(stored.Status(), TaskStatus::Succeeded);
  EXPECT_EQ(records.UserData.coin, 250);
  EXPECT_EQ(coins.GetText(), "250") << "shown before the task ended";

  const Task<NoResult> refused = records.AddCoinStored(-300);
  EXPECT_EQ(refused.Status(), TaskStatus::Faulted) << "a negative total, at once";
  EXPECT_EQ(refused.Error(), "the coin total would be negative");

  database_->FailCoinWrites(true);
  const Task<NoResult> failed = records.AddCoinStored(10);
  ASSERT_TRUE(FramesUntil([&] { return failed.IsCompleted(); }));
  EXPECT_EQ(failed.Status(), TaskStatus::Faulted);
  EXPECT_EQ(failed.Error(), "the coin write failed");
  EXPECT_EQ(records.UserData.coin, 250);
  database_->FailCoinWrites(false);

  // Stopped before its turn: a second change queued behind a first, both stopped.
  const Task<NoResult> first = records.AddCoinStored(1);
  const Task<NoResult> second = records.AddCoinStored(2);
  records.StopAllRoutines();
  EXPECT_EQ(second.Status(), TaskStatus::Canceled);
  EXPECT_EQ(first.Status(), TaskStatus::Canceled);
  EXPECT_EQ(records.UserData.coin, 250);
}

}  // namespace
}  // namespace lapdash::testing
