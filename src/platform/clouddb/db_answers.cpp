#include "platform/clouddb/db_answers.h"

#include <nlohmann/json.hpp>

namespace lapdash {

namespace {

constexpr int kMaxDepth = 64;

// How deep the brackets of text go (strings skipped), stopping early past kMaxDepth.
bool NestingWithin(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

bool ReadSnapshotAnswer(std::string_view body, DataSnapshot& snapshot, std::string& error) {
  if (!NestingWithin(body)) {
    error = "the answer is nested deeper than 64";
    return false;
  }
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) {
    error = "the answer is not JSON";
    return false;
  }
  DataSnapshot read;
  read.exists = !json.is_null();
  read.json = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  snapshot = std::move(read);
  return true;
}

std::string ReadDatabaseError(std::string_view body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) return {};
  const auto found = json.find("error");
  if (found == json.end() || !found->is_string()) return {};
  const std::string& message = found->get_ref<const std::string&>();
  if (message.empty() || message.size() > 200) return {};
  for (char c : message) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) return {};
  }
  return message;
}

}  // namespace lapdash
