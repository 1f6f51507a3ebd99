/*
 * Keeps a JSON tree in SQLite as one row per leaf, keyed by its full path. Reading a node scans a
 * range of keys and rebuilds the nested value; writing one deletes that range and inserts the new
 * leaves. Read borrows a connection from a pool guarded by a mutex, so reads can run side by side.
 * The Writer methods share one set of statements without a lock, so they need one caller at a
 * time, and WriterPut runs several statements without opening a transaction itself.
 */
#include "server/db/tree_store.h"

#include <nlohmann/json.hpp>

#include "server/core/sqlite.h"

namespace lapdash::server::db {

using nlohmann::json;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS nodes (path TEXT PRIMARY KEY, value TEXT NOT NULL) "
    "WITHOUT ROWID;";

// The end of the range of row keys under key: its last '/' raised to the next byte, '0'.
std::string RangeEnd(const std::string& key) {
  // '0' follows '/' in ASCII, so "/a/" gives the range "/a/" up to "/a0". It holds "/a/" and
  // "/a/b/" but not "/ab/" or "/a-b/". The key must end in '/', as those from RowKey do.
  std::string end = key;
  end.back() = '0';
  return end;
}

// Adds one row (its key relative to the node read, e.g. "a/b/") to the value being built.
void AddRow(json& value, std::string_view relative, json leaf) {
  // An empty relative key means the node itself is a leaf, and the value is replaced whole. For
  // "a/b/" the walk creates the objects on the way and puts the leaf at b.
  json* at = &value;
  std::size_t start = 0;
  while (start < relative.size()) {
    const auto slash = relative.find('/', start);
    if (slash == std::string_view::npos) break;
    if (!at->is_object()) *at = json::object();
    at = &(*at)[std::string(relative.substr(start, slash - start))];
    start = slash + 1;
  }
  *at = std::move(leaf);
}

}  // namespace

// The empty path gives "/", and a, b gives "/a/b/". The closing slash is what RangeEnd and AddRow
// rely on.
std::string RowKey(const Path& path) {
  std::string key = "/";
  for (const auto& k : path) {
    key += k;
    key += '/';
  }
  return key;
}

struct TreeStore::Connection {
  // Declared before the statements so that it is destroyed after them, as they were prepared on
  // it.
  std::unique_ptr<Sqlite> own;  // null for the writer's statements (the store owns it)
  Statement select;
  explicit Connection(Sqlite& db, std::unique_ptr<Sqlite> owned = nullptr)
      : own(std::move(owned)),
        select(db, "SELECT path, value FROM nodes WHERE path >= ?1 AND path < ?2") {}
  // Created once on the writer only.
  std::unique_ptr<Statement> deleteRange;
  std::unique_ptr<Statement> deleteOne;
  std::unique_ptr<Statement> insert;
};

namespace {

bool ReadWith(Statement& select, const Path& path, json& out, std::string& error) {
  const std::string key = RowKey(path);
  select.Reset();
  select.Bind(1, key).Bind(2, RangeEnd(key));
  // Stays null if no row matches, so a missing node is a successful read of null.
  out = json();
  while (select.Step()) {
    const std::string row = select.Text(0);
    // Parses without exceptions; a row whose text is not JSON is left out and the read goes on.
    json leaf = json::parse(select.Text(1), nullptr, false);
    if (leaf.is_discarded() || row.size() < key.size()) continue;
    AddRow(out, std::string_view(row).substr(key.size()), std::move(leaf));
  }
  const bool failed = select.Failed();
  select.Reset();
  if (failed) {
    error = "the database cannot be read";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TreeStore> TreeStore::Open(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::unique_ptr<TreeStore> store(new TreeStore());
  store->file_ = file;
  store->writer_ = Sqlite::Open(file, error);
  if (!store->writer_) return nullptr;
  std::string why;
  if (!store->writer_->Exec(kSchema, &why)) {
    error = file.string() + ": cannot set up the tree (" + why + ")";
    return nullptr;
  }
  // The statements can be prepared only once the table exists, hence after the schema.
  auto statements = std::make_unique<Connection>(*store->writer_);
  statements->deleteRange = std::make_unique<Statement>(
      *store->writer_, "DELETE FROM nodes WHERE path >= ?1 AND path < ?2");
  statements->deleteOne =
      std::make_unique<Statement>(*store->writer_, "DELETE FROM nodes WHERE path = ?1");
  statements->insert = std::make_unique<Statement>(
      *store->writer_, "INSERT OR REPLACE INTO nodes (path, value) VALUES (?1, ?2)");
  if (!statements->select.Ok() || !statements->deleteRange->Ok() || !statements->deleteOne->Ok() ||
      !statements->insert->Ok()) {
    error = file.string() + ": cannot prepare the tree's statements (" +
            store->writer_->LastError() + ")";
    return nullptr;
  }
  store->writerStatements_ = std::move(statements);
  // One reader at once proves the file can be read beside the writer.
  auto reader = store->TakeReader(error);
  if (!reader) return nullptr;
  store->GiveBack(std::move(reader));
  return store;
}

TreeStore::~TreeStore() = default;

// Takes an idle connection or opens another, so the pool grows to the highest number of reads in
// progress at once. The lock is released before the file is opened, so a slow open does not hold
// up other readers.
std::unique_ptr<TreeStore::Connection> TreeStore::TakeReader(std::string& error) {
  {
    std::lock_guard lock(poolMutex_);
    if (!pool_.empty()) {
      auto reader = std::move(pool_.back());
      pool_.pop_back();
      return reader;
    }
  }
  auto db = Sqlite::Open(file_, error);
  if (!db) return nullptr;
  // Taken before db is moved from. The object itself stays where it is, so the reference remains
  // good inside the new Connection.
  Sqlite& handle = *db;
  auto reader = std::make_unique<Connection>(handle, std::move(db));
  if (!reader->select.Ok()) {
    error = file_.string() + ": cannot prepare a read (" + handle.LastError() + ")";
    return nullptr;
  }
  return reader;
}

void TreeStore::GiveBack(std::unique_ptr<Connection> reader) {
  std::lock_guard lock(poolMutex_);
  pool_.push_back(std::move(reader));
}

bool TreeStore::Read(const Path& path, json& out, std::string& error) {
  auto reader = TakeReader(error);
  if (!reader) return false;
  const bool ok = ReadWith(reader->select, path, out, error);
  GiveBack(std::move(reader));
  return ok;
}

// Runs on the writer's own connection, so it also sees changes not yet committed there, which Read
// does not.
bool TreeStore::WriterRead(const Path& path, json& out, std::string& error) {
  return ReadWith(writerStatements_->select, path, out, error);
}

namespace {

// Writes one row per leaf, reusing key as a shared buffer that is cut back to this level before
// each child. Arrays are stored whole as one leaf. An empty object writes no row, so it reads back
// as null.
bool InsertLeaves(Statement& insert, std::string& key, const json& value) {
  if (value.is_object()) {
    const std::size_t size = key.size();
    for (auto it = value.begin(); it != value.end(); ++it) {
      key.resize(size);
      key += it.key();
      key += '/';
      if (!InsertLeaves(insert, key, *it)) return false;
    }
    key.resize(size);
    return true;
  }
  insert.Reset();
  insert.Bind(1, key).Bind(2, value.dump());
  const bool ok = insert.Run();
  insert.Reset();
  return ok;
}

}  // namespace

// Putting {"c": 1} at a/b clears everything from "/a/b/" down, deletes any leaf at "/" and "/a/",
// then inserts "/a/b/c/" with 1. A null value stops after the first step, which makes it a delete.
bool TreeStore::WriterPut(const Path& path, const json& stored, std::string& error) {
  Connection& s = *writerStatements_;
  std::string key = RowKey(path);
  s.deleteRange->Reset();
  s.deleteRange->Bind(1, key).Bind(2, RangeEnd(key));
  bool ok = s.deleteRange->Run();
  s.deleteRange->Reset();
  if (ok && !stored.is_null()) {
    // An ancestor that was a leaf becomes an object holding this value.
    Path ancestor;
    for (std::size_t i = 0; ok && i < path.size(); ++i) {
      s.deleteOne->Reset();
      s.deleteOne->Bind(1, RowKey(ancestor));
      ok = s.deleteOne->Run();
      s.deleteOne->Reset();
      // Extended after the delete, so the loop covers the root and each proper ancestor; the path
      // itself was cleared by the range delete.
      ancestor.push_back(path[i]);
    }
    if (ok) ok = InsertLeaves(*s.insert, key, stored);
  }
  if (!ok) error = "the database cannot be written (" + writer_->LastError() + ")";
  return ok;
}

}  // namespace lapdash::server::db
