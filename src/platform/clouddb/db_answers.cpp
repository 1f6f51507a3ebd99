/*
 * Turns the database's response bodies into a snapshot or a one-line message, reporting malformed
 * input through the return value instead of an exception.
 */
#include "platform/clouddb/db_answers.h"

#include <nlohmann/json.hpp>

#include "platform/json/json_file.h"

namespace lapdash {

bool ReadSnapshotAnswer(std::string_view body, DataSnapshot& snapshot, std::string& error) {
  // The engine's JSON reader: every failure is an answer, and nesting past kMaxJsonDepth is
  // refused before anything walks the value.
  nlohmann::json json;
  JsonParseFailure failure;
  if (!ParseJson(body, json, failure)) {
    error = "the answer is not JSON (" + failure.message + ")";
    return false;
  }
  // Filled aside and moved over at the end, so a failed read leaves the caller's snapshot
  // untouched.
  DataSnapshot read;
  read.exists = !json.is_null();
  // The replace handler puts U+FFFD for invalid UTF-8, where the default one would throw.
  read.json = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  snapshot = std::move(read);
  return true;
}

std::string ReadDatabaseError(std::string_view body) {
  // With exceptions off, a parse failure gives a discarded value, which is_object() rejects.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) return {};
  const auto found = json.find("error");
  if (found == json.end() || !found->is_string()) return {};
  const std::string& message = found->get_ref<const std::string&>();
  if (message.empty() || message.size() > 200) return {};
  for (char c : message) {
    const auto u = static_cast<unsigned char>(c);
    // Refuses line breaks and non-ASCII bytes, keeping error lines to one plain line.
    if (u < 0x20 || u >= 0x7f) return {};
  }
  return message;
}

}  // namespace lapdash
