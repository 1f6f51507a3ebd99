/*
 * Checks child names while a reference is built and turns values into JSON text before the
 * database gets them. A bad name is stored in the returned reference, so a chain of Child calls
 * needs no test in between; the error comes out as a failed task at the read or write. The typed
 * setters all end in SetRawJsonValueAsync, which makes the last checks before Write.
 */
#include "platform/services/cloud_database.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace lapdash {

namespace {

constexpr std::size_t kMaxKeyBytes = 768;

// Makes a name fit for a one-line error: control bytes become '?', and a name of 41 bytes shows
// its first 40 and "...".
std::string Shown(std::string_view name) {
  std::string shown;
  for (char c : name.substr(0, 40)) {
    const auto u = static_cast<unsigned char>(c);
    shown += u < 0x20 || u == 0x7f ? '?' : c;
  }
  return name.size() > 40 ? shown + "..." : shown;
}

}  // namespace

bool IsDatabaseKey(std::string_view name, std::string& why) {
  if (name.empty()) {
    why = "a child name is empty";
    return false;
  }
  if (name.size() > kMaxKeyBytes) {
    why = "a child name is longer than 768 bytes";
    return false;
  }
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast; with it, UTF-8 names are accepted.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      why = "child name \"" + Shown(name) + "\" holds a control character";
      return false;
    }
    if (std::string_view("/.#$[]%").find(c) != std::string_view::npos) {
      why = "child name \"" + Shown(name) + "\" holds '" + std::string(1, c) +
            "' (names cannot hold / . # $ [ ] %)";
      return false;
    }
  }
  return true;
}

DatabaseReference DatabaseReference::Child(std::string_view name) const {
  // The first error sticks: Child("a.b").Child("c") still reports "a.b".
  if (!error_.empty()) return *this;
  std::vector<std::string> keys = keys_;
  std::string why;
  // The refused name is left out of the keys, so Path() of the broken reference gives the parent's
  // path.
  if (!IsDatabaseKey(name, why)) return DatabaseReference(database_, std::move(keys), why);
  keys.emplace_back(name);
  return DatabaseReference(database_, std::move(keys), {});
}

std::string DatabaseReference::Path() const {
  if (keys_.empty()) return "/";
  std::string path;
  for (const std::string& key : keys_)
    path += "/" + key;
  return path;
}

Task<DataSnapshot> DatabaseReference::GetValueAsync() const {
  // A default-made reference has no database but an empty error, so the error test alone would let
  // it reach the null pointer.
  if (!database_) return Task<DataSnapshot>::FromError("the reference has no database");
  if (!error_.empty()) return Task<DataSnapshot>::FromError(error_);
  return database_->Read(keys_);
}

Task<NoResult> DatabaseReference::SetRawJsonValueAsync(const std::string& json) const {
  if (!database_) return Task<NoResult>::FromError("the reference has no database");
  if (!error_.empty()) return Task<NoResult>::FromError(error_);
  // accept() reports bad text without throwing and wants exactly one value, so "1 2" and an empty
  // text are refused.
  if (!nlohmann::json::accept(json)) {
    return Task<NoResult>::FromError("the value to write at " + Path() + " is not JSON");
  }
  return database_->Write(keys_, json);
}

Task<NoResult> DatabaseReference::SetValueAsync(std::int64_t number) const {
  return SetRawJsonValueAsync(std::to_string(number));
}

Task<NoResult> DatabaseReference::SetValueAsync(double number) const {
  // JSON has no NaN or infinity, and dump() would write them as null without an error.
  if (!std::isfinite(number)) {
    return Task<NoResult>::FromError("the number to write at " + Path() + " is not finite");
  }
  return SetRawJsonValueAsync(nlohmann::json(number).dump());
}

Task<NoResult> DatabaseReference::SetValueAsync(const std::string& text) const {
  // Text that is not UTF-8 cannot be a JSON string: refused here, nothing sent.
  std::string json;
  // It is dump() that throws on bad UTF-8; building the JSON value does not look at the bytes.
  try {
    json = nlohmann::json(text).dump();
  } catch (const nlohmann::json::exception&) {
    return Task<NoResult>::FromError("the text to write at " + Path() + " is not UTF-8");
  }
  return SetRawJsonValueAsync(json);
}

Task<DataSnapshot> NullCloudDatabase::Read(const std::vector<std::string>&) {
  return Task<DataSnapshot>::FromError(kNoCloudDatabase);
}

Task<NoResult> NullCloudDatabase::Write(const std::vector<std::string>&, const std::string&) {
  return Task<NoResult>::FromError(kNoCloudDatabase);
}

}  // namespace lapdash
