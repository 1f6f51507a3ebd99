/*
 * Takes JSON from request text to the stored form and back to the answered form. ParseBody admits
 * a body, Normalize reduces it to what the tree keeps, and Present rebuilds arrays on the way out.
 * The last two, like CheckKeys, recurse once per level, so they rely on the depth bound ParseBody
 * enforces first. The forms do not always round-trip: [1,null,3] is stored as {"0":1,"2":3} and
 * comes back as that object, because key 2 is not below its count of 2.
 */
#include "server/db/json_value.h"

#include <nlohmann/json.hpp>

#include "server/core/secret.h"
#include "server/db/path.h"

namespace lapdash::server::db {

using nlohmann::json;

namespace {

// The deepest nesting of arrays and objects in text, read without parsing (strings skipped), so
// that a hostile body of a million brackets is refused before it is built.
std::size_t NestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Bracket kinds are not matched against each other; json::parse refuses a mismatch later.
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

bool CheckKeys(const json& value, std::string& error) {
  if (!value.is_object() && !value.is_array()) return true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::string why;
    if (value.is_object() && !CheckKey(it.key(), why)) {
      error = "bad key in the body: " + why;
      return false;
    }
    if (!CheckKeys(*it, error)) return false;
  }
  return true;
}

// Whether key is the canonical decimal form of a number below limit.
bool IsIndex(const std::string& key, std::size_t limit, std::size_t& index) {
  // At most nine digits keeps the sum below from overflowing, and refusing a leading zero keeps
  // "01" distinct from "1".
  if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0')) return false;
  std::size_t value = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value >= limit) return false;
  index = value;
  return true;
}

}  // namespace

bool ParseBody(std::string_view body, std::size_t pathDepth, json& out, std::string& error) {
  const std::size_t nesting = NestingDepth(body);
  if (nesting > kMaxDepth) {
    error = "the body is nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  // A path of 30 keys leaves room for {"a":{"b":1}}, whose nesting is 2, but not for one level
  // more.
  if (pathDepth + nesting > kMaxDepth) {
    error = "the value would reach deeper than " + std::to_string(kMaxDepth) + " keys";
    return false;
  }
  try {
    out = json::parse(body.begin(), body.end());
  } catch (const json::exception&) {
    error = "the body is not one JSON value";
    return false;
  }
  return CheckKeys(out, error);
}

json Normalize(const json& value) {
  if (value.is_array()) {
    json object = json::object();
    for (std::size_t i = 0; i < value.size(); ++i) {
      json child = Normalize(value[i]);
      // Children are reduced first, so {"a":{"b":null}} collapses to null as a whole. Dropped
      // elements leave gaps; later ones keep their index.
      if (!child.is_null()) object[std::to_string(i)] = std::move(child);
    }
    return object.empty() ? json() : object;
  }
  if (value.is_object()) {
    json object = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      json child = Normalize(*it);
      if (!child.is_null()) object[it.key()] = std::move(child);
    }
    return object.empty() ? json() : object;
  }
  return value;
}

json Present(const json& stored) {
  if (!stored.is_object()) return stored;
  const std::size_t count = stored.size();
  // Keys are distinct, so if all count of them are indexes below count, they are exactly
  // 0..count-1. An empty object is not dense and stays an object.
  bool dense = count > 0;
  for (auto it = stored.begin(); dense && it != stored.end(); ++it) {
    std::size_t index = 0;
    dense = IsIndex(it.key(), count, index);
  }
  if (dense) {
    json array = json::array();
    // Sized up front because keys come in text order, "10" before "2", so slots are not filled in
    // sequence.
    array.get_ref<json::array_t&>().resize(count);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
      std::size_t index = 0;
      IsIndex(it.key(), count, index);
      array[index] = Present(*it);
    }
    return array;
  }
  json object = json::object();
  for (auto it = stored.begin(); it != stored.end(); ++it)
    object[it.key()] = Present(*it);
  return object;
}

std::string EtagOfText(std::string_view compactText) {
  // The quotes belong to the tag, and If-Match is compared with them included.
  return "\"" + Sha256Hex(compactText).substr(0, 32) + "\"";
}

}  // namespace lapdash::server::db
