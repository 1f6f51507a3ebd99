// FBDatabaseManager: the player's cloud record and the game constants' record in the realtime
// database, and the only writer of the player's coin total and last daily-reward date. A
// Singleton<T> component, reached as FBDatabaseManager::Instance(engine).
//
// Layout: "USERS" / user id holds the player's User ({"coin":N,"rD":"..."}), "CONSTANTS" the
// Constant ({"rewardAmount":N}). The user id is the signed-in cloud user's (CloudSeams::UserId).
//
// Each routine sets its run's outcome to None, starts one cloud operation, waits once per frame
// for the outcome, then acts on the main thread. The completion handlers run on the cloud
// client's worker thread: they log, decode, start the next cloud call and write the outcome
// last; the records they decoded are put into UserData and ConstantData by the routine, on the
// main thread, once it has seen the outcome (a handler touches no component).
//
// Two orderings the game relies on:
// - coin changes: AddCoin builds on the pending total (the confirmed total plus the changes
//   still to be written) and the coin writes go out one after another; each writes the
//   confirmed total plus its own change, so a write that fails loses only its own change and
//   an overlapping change loses no confirmed gain.
// - the daily reward's check (CloudSeams::CheckDateOnline), started by GetCostantData once the
//   constants were read, waits until CheckExistUser has read or created the player's record
//   (and is not started when that failed).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "cloud/cloud_records.h"
#include "cloud/singleton.h"
#include "cloud/task_situation.h"
#include "platform/core/routine.h"
#include "platform/services/cloud_database.h"
#include "platform/tasks/task.h"

namespace lapdash {

class CloudSeams;
class CoinTicket;

class FBDatabaseManager : public Singleton<FBDatabaseManager> {
 public:
  static constexpr const char* kKindName = "FBDatabaseManager";

  // The database's root; set before the first frame.
  DatabaseReference zephyrDB;
  // The player's record as last read, created, or confirmed by a write (editor-set at first).
  User UserData;
  // The constants' record as last read; empty when "CONSTANTS" is not there (editor-set at
  // first).
  std::optional<Constant> ConstantData = Constant{};

  // Adds coin (may be negative) to the pending total and writes the result, unless it is below
  // zero (32-bit arithmetic that wraps: a total past the range is negative, and refused too);
  // a refused change logs nothing and writes nothing.
  void AddCoin(int coin);
  // AddCoin, with a task that ends once the change is settled: Succeeded when the new total
  // is stored (after the menu was shown it), Faulted when the change was refused (a negative
  // total) or its write failed, Canceled when the write's routine was stopped first. For
  // callers that must not act on a gain before it is stored (the daily reward).
  Task<NoResult> AddCoinStored(int coin);
  // Writes the coin total at "USERS"/id/"coin" (after the coin writes before it), then shows
  // it on the menu.
  Routine UpdateTotalCoin(int totalCoin);
  // Writes the daily reward's date at "USERS"/id/"rD".
  Routine UpdateRewardDate(std::string date);
  // Reads the player's record, or creates it ({"coin":0,"rD":""}) when there is none, then
  // shows the coin total and the menu.
  Routine CheckExistUser();
  // Reads the constants, then (once the player's record is there) starts the daily reward's
  // date check on this component.
  Routine GetCostantData();
  // UserData's coin.
  int GetCoin() const { return UserData.coin; }
  // Writes 1000 at "CONSTANTS"/"rewardAmount"; nothing waits for the write.
  void AddNewColumn();

  // The total AddCoin builds on: the confirmed coin plus the changes not yet written.
  int PendingCoin() const;

  void Start() override;

 private:
  friend void RegisterCloudKinds();
  friend class CoinTicket;

  // One queued coin write: a change to add, or (UpdateTotalCoin) a total to write.
  struct CoinWrite {
    std::uint64_t ticket = 0;
    bool isTotal = false;
    int value = 0;
  };
  // Where CheckExistUser stands, for the daily reward's check.
  enum class RecordState : std::uint8_t { NotRead, Reading, Ready, Failed };

  Routine CoinWriteRoutine(CoinWrite write,
                           std::shared_ptr<TaskSource<NoResult>> settled = nullptr);
  DatabaseReference UserNode() const;
  const CloudSeams& Seams() const;

  // Operations bound by name (buttons, delayed calls): each starts its routine here.
  void OpUpdateTotalCoin(int totalCoin) { StartRoutine(UpdateTotalCoin(totalCoin)); }
  void OpUpdateRewardDate(const std::string& date) { StartRoutine(UpdateRewardDate(date)); }
  void OpCheckExistUser() { StartRoutine(CheckExistUser()); }
  void OpGetCostantData() { StartRoutine(GetCostantData()); }

  std::deque<CoinWrite> coinWrites_;  // queued and running, in order; the front one writes
  std::uint64_t nextTicket_ = 1;
  RecordState record_ = RecordState::NotRead;
};

}  // namespace lapdash
