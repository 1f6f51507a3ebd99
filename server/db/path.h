// The database's addresses: a request target ("/USERS/u1/coin.json?auth=...&print=pretty")
// read from the raw bytes the client sent, so that encoded dots and slashes are seen and
// refused rather than decoded into a different path, and the keys every path and body is made of.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lapdash::server::db {

// Limits of the tree: a path's length in bytes (as sent, without ".json") and its depth in keys;
// the same depth bounds every stored value (path depth plus the value's own nesting).
inline constexpr std::size_t kMaxPathBytes = 768;
inline constexpr std::size_t kMaxDepth = 32;
inline constexpr std::size_t kMaxKeyBytes = 768;

using Path = std::vector<std::string>;  // the keys from the root; empty: the root

enum class Print { Normal, Pretty, Silent };

struct Target {
  Path path;
  bool hasAuth = false;
  std::string auth;  // the ?auth= token or credential, decoded
  Print print = Print::Normal;
};

// Whether key may name a child: non-empty UTF-8 of at most kMaxKeyBytes, without the characters
// . $ # [ ] / % or any control character. False with why set to a short reason.
bool CheckKey(std::string_view key, std::string& why);

// Reads a raw request target: a path ending in ".json" (the root is "/.json") and a query of
// only `auth` and `print`. False with error set to one short line (never quoting the token).
bool ParseTarget(std::string_view rawTarget, Target& out, std::string& error);

// "/a/b" for {"a", "b"}; "/" for the root.
std::string PathText(const Path& path);

// Whether ancestor is path or one of its ancestors.
bool IsPrefix(const Path& ancestor, const Path& path);

}  // namespace lapdash::server::db
