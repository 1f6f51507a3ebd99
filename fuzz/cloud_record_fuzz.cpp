// Fuzzes the game's readers of the database's answers and of the cloud records in them: a
// read's answer (ReadSnapshotAnswer), then the player's record and the constants' record read
// from the snapshot's text (and from the raw bytes). A refusal must be one short line and leave
// the record given untouched; a record read must write back to text that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cloud/cloud_records.h"
#include "fuzz/fuzz_support.h"
#include "platform/clouddb/db_answers.h"

namespace {

void CheckRecords(std::string_view text) {
  using namespace lapdash;
  const User sentinel(-7, "sentinel");
  User user = sentinel;
  std::string error;
  if (UserFromJson(text, user, error)) {
    User again;
    if (!UserFromJson(UserToJson(user), again, error) || !(again == user)) std::abort();
  } else {
    fuzz::CheckErrorLine(error);
    if (!(user == sentinel)) std::abort();
  }
  std::optional<Constant> constant = Constant{-7};
  if (ConstantFromJson(text, constant, error)) {
    if (constant) {
      std::optional<Constant> again;
      if (!ConstantFromJson(ConstantToJson(*constant), again, error) || again != constant) {
        std::abort();
      }
    }
  } else {
    fuzz::CheckErrorLine(error);
    if (!(constant == Constant{-7})) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  DataSnapshot snapshot;
  snapshot.json = "untouched";
  std::string error;
  if (ReadSnapshotAnswer(body, snapshot, error)) {
    if (snapshot.exists == (snapshot.json == "null")) std::abort();
    CheckRecords(snapshot.json);
  } else {
    fuzz::CheckErrorLine(error);
    if (snapshot.json != "untouched") std::abort();
  }
  CheckRecords(body);
  const std::string message = ReadDatabaseError(body);
  if (message.size() > 200) std::abort();
  return 0;
}
