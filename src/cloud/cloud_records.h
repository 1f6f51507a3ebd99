// The cloud records: the player's (User) and the game constants' (Constant), coded as JSON
// objects with their field names as keys. Reading one from a node's JSON text checks it:
// text that is not JSON, or holds a key with the wrong type, is refused with one line and
// leaves the record given as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lapdash {

// The player's record at "USERS" / user id.
struct User {
  int coin = 0;    // "coin": the coin total; 0 for a new player
  std::string rD;  // "rD": the date of the last daily reward; empty: none taken yet

  User() = default;
  User(int coinTotal, std::string rewardDate) : coin(coinTotal), rD(std::move(rewardDate)) {}
  bool operator==(const User&) const = default;
};

// The constants' record at "CONSTANTS".
struct Constant {
  int rewardAmount = 0;  // "rewardAmount": a reward amount kept in the cloud
  bool operator==(const Constant&) const = default;
};

// The record as JSON text: "coin" first, then "rD", no white space ({"coin":0,"rD":""}).
std::string UserToJson(const User& user);
std::string ConstantToJson(const Constant& constant);

// Reads a record by its keys from JSON text: an object whose "coin" (when there) is an integer
// in the 32-bit range and whose "rD" (when there) is a string; a key not there keeps its new
// record's default, other keys are ignored. false with error (one line) otherwise, user kept.
bool UserFromJson(std::string_view json, User& user, std::string& error);

// The same for the constants: null (or empty text: no node) is no record at all.
bool ConstantFromJson(std::string_view json, std::optional<Constant>& constant, std::string& error);

}  // namespace lapdash
