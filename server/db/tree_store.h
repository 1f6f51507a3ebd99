// The JSON tree on SQLite (DATA/db/tree.sqlite): one row per leaf, keyed by its path written
// "/KEY/KEY/.../" (the root "/"), holding the leaf's JSON text. A node's value is every row whose
// key starts with the node's key: one range scan, and the trailing slash keeps "/a/" from
// matching "/ab/". Objects are made of their leaves; an object without leaves does not exist.
//
// Reads run on a small pool of read connections (WAL lets them go on beside the writer); writes
// run only on the writer connection, inside the transaction the write queue opens.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "server/db/path.h"

namespace lapdash::server {
class Sqlite;
}

namespace lapdash::server::db {

// The row key of a path: "/" for the root, "/a/b/" for {"a", "b"}.
std::string RowKey(const Path& path);

class TreeStore {
 public:
  // Opens (creating) the tree's file. Null with error set to one line when it cannot.
  static std::unique_ptr<TreeStore> Open(const std::filesystem::path& file, std::string& error);
  ~TreeStore();
  TreeStore(const TreeStore&) = delete;
  TreeStore& operator=(const TreeStore&) = delete;

  // The stored value at path (null when missing), from any thread; false with error set when
  // the database fails.
  bool Read(const Path& path, nlohmann::json& out, std::string& error);

  // The writer's side, for the write queue's thread only.
  Sqlite& WriterConnection() { return *writer_; }
  // The stored value at path as the open transaction sees it.
  bool WriterRead(const Path& path, nlohmann::json& out, std::string& error);
  // Replaces the value at path with a stored value (null deletes): the node's old rows and any
  // leaf at an ancestor (a leaf that now gets children) go.
  bool WriterPut(const Path& path, const nlohmann::json& stored, std::string& error);

 private:
  struct Connection;
  TreeStore() = default;
  std::unique_ptr<Connection> TakeReader(std::string& error);
  void GiveBack(std::unique_ptr<Connection> reader);

  std::filesystem::path file_;
  std::unique_ptr<Sqlite> writer_;
  std::unique_ptr<Connection> writerStatements_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Connection>> pool_;
};

}  // namespace lapdash::server::db
