// The JSON tree on SQLite (DATA/db/tree.sqlite): one row per leaf, keyed by its path written
// "/KEY/KEY/.../" (the root "/"), holding the leaf's JSON text. A node's value is every row whose
// key starts with the node's key: one range scan, and the trailing slash keeps "/a/" from
// matching "/ab/". Objects are made of their leaves; an object without leaves does not exist.
//
// Reads run on a small pool of read connections (WAL lets them go on beside the writer); writes
// run only on the writer connection, inside the transaction the write queue opens.
//
// The same tree lives in PostgreSQL (table nodes, its keys compared byte by byte) when several
// instances share one database; there each committed write also leaves a row in the changes
// table and a notification naming it, so every instance's event streams hear of it
// (change_feed.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "server/db/path.h"

namespace lapdash::server {
class SqlConnection;
}

namespace lapdash::server::db {

// The row key of a path: "/" for the root, "/a/b/" for {"a", "b"}.
std::string RowKey(const Path& path);

class TreeStore {
 public:
  // Opens (creating) the tree's file. Null with error set to one line when it cannot.
  static std::unique_ptr<TreeStore> Open(const std::filesystem::path& file, std::string& error);
  // The tree on the connections connect makes (the first is the writer); where names them in
  // error lines. Null with error set to one line when it cannot.
  using Connect = std::function<std::unique_ptr<SqlConnection>(std::string& error)>;
  static std::unique_ptr<TreeStore> Open(Connect connect, std::string where, std::string& error);
  ~TreeStore();
  TreeStore(const TreeStore&) = delete;
  TreeStore& operator=(const TreeStore&) = delete;

  // The stored value at path (null when missing), from any thread; false with error set when
  // the database fails.
  bool Read(const Path& path, nlohmann::json& out, std::string& error);

  // The writer's side, for the write queue's thread only.
  SqlConnection& WriterConnection() { return *writer_; }
  // The stored value at path as the open transaction sees it.
  bool WriterRead(const Path& path, nlohmann::json& out, std::string& error);
  // Replaces the value at path with a stored value (null deletes): the node's old rows and any
  // leaf at an ancestor (a leaf that now gets children) go.
  bool WriterPut(const Path& path, const nlohmann::json& stored, std::string& error);
  // Whether committed writes reach the event streams through the store (shared by instances)
  // rather than from the writer directly.
  bool SharesChanges() const { return sharesChanges_; }
  // The sequence of the newest change committed (0: none), from any thread.
  bool NewestChange(std::int64_t& seq, std::string& error);
  // Records a change for every instance's streams in the open transaction: kind "put" (data the
  // stored value at path) or "patch" (data the children written).
  bool WriterRecordChange(const char* kind, const Path& path, const nlohmann::json& data,
                          std::string& error);

 private:
  struct Connection;
  TreeStore() = default;
  std::unique_ptr<Connection> TakeReader(std::string& error);
  void GiveBack(std::unique_ptr<Connection> reader);

  Connect connect_;
  std::string where_;  // the file or the masked URI, for error lines
  bool sharesChanges_ = false;
  std::unique_ptr<SqlConnection> writer_;
  std::unique_ptr<Connection> writerStatements_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Connection>> pool_;
};

}  // namespace lapdash::server::db
