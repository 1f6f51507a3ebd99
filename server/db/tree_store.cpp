#include "server/db/tree_store.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "server/core/sqlite.h"

namespace lapdash::server::db {

using nlohmann::json;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS nodes (path TEXT PRIMARY KEY, value TEXT NOT NULL) "
    "WITHOUT ROWID;";
// On PostgreSQL the keys sort by their bytes ("C"), as SQLite's do, so the range scans hold;
// changes keeps each committed write a while for the other instances' streams.
constexpr const char* kPostgresSchema =
    "CREATE TABLE IF NOT EXISTS nodes (path TEXT COLLATE \"C\" PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS changes (seq BIGSERIAL PRIMARY KEY, kind TEXT NOT NULL,"
    " path TEXT NOT NULL, data TEXT NOT NULL, at TIMESTAMPTZ NOT NULL DEFAULT now());";
// How long a change stays for instances that reconnect to the feed.
constexpr const char* kPruneChanges =
    "DELETE FROM changes WHERE at < now() - interval '10 minutes'";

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
  std::unique_ptr<SqlConnection> own;  // null for the writer's statements (the store owns it)
  Statement select;
  explicit Connection(SqlConnection& db, std::unique_ptr<SqlConnection> owned = nullptr)
      : own(std::move(owned)),
        select(db, "SELECT path, value FROM nodes WHERE path >= ?1 AND path < ?2") {}
  // Created once on the writer only.
  std::unique_ptr<Statement> deleteRange;
  std::unique_ptr<Statement> deleteOne;
  std::unique_ptr<Statement> insert;
  std::unique_ptr<Statement> change;
  std::unique_ptr<Statement> deleteAncestors;  // PostgreSQL only
  std::unique_ptr<Statement> newest;           // readers', made on first use
  std::chrono::steady_clock::time_point lastPrune;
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
  return Open(
      [file](std::string& why) -> std::unique_ptr<SqlConnection> {
        return Sqlite::Open(file, why);
      },
      file.string(), error);
}

std::unique_ptr<TreeStore> TreeStore::Open(Connect connect, std::string where, std::string& error) {
  std::unique_ptr<TreeStore> store(new TreeStore());
  store->connect_ = std::move(connect);
  store->writer_ = store->connect_(error);
  if (!store->writer_) return nullptr;
  SqlConnection& writer = *store->writer_;
  const bool postgres = writer.Kind() == SqlConnection::Engine::Postgres;
  store->sharesChanges_ = postgres;
  store->where_ = std::move(where);
  std::string why;
  if (!writer.SetUp(postgres ? kPostgresSchema : kSchema, why)) {
    error = store->where_ + ": cannot set up the tree (" + why + ")";
    return nullptr;
  }
  auto statements = std::make_unique<Connection>(writer);
  statements->deleteRange =
      std::make_unique<Statement>(writer, "DELETE FROM nodes WHERE path >= ?1 AND path < ?2");
  statements->deleteOne = std::make_unique<Statement>(writer, "DELETE FROM nodes WHERE path = ?1");
  statements->insert = std::make_unique<Statement>(
      writer, postgres ? "INSERT INTO nodes (path, value) VALUES (?1, ?2) "
                         "ON CONFLICT (path) DO UPDATE SET value = EXCLUDED.value"
                       : "INSERT OR REPLACE INTO nodes (path, value) VALUES (?1, ?2)");
  bool ok = statements->select.Ok() && statements->deleteRange->Ok() &&
            statements->deleteOne->Ok() && statements->insert->Ok();
  if (postgres) {
    // One round trip each: the change and its notice; a leaf's ancestors all at once.
    statements->change = std::make_unique<Statement>(
        writer,
        "WITH c AS (INSERT INTO changes (kind, path, data) VALUES (?1, ?2, ?3) RETURNING seq) "
        "SELECT pg_notify('lapdash_tree', seq::text || ' ' || ?4) FROM c");
    statements->deleteAncestors =
        std::make_unique<Statement>(writer, "DELETE FROM nodes WHERE path = ANY(?1::text[])");
    ok = ok && statements->change->Ok() && statements->deleteAncestors->Ok();
  }
  if (!ok) {
    error = store->where_ + ": cannot prepare the tree's statements (" + writer.LastError() + ")";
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

std::unique_ptr<TreeStore::Connection> TreeStore::TakeReader(std::string& error) {
  {
    std::lock_guard lock(poolMutex_);
    if (!pool_.empty()) {
      auto reader = std::move(pool_.back());
      pool_.pop_back();
      return reader;
    }
  }
  auto db = connect_(error);
  if (!db) return nullptr;
  SqlConnection& handle = *db;
  auto reader = std::make_unique<Connection>(handle, std::move(db));
  if (!reader->select.Ok()) {
    error = where_ + ": cannot prepare a read (" + handle.LastError() + ")";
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
    if (s.deleteAncestors && !path.empty()) {
      std::string keys = "{";
      for (std::size_t i = 0; i < path.size(); ++i) {
        keys += i ? ",\"" : "\"";
        for (const char c : RowKey(ancestor)) {
          if (c == '"' || c == '\\') keys += '\\';
          keys += c;
        }
        keys += '"';
        ancestor.push_back(path[i]);
      }
      keys += '}';
      s.deleteAncestors->Reset();
      s.deleteAncestors->Bind(1, keys);
      ok = s.deleteAncestors->Run();
      s.deleteAncestors->Reset();
    }
    for (std::size_t i = 0; ok && !s.deleteAncestors && i < path.size(); ++i) {
      s.deleteOne->Reset();
      s.deleteOne->Bind(1, RowKey(ancestor));
      ok = s.deleteOne->Run();
      s.deleteOne->Reset();
      ancestor.push_back(path[i]);
    }
    if (ok) ok = InsertLeaves(*s.insert, key, stored);
  }
  if (!ok) error = "the database cannot be written (" + writer_->LastError() + ")";
  return ok;
}

}  // namespace lapdash::server::db

namespace lapdash::server::db {

bool TreeStore::NewestChange(std::int64_t& seq, std::string& error) {
  auto reader = TakeReader(error);
  if (!reader) return false;
  if (!reader->newest) {
    reader->newest = std::make_unique<Statement>(reader->own ? *reader->own : *writer_,
                                                 "SELECT COALESCE(MAX(seq), 0) FROM changes");
  }
  Statement& newest = *reader->newest;
  newest.Reset();
  const bool ok = newest.Step();
  seq = ok ? newest.Int(0) : 0;
  newest.Reset();
  GiveBack(std::move(reader));
  if (!ok) error = "the database cannot be read";
  return ok;
}

bool TreeStore::WriterRecordChange(const char* kind, const Path& path, const json& data,
                                   std::string& error) {
  Connection& s = *writerStatements_;
  // The notice is small (the sequence and the path, cut short): readers fetch the change.
  std::string shown = PathText(path);
  if (shown.size() > 1000) {
    std::size_t end = 1000;
    while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80)
      --end;
    shown.resize(end);
  }
  s.change->Reset();
  s.change->Bind(1, std::string_view(kind)).Bind(2, json(path).dump()).Bind(3, data.dump());
  s.change->Bind(4, shown);
  bool ok = s.change->Run();
  s.change->Reset();
  const auto now = std::chrono::steady_clock::now();
  if (ok && now - s.lastPrune > std::chrono::minutes(1)) {
    s.lastPrune = now;
    ok = writer_->Exec(kPruneChanges);
  }
  if (!ok) error = "the database cannot be written (" + writer_->LastError() + ")";
  return ok;
}

}  // namespace lapdash::server::db
