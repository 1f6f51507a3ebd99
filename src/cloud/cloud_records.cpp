/*
 * Writes the cloud records as JSON text and reads them back with checks. Both readers parse the
 * text, test the kind of the top value, fill a fresh record key by key and assign it to the
 * caller's only when every key has passed. A failure at any step sets error and leaves the
 * caller's record alone.
 */
#include "cloud/cloud_records.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace lapdash {

namespace {

// Keeps error messages to one short line: control characters such as line breaks become spaces,
// and text over 60 bytes is cut there and ends in "...".
std::string Excerpt(std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, 60)) {
    const auto u = static_cast<unsigned char>(c);
    shown += u < 0x20 || u == 0x7f ? ' ' : c;
  }
  return text.size() > 60 ? shown + "..." : shown;
}

// Checks only that the text is JSON. An array or null passes too, so each caller tests the kind of
// value itself.
bool ParseObject(std::string_view json, nlohmann::json& value, std::string& error) {
  value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_discarded()) {
    error = "the record is not JSON (" + Excerpt(json) + ")";
    return false;
  }
  return true;
}

// An optional 32-bit integer key.
bool ReadInt(const nlohmann::json& object, const char* key, int& out, std::string& error) {
  const auto found = object.find(key);
  if (found == object.end()) return true;
  // Unsigned values are compared as unsigned first: 18446744073709551615 read as a signed 64-bit
  // number would be -1 and slip through. 2147483648 is refused, and so is 1.0, which is not stored
  // as an integer.
  const bool inRange = found->is_number_integer() &&
                       (found->is_number_unsigned() ? found->get<std::uint64_t>() <= INT32_MAX
                                                    : found->get<std::int64_t>() >= INT32_MIN &&
                                                          found->get<std::int64_t>() <= INT32_MAX);
  if (!inRange) {
    error = std::string("\"") + key + "\" is not a 32-bit integer (" + Excerpt(found->dump()) + ")";
    return false;
  }
  out = static_cast<int>(found->get<std::int64_t>());
  return true;
}

// A missing key counts as success and leaves out untouched, which is how the record's default
// survives.
bool ReadText(const nlohmann::json& object, const char* key, std::string& out, std::string& error) {
  const auto found = object.find(key);
  if (found == object.end()) return true;
  if (!found->is_string()) {
    error = std::string("\"") + key + "\" is not a string (" + Excerpt(found->dump()) + ")";
    return false;
  }
  out = found->get<std::string>();
  return true;
}

}  // namespace

std::string UserToJson(const User& user) {
  // Written by hand: the key order is part of the record's form.
  return "{\"coin\":" + std::to_string(user.coin) + ",\"rD\":" +
         nlohmann::json(user.rD).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "}";
}

std::string ConstantToJson(const Constant& constant) {
  return "{\"rewardAmount\":" + std::to_string(constant.rewardAmount) + "}";
}

bool UserFromJson(std::string_view json, User& user, std::string& error) {
  nlohmann::json value;
  if (!ParseObject(json, value, error)) return false;
  if (!value.is_object()) {
    error = "the record is not a JSON object (" + Excerpt(json) + ")";
    return false;
  }
  // Filled apart from user, so a good "coin" followed by a bad "rD" does not leave a half-changed
  // record.
  User read;
  if (!ReadInt(value, "coin", read.coin, error) || !ReadText(value, "rD", read.rD, error)) {
    return false;
  }
  user = std::move(read);
  return true;
}

bool ConstantFromJson(std::string_view json, std::optional<Constant>& constant,
                      std::string& error) {
  // Empty text is not valid JSON, so it has to be handled before parsing or it would be reported
  // as an error.
  if (json.empty()) {
    constant.reset();
    return true;
  }
  nlohmann::json value;
  if (!ParseObject(json, value, error)) return false;
  if (value.is_null()) {
    constant.reset();
    return true;
  }
  if (!value.is_object()) {
    error = "the record is not a JSON object (" + Excerpt(json) + ")";
    return false;
  }
  Constant read;
  if (!ReadInt(value, "rewardAmount", read.rewardAmount, error)) return false;
  constant = read;
  return true;
}

}  // namespace lapdash
