// FBDatabaseManager in a headless engine, signed in through the real clients against the real
// server: a new player's record made exactly {"coin":0,"rD":""}, a returning player's read with
// no write, the coin changes (refused ones silent, overlapping ones losing nothing, a failed one
// losing only itself), the constants (missing is still a success), the daily reward's check
// waiting for the player's record, no network after sign-in, and a bad record refused.
#include "cloud/fb_database_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "cloud/cloud_register.h"
#include "cloud/cloud_seams.h"
#include "platform/cloudauth/http_cloud_auth.h"
#include "platform/clouddb/http_cloud_database.h"
#include "platform/net/curl_http_client.h"
#include "support/cloud_server.h"
#include "support/log_lines.h"

namespace lapdash::testing {
namespace {

using namespace std::chrono_literals;

// The real database, with every write recorded, and faults a test asks for: the next read of
// a path answering given JSON text, or the n-th write failing.
class RecordingDatabase : public CloudDatabase {
 public:
  explicit RecordingDatabase(CloudDatabase& real) : real_(&real) {}

  Task<DataSnapshot> Read(const std::vector<std::string>& keys) override {
    {
      std::lock_guard lock(mutex_);
      if (auto found = readAnswers_.find(PathOf(keys)); found != readAnswers_.end()) {
        DataSnapshot snapshot{true, found->second};
        readAnswers_.erase(found);
        return Task<DataSnapshot>::FromResult(snapshot);
      }
    }
    return real_->Read(keys);
  }
  Task<NoResult> Write(const std::vector<std::string>& keys, const std::string& json) override {
    {
      std::lock_guard lock(mutex_);
      writes_.emplace_back(PathOf(keys), json);
      if (static_cast<int>(writes_.size()) == failingWrite_) {
        return Task<NoResult>::FromError("the test broke this write");
      }
    }
    return real_->Write(keys, json);
  }

  void AnswerNextRead(const std::string& path, const std::string& json) {
    std::lock_guard lock(mutex_);
    readAnswers_[path] = json;
  }
  void FailWrite(int number) {
    std::lock_guard lock(mutex_);
    failingWrite_ = number;
  }
  std::vector<std::pair<std::string, std::string>> Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  static std::string PathOf(const std::vector<std::string>& keys) {
    std::string path;
    for (const auto& key : keys)
      path += "/" + key;
    return path;
  }

  CloudDatabase* real_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> readAnswers_;
  std::vector<std::pair<std::string, std::string>> writes_;
  int failingWrite_ = 0;
};

class FBDatabaseManagerTest : public CloudServerSuite<FBDatabaseManagerTest> {
 public:
  static constexpr const char* kServerFolder = "cloudrecords";

 protected:
  void SetUp() override {
    ASSERT_TRUE(server_);
    RegisterCloudKinds();
    auth_ = std::make_unique<HttpCloudAuth>(server_->AuthUrl(), http_);
    realDatabase_ = std::make_unique<HttpCloudDatabase>(server_->Url(), *auth_, http_);
    database_ = std::make_unique<RecordingDatabase>(*realDatabase_);
    Services services = Services::Null();
    services.auth = auth_.get();
    services.database = database_.get();
    engine_.SetServices(services);

    std::string error;
    const Task<CloudUser> user = auth_->SignInWithCredential(server_->NewCredential(error));
    ASSERT_TRUE(Ends(user));
    ASSERT_EQ(user.Status(), TaskStatus::Succeeded) << user.Error() << error;
    uid_ = user.Result().userId;

    CloudSeams& seams = CloudSeams::Of(engine_);
    seams.updateCoinUI = [this](int coin) { coinsShown_.push_back(coin); };
    seams.menuPanel = [this] { ++menuPanels_; };
    seams.checkDateOnline = [this]() -> Routine {
      return [](FBDatabaseManagerTest* test) -> Routine {
        // What the daily reward sees when it starts: the menu shown, the record there.
        test->dateCheckSawMenu_ = test->menuPanels_;
        test->dateCheckSawCoin_ = test->manager_->UserData.coin;
        ++test->dateChecks_;
        co_return;
      }(this);
    };
    manager_ = FBDatabaseManager::Instance(engine_);
    ASSERT_NE(manager_, nullptr);
    auth_holder_ = engine_.CreateObject("FBAuthManager").AddComponent<Component>();
    engine_.Frame();  // Start: the database's root
  }

  void TearDown() override {
    // Lines the handlers write as the curl worker ends the last calls stay in this test.
    engine_.Frame();
  }

  // Runs frames until done holds or seconds pass; whether it held.
  template <typename Pred>
  bool FramesUntil(Pred done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine_.Frame();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Runs frames for a while (to see that nothing more happens).
  void FramesFor(double seconds) {
    FramesUntil([] { return false; }, seconds);
  }

  // What the sign-in component does once signed in: both routines, in one frame, on itself.
  void OnPlayerConnected() {
    auth_holder_->StartRoutine(manager_->GetCostantData());
    auth_holder_->StartRoutine(manager_->CheckExistUser());
  }

  std::string Token() const { return auth_->SessionToken().Result(); }
  std::string StoredRecord() const { return server_->Get("/USERS/" + uid_, Token()).body; }
  void StoreRecord(const std::string& json) {
    ASSERT_EQ(server_->Put("/USERS/" + uid_, json, Token()), 200);
  }
  // Sets the constants (null: none).
  static void StoreConstants(const std::string& json) {
    ASSERT_EQ(server_->AdminPut("/CONSTANTS", json), 200);
  }
  // Reads the player's record into UserData (the game's start-up after sign-in).
  void ReadRecord() {
    OnPlayerConnected();
    ASSERT_TRUE(FramesUntil([&] { return menuPanels_ == 1 && dateChecks_ == 1; }));
  }

  LogLines log_;
  std::unique_ptr<HttpCloudAuth> auth_;
  std::unique_ptr<HttpCloudDatabase> realDatabase_;
  std::unique_ptr<RecordingDatabase> database_;
  Engine engine_;
  // Last, so first to go: it ends the calls still running before anything they reach goes.
  CurlTaskHttpClient http_;
  FBDatabaseManager* manager_ = nullptr;
  Component* auth_holder_ = nullptr;
  std::string uid_;
  std::vector<int> coinsShown_;
  int menuPanels_ = 0;
  int dateChecks_ = 0;
  int dateCheckSawMenu_ = -1;
  int dateCheckSawCoin_ = -1;
};

TEST_F(FBDatabaseManagerTest, ANewPlayersRecordIsMadeAndTheMenuShowsNoCoins) {
  StoreConstants("null");
  manager_->ConstantData = Constant{5};
  OnPlayerConnected();
  ASSERT_TRUE(FramesUntil([&] { return menuPanels_ == 1 && dateChecks_ == 1; }));
  EXPECT_EQ(StoredRecord(), R"({"coin":0,"rD":""})");
  const auto writes = database_->Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].first, "/USERS/" + uid_);
  EXPECT_EQ(writes[0].second, R"({"coin":0,"rD":""})");
  EXPECT_EQ(manager_->UserData, User());
  EXPECT_EQ(coinsShown_, std::vector<int>{0});
  EXPECT_EQ(log_.Count("<b>Kullanıcı kaydı yapılıyor...</b>"), 1);
  EXPECT_EQ(log_.Count("<b>CreateNewUser completed</b>"), 1);
  // No constants is still a success: an empty record, and the daily reward's check starts,
  // after the player's record is there.
  EXPECT_EQ(log_.Count("GetCostantData is Completed."), 1);
  EXPECT_EQ(log_.Count("<b>Constant JSON Data: </b>"), 1);
  EXPECT_FALSE(manager_->ConstantData);
  EXPECT_EQ(dateCheckSawMenu_, 1);
  EXPECT_EQ(dateCheckSawCoin_, 0);
}

TEST_F(FBDatabaseManagerTest, AReturningPlayerIsReadWithNoWrite) {
  StoreRecord(R"({"coin":2500,"rD":"24.12.2026"})");
  StoreConstants(R"({"rewardAmount":1000})");
  ReadRecord();
  EXPECT_EQ(manager_->UserData, User(2500, "24.12.2026"));
  EXPECT_EQ(coinsShown_, std::vector<int>{2500});
  EXPECT_EQ(dateCheckSawCoin_, 2500);
  EXPECT_EQ(manager_->ConstantData, Constant{1000});
  EXPECT_EQ(log_.Count("Kullanıcı kayıtlı."), 1);
  EXPECT_EQ(log_.Count(R"(<b>Player JSON Data: {"coin":2500,"rD":"24.12.2026"}</b>)"), 1);
  EXPECT_EQ(log_.Count(R"(<b>Constant JSON Data: {"rewardAmount":1000}</b>)"), 1);
  FramesFor(0.1);
  EXPECT_TRUE(database_->Writes().empty());
  EXPECT_EQ(manager_->GetCoin(), 2500);
}

TEST_F(FBDatabaseManagerTest, ACoinChangeIsWrittenThenShownAndRefusedOnesAreSilent) {
  StoreRecord(R"({"coin":200,"rD":""})");
  ReadRecord();
  struct Case {
    const char* what;
    int coin;
  };
  // Below zero, and past the 32-bit range (wraps below zero): refused, silent, nothing written.
  for (const Case& c : {Case{"below zero", -300}, Case{"past the range", 2147483647}}) {
    SCOPED_TRACE(c.what);
    const int linesBefore = log_.CountContaining("");
    manager_->AddCoin(c.coin);
    FramesFor(0.05);
    EXPECT_EQ(log_.CountContaining(""), linesBefore);
    EXPECT_TRUE(database_->Writes().empty());
    EXPECT_EQ(manager_->UserData.coin, 200);
  }
  manager_->AddCoin(300);
  EXPECT_EQ(log_.Count("Add coin: 300, Total Coin: 500"), 1);
  EXPECT_EQ(manager_->UserData.coin, 200);  // only once the write is confirmed
  ASSERT_TRUE(FramesUntil([&] { return manager_->UserData.coin == 500; }));
  EXPECT_EQ(log_.Count("UpdateTotalCoin completed"), 1);
  EXPECT_EQ(coinsShown_, (std::vector<int>{200, 500}));
  EXPECT_EQ(StoredRecord(), R"({"coin":500,"rD":""})");

  auth_holder_->StartRoutine(manager_->UpdateRewardDate("25.12.2026"));
  ASSERT_TRUE(FramesUntil([&] { return manager_->UserData.rD == "25.12.2026"; }));
  EXPECT_EQ(log_.Count("UpdateRewardDate completed"), 1);
  EXPECT_EQ(StoredRecord(), R"({"coin":500,"rD":"25.12.2026"})");
}

TEST_F(FBDatabaseManagerTest, AWrongTotalIsRefusedByTheDatabaseAndKeepsTheOldValue) {
  StoreRecord(R"({"coin":10,"rD":""})");
  ReadRecord();
  // A date longer than the database allows (16 characters): the write fails, nothing changes.
  auth_holder_->StartRoutine(manager_->UpdateRewardDate("a date far too long to store"));
  ASSERT_TRUE(
      FramesUntil([&] { return log_.CountContaining("UpdateRewardDate encountered") == 1; }));
  EXPECT_EQ(log_.Count("UpdateRewardDate encountered an error: writing /USERS/" + uid_ +
                       "/rD refused: Permission denied (HTTP 403)"),
            1);
  FramesFor(0.02);
  EXPECT_EQ(manager_->UserData.rD, "");
}

TEST_F(FBDatabaseManagerTest, OverlappingCoinChangesLoseNoConfirmedGain) {
  StoreRecord(R"({"coin":0,"rD":""})");
  ReadRecord();
  // Three changes in one frame: each builds on the pending total, the writes go one by one.
  manager_->AddCoin(100);
  manager_->AddCoin(50);
  EXPECT_EQ(manager_->PendingCoin(), 150);
  manager_->AddCoin(-120);  // allowed: the pending total is 150
  EXPECT_EQ(log_.Count("Add coin: -120, Total Coin: 30"), 1);
  ASSERT_TRUE(FramesUntil([&] { return log_.Count("UpdateTotalCoin completed") == 3; }));
  FramesFor(0.02);
  EXPECT_EQ(manager_->UserData.coin, 30);
  EXPECT_EQ(manager_->PendingCoin(), 30);
  const auto writes = database_->Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].second, "100");
  EXPECT_EQ(writes[1].second, "150");
  EXPECT_EQ(writes[2].second, "30");
  EXPECT_EQ(coinsShown_, (std::vector<int>{0, 100, 150, 30}));
  EXPECT_EQ(StoredRecord(), R"({"coin":30,"rD":""})");
}

TEST_F(FBDatabaseManagerTest, AFailedCoinWriteLosesOnlyItsOwnChange) {
  StoreRecord(R"({"coin":1000,"rD":""})");
  ReadRecord();
  database_->FailWrite(2);
  manager_->AddCoin(100);
  manager_->AddCoin(50);  // this write fails
  manager_->AddCoin(30);
  ASSERT_TRUE(FramesUntil([&] { return log_.Count("UpdateTotalCoin completed") == 2; }));
  FramesFor(0.02);
  EXPECT_EQ(log_.Count("UpdateTotalCoin encountered an error: the test broke this write"), 1);
  EXPECT_EQ(manager_->UserData.coin, 1130);
  const auto writes = database_->Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[2].second, "1130");
  EXPECT_EQ(StoredRecord(), R"({"coin":1130,"rD":""})");
}

TEST_F(FBDatabaseManagerTest, ABadRecordIsRefusedAndLeavesTheRecordsAsTheyWere) {
  manager_->UserData = User(77, "kept");
  manager_->ConstantData = Constant{9};
  database_->AnswerNextRead("/USERS/" + uid_, R"({"coin":"lots","rD":""})");
  database_->AnswerNextRead("/CONSTANTS", "[1,2]");
  OnPlayerConnected();
  ASSERT_TRUE(FramesUntil([&] { return log_.CountContaining("is refused") == 2; }));
  FramesFor(0.05);
  EXPECT_EQ(log_.Count("CheckExistUser: the player's record at /USERS/" + uid_ +
                       " is refused: \"coin\" is not a 32-bit integer (\"lots\")"),
            1);
  EXPECT_EQ(log_.Count("GetCostantData: the constants' record at /CONSTANTS is refused: the "
                       "record is not a JSON object ([1,2])"),
            1);
  EXPECT_EQ(manager_->UserData, User(77, "kept"));
  EXPECT_EQ(manager_->ConstantData, Constant{9});
  EXPECT_EQ(menuPanels_, 0);
  EXPECT_TRUE(coinsShown_.empty());
  EXPECT_EQ(dateChecks_, 0);
  EXPECT_TRUE(database_->Writes().empty());
}

TEST_F(FBDatabaseManagerTest, NoNetworkAfterSignInLeavesTheConnectingMessage) {
  // The database is out of reach from here on (the session is still held).
  HttpCloudDatabase unreachable("http://127.0.0.1:1", *auth_, http_);
  Services services = engine_.GetServices();
  services.database = &unreachable;
  engine_.SetServices(services);
  manager_->zephyrDB = unreachable.RootReference();
  OnPlayerConnected();
  ASSERT_TRUE(FramesUntil([&] {
    return log_.Count("CheckExistUser is Faulted.") == 1 &&
           log_.Count("GetCostantData is Faulted.") == 1;
  }));
  FramesFor(0.05);
  EXPECT_EQ(menuPanels_, 0);
  EXPECT_TRUE(coinsShown_.empty());
  EXPECT_EQ(dateChecks_, 0);
  EXPECT_EQ(manager_->UserData, User());
}

TEST_F(FBDatabaseManagerTest, WithNobodySignedInTheRecordReadFailsAtOnce) {
  ASSERT_TRUE(Ends(auth_->SignOut()));
  OnPlayerConnected();
  ASSERT_TRUE(FramesUntil([&] { return log_.Count("CheckExistUser is Faulted.") == 1; }));
  FramesFor(0.05);
  EXPECT_EQ(menuPanels_, 0);
  EXPECT_EQ(dateChecks_, 0);
  EXPECT_TRUE(database_->Writes().empty());  // the empty user id made no request
}

TEST_F(FBDatabaseManagerTest, AddNewColumnWritesTheRewardAmountAndWaitsForNothing) {
  manager_->AddNewColumn();
  EXPECT_EQ(log_.Count("AddNewColumn"), 1);
  const auto writes = database_->Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].first, "/CONSTANTS/rewardAmount");
  EXPECT_EQ(writes[0].second, "1000");
}

}  // namespace
}  // namespace lapdash::testing
