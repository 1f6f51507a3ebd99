// The database's security rules: a small language read once at start (docs/backend/database.md).
// A tree of path patterns mirrors the data; literal keys and one $variable per level match data
// keys; each node may hold `read:` and `write:` conditions over auth, auth.uid, admin and the
// $variables above it, and `validate:` constraints on the data as it would be after a write.
// Everything no rule allows is denied.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "server/core/caller.h"
#include "server/db/path.h"

namespace lapdash::server::db {

class Rules {
 public:
  // Parses a rules text; null with error set to one line "NAME:LINE:COLUMN: expected ..., found
  // ..." when it is malformed. name is the file's name for that line.
  static std::unique_ptr<Rules> Parse(std::string_view text, std::string_view name,
                                      std::string& error);
  // The built-in rules (server/db/default.rules, compiled in).
  static std::unique_ptr<Rules> Default();
  ~Rules();

  // Whether caller may read path: some read condition at path or an ancestor holds.
  bool CanRead(const Caller& caller, const Path& path) const;
  // Whether caller may replace the value at path: some write condition at path or an ancestor.
  bool CanWrite(const Caller& caller, const Path& path) const;
  // Where validation of a write at path starts: the highest node at or above path with a
  // validate rule, or path itself when rules below it validate. False when no rule validates
  // anything the write touches.
  bool ValidationRoot(const Path& path, Path& root) const;
  // Whether the stored value at root (as it would be after the write) meets every validate rule
  // at root and below it.
  bool Validate(const Path& root, const nlohmann::json& stored) const;

  struct Node;

 private:
  Rules();
  std::unique_ptr<Node> root_;
};

}  // namespace lapdash::server::db
