#include "cloud/fb_database_manager.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "cloud/cloud_seams.h"
#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/core/ref.h"
#include "platform/log/log.h"

namespace lapdash {

namespace {

// One run of a routine: its outcome, and what its handlers decoded for the routine to apply.
// The handlers write the payload first and the outcome last (release); the routine reads the
// payload only after it has seen the outcome (acquire).
template <typename Payload>
struct Run {
  std::atomic<TaskSituation> outcome{TaskSituation::None};
  Payload payload{};

  void End(TaskSituation situation) { outcome.store(situation, std::memory_order_release); }
  TaskSituation Seen() const { return outcome.load(std::memory_order_acquire); }
};

// 32-bit signed addition that wraps.
int WrappingAdd(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

// The place of one coin write in the queue: taken when the routine is made, given back when
// the routine's frame goes (it ended, was stopped, or was never started), so that a write that
// never runs holds up no other.
class CoinTicket {
 public:
  CoinTicket(FBDatabaseManager* owner, std::uint64_t ticket) : owner_(owner), ticket_(ticket) {}
  CoinTicket(CoinTicket&& other) noexcept : owner_(other.owner_), ticket_(other.ticket_) {
    other.ticket_ = 0;
  }
  CoinTicket& operator=(CoinTicket&&) = delete;
  ~CoinTicket() { Release(); }

  std::uint64_t Number() const { return ticket_; }
  void Release();

 private:
  Ref<FBDatabaseManager> owner_;
  std::uint64_t ticket_ = 0;
};

void FBDatabaseManager::Start() {
  zephyrDB = GetEngine().GetServices().database->RootReference();
}

const CloudSeams& FBDatabaseManager::Seams() const {
  return CloudSeams::Of(GetEngine());
}

DatabaseReference FBDatabaseManager::UserNode() const {
  // No user id (nobody signed in) is an empty name: the reference is broken and every
  // operation on it fails at once, sending nothing.
  return zephyrDB.Child("USERS").Child(Seams().UserId().value_or(std::string()));
}

int FBDatabaseManager::PendingCoin() const {
  int total = UserData.coin;
  for (const CoinWrite& write : coinWrites_)
    total = write.isTotal ? write.value : WrappingAdd(total, write.value);
  return total;
}

// ---- Coin writes ----

void FBDatabaseManager::AddCoin(int coin) {
  (void)AddCoinStored(coin);
}

Task<NoResult> FBDatabaseManager::AddCoinStored(int coin) {
  const int total = WrappingAdd(PendingCoin(), coin);
  if (total < 0) return Task<NoResult>::FromError("the coin total would be negative");
  auto settled = std::make_shared<TaskSource<NoResult>>();
  const CoinWrite write{nextTicket_++, false, coin};
  coinWrites_.push_back(write);
  StartRoutine(CoinWriteRoutine(write, settled));
  if (coin > 0) SoundSystem::Of(GetEngine()).Play(cue::kCoins);
  LogFormat("Add coin: {0}, Total Coin: {1}", coin, total);
  return settled->GetTask();
}

Routine FBDatabaseManager::UpdateTotalCoin(int totalCoin) {
  const CoinWrite write{nextTicket_++, true, totalCoin};
  coinWrites_.push_back(write);
  return CoinWriteRoutine(write);
}

void CoinTicket::Release() {
  if (ticket_ == 0) return;
  if (FBDatabaseManager* owner = owner_.Get()) {
    std::erase_if(owner->coinWrites_,
                  [this](const FBDatabaseManager::CoinWrite& w) { return w.ticket == ticket_; });
  }
  ticket_ = 0;
}

namespace {

// Ends a coin change's task when its routine's frame goes: canceled unless it ended before.
struct SettledGuard {
  std::shared_ptr<TaskSource<NoResult>> source;
  SettledGuard(const SettledGuard&) = delete;
  SettledGuard& operator=(const SettledGuard&) = delete;
  SettledGuard(SettledGuard&& other) noexcept : source(std::move(other.source)) {}
  explicit SettledGuard(std::shared_ptr<TaskSource<NoResult>> s) : source(std::move(s)) {}
  ~SettledGuard() {
    if (source) source->SetCanceled("the coin write was stopped");
  }
  void Succeed() const {
    if (source) source->SetResult(NoResult{});
  }
  void Fail(const std::string& why) const {
    if (source) source->SetError(why);
  }
};

}  // namespace

Routine FBDatabaseManager::CoinWriteRoutine(CoinWrite write,
                                            std::shared_ptr<TaskSource<NoResult>> settled) {
  return [](FBDatabaseManager* self, CoinWrite write, CoinTicket ticket,
            SettledGuard settled) -> Routine {
    Ref<FBDatabaseManager> alive(self);
    // One write at a time, in the order they were asked for.
    while (alive && !alive->coinWrites_.empty() &&
           alive->coinWrites_.front().ticket != ticket.Number()) {
      co_await WaitFrame{};
    }
    if (!alive) co_return;
    // Built on the confirmed total: a change whose write came before and failed is not in it.
    const int totalCoin =
        write.isTotal ? write.value : WrappingAdd(self->UserData.coin, write.value);
    if (totalCoin < 0) {
      settled.Fail("the coin total would be negative");
      co_return;
    }
    auto run = std::make_shared<Run<int>>();
    self->UserNode().Child("coin").SetValueAsync(totalCoin).ContinueWith(
        [run](const Task<NoResult>& done) {
          if (done.IsCanceled()) {
            LogError("UpdateTotalCoin was canceled.");
            run->End(TaskSituation::Canceled);
          } else if (done.IsFaulted()) {
            LogError("UpdateTotalCoin encountered an error: " + done.Error());
            run->End(TaskSituation::Failed);
          } else {
            Log("UpdateTotalCoin completed");
            run->End(TaskSituation::Success);
          }
        });
    while (run->Seen() == TaskSituation::None)
      co_await WaitFrame{};
    if (!alive) co_return;
    ticket.Release();
    if (run->Seen() == TaskSituation::Success) {
      self->UserData.coin = totalCoin;
      self->Seams().UpdateCoinUI(totalCoin);
      settled.Succeed();
    } else {
      settled.Fail(run->Seen() == TaskSituation::Canceled ? "the coin write was canceled"
                                                          : "the coin write failed");
    }
  }(this, write, CoinTicket(this, write.ticket), SettledGuard(std::move(settled)));
}

// ---- The reward date ----

Routine FBDatabaseManager::UpdateRewardDate(std::string date) {
  Ref<FBDatabaseManager> alive(this);
  auto run = std::make_shared<Run<int>>();
  UserNode().Child("rD").SetValueAsync(date).ContinueWith([run](const Task<NoResult>& done) {
    if (done.IsCanceled()) {
      LogError("UpdateRewardDate was canceled.");
      run->End(TaskSituation::Canceled);
    } else if (done.IsFaulted()) {
      LogError("UpdateRewardDate encountered an error: " + done.Error());
      run->End(TaskSituation::Failed);
    } else {
      Log("UpdateRewardDate completed");
      run->End(TaskSituation::Success);
    }
  });
  while (run->Seen() == TaskSituation::None)
    co_await WaitFrame{};
  if (alive && run->Seen() == TaskSituation::Success) UserData.rD = date;
}

// ---- The player's record ----

Routine FBDatabaseManager::CheckExistUser() {
  Ref<FBDatabaseManager> alive(this);
  record_ = RecordState::Reading;
  // What the handlers found: the record to put into UserData, when there is one.
  auto run = std::make_shared<Run<std::optional<User>>>();
  const DatabaseReference node = UserNode();
  node.GetValueAsync().ContinueWith([run, node](const Task<DataSnapshot>& read) {
    if (read.IsFaulted()) {
      LogError("CheckExistUser is Faulted.");
      run->End(TaskSituation::Failed);
      return;
    }
    if (read.IsCanceled()) {
      run->End(TaskSituation::Canceled);
      return;
    }
    const DataSnapshot& snapshot = read.Result();
    if (!snapshot.exists) {
      Log("<b>Kullanıcı kaydı yapılıyor...</b>");
      run->payload = User();
      node.SetRawJsonValueAsync(UserToJson(User())).ContinueWith([run](const Task<NoResult>& made) {
        if (made.IsCanceled()) {
          LogError("CreateNewUser was canceled.");
          run->End(TaskSituation::Canceled);
        } else if (made.IsFaulted()) {
          LogError("CreateNewUser encountered an error: " + made.Error());
          run->End(TaskSituation::Failed);
        } else {
          Log("<b>CreateNewUser completed</b>");
          run->End(TaskSituation::Success);
        }
      });
      return;
    }
    Log("Kullanıcı kayıtlı.");
    User user;
    std::string error;
    if (!UserFromJson(snapshot.json, user, error)) {
      LogError("CheckExistUser: the player's record at " + node.Path() + " is refused: " + error);
      run->End(TaskSituation::Failed);
      return;
    }
    run->payload = user;
    Log("<b>Player JSON Data: " + snapshot.json + "</b>");
    run->End(TaskSituation::Other);
  });
  while (run->Seen() == TaskSituation::None)
    co_await WaitFrame{};
  if (!alive) co_return;
  const TaskSituation outcome = run->Seen();
  if (run->payload) UserData = *run->payload;  // also after a failed creation: the new record
  if (outcome == TaskSituation::Success || outcome == TaskSituation::Other) {
    record_ = RecordState::Ready;
    Seams().UpdateCoinUI(UserData.coin);
    Seams().MenuPanel();
  } else {
    record_ = RecordState::Failed;
  }
}

// ---- The constants ----

Routine FBDatabaseManager::GetCostantData() {
  Ref<FBDatabaseManager> alive(this);
  auto run = std::make_shared<Run<std::optional<Constant>>>();
  zephyrDB.Child("CONSTANTS").GetValueAsync().ContinueWith([run](const Task<DataSnapshot>& read) {
    if (read.IsFaulted()) {
      LogError("GetCostantData is Faulted.");
      run->End(TaskSituation::Failed);
      return;
    }
    if (read.IsCanceled()) {
      run->End(TaskSituation::Canceled);
      return;
    }
    Log("GetCostantData is Completed.");
    const DataSnapshot& snapshot = read.Result();
    // A node that is not there has no JSON text at all.
    const std::string json = snapshot.exists ? snapshot.json : std::string();
    std::string error;
    if (!ConstantFromJson(json, run->payload, error)) {
      LogError("GetCostantData: the constants' record at /CONSTANTS is refused: " + error);
      run->End(TaskSituation::Failed);
      return;
    }
    Log("<b>Constant JSON Data: " + json + "</b>");
    run->End(TaskSituation::Success);
  });
  while (run->Seen() == TaskSituation::None)
    co_await WaitFrame{};
  if (!alive || run->Seen() != TaskSituation::Success) co_return;
  ConstantData = run->payload;
  // The daily reward reads the player's record: it waits until CheckExistUser has it.
  while (alive && (record_ == RecordState::NotRead || record_ == RecordState::Reading))
    co_await WaitFrame{};
  if (!alive || record_ != RecordState::Ready) co_return;
  if (auto check = Seams().CheckDateOnline()) StartRoutine(std::move(*check));
}

void FBDatabaseManager::AddNewColumn() {
  Log("AddNewColumn");
  (void)zephyrDB.Child("CONSTANTS").Child("rewardAmount").SetValueAsync(1000);
}

}  // namespace lapdash
