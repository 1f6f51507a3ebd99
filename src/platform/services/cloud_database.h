// The cloud realtime JSON database as the game sees it: the default database, references to
// its nodes by checked child names, reading a node and writing a node's value. The real client
// is HttpCloudDatabase (platform/clouddb); the null one fails every call at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tasks/task.h"

namespace lapdash {

class CloudDatabase;

// A node's value as read.
struct DataSnapshot {
  bool exists = false;        // false: nothing is stored there
  std::string json = "null";  // the value as compact JSON text; "null" when nothing is there
};

// Whether name may be a child name: not empty, at most 768 bytes, and without '/', '.', '#',
// '$', '[', ']', '%' or a control character; why not in why.
bool IsDatabaseKey(std::string_view name, std::string& why);

// A node of a database, named by the child names from the root. A reference made with a name
// that is not a key is broken: it says why in Error(), and every operation on it (or on its
// children) fails at once with that line, sending nothing. A value; cheap to copy.
class DatabaseReference {
 public:
  DatabaseReference() = default;

  // The child node of this name.
  DatabaseReference Child(std::string_view name) const;
  // Whether the reference names a node (its names are all keys, and it has a database).
  bool Valid() const { return database_ != nullptr && error_.empty(); }
  // Why it is broken; empty when valid.
  const std::string& Error() const { return error_; }
  // The child names from the root (empty for the root).
  const std::vector<std::string>& Keys() const { return keys_; }
  // The path as "/A/B" ("/" for the root).
  std::string Path() const;

  // Reads the node.
  Task<DataSnapshot> GetValueAsync() const;
  // Replaces the node's whole value with json (any JSON value; refused at once when it is not
  // one).
  Task<NoResult> SetRawJsonValueAsync(const std::string& json) const;
  // Replaces the node's value with one number.
  Task<NoResult> SetValueAsync(std::int64_t number) const;
  Task<NoResult> SetValueAsync(int number) const { return SetValueAsync(std::int64_t{number}); }
  Task<NoResult> SetValueAsync(double number) const;
  // Replaces the node's value with one text.
  Task<NoResult> SetValueAsync(const std::string& text) const;
  Task<NoResult> SetValueAsync(const char* text) const { return SetValueAsync(std::string(text)); }

 private:
  friend class CloudDatabase;
  DatabaseReference(CloudDatabase* database, std::vector<std::string> keys, std::string error)
      : database_(database), keys_(std::move(keys)), error_(std::move(error)) {}

  CloudDatabase* database_ = nullptr;
  std::vector<std::string> keys_;
  std::string error_;
};

// One database. Its operations are reached through references; a database must outlive the
// tasks' ends of its operations (the services do).
class CloudDatabase {
 public:
  virtual ~CloudDatabase() = default;
  // The root node.
  DatabaseReference RootReference() { return DatabaseReference(this, {}, {}); }

  // Reads the node at keys (all checked).
  virtual Task<DataSnapshot> Read(const std::vector<std::string>& keys) = 0;
  // Writes json (checked to be one JSON value) as the node's whole value.
  virtual Task<NoResult> Write(const std::vector<std::string>& keys, const std::string& json) = 0;
};

// No database: every operation fails at once.
class NullCloudDatabase : public CloudDatabase {
 public:
  Task<DataSnapshot> Read(const std::vector<std::string>& keys) override;
  Task<NoResult> Write(const std::vector<std::string>& keys, const std::string& json) override;
};

// The line every operation of the null database fails with.
inline constexpr const char* kNoCloudDatabase = "no cloud database in this run";

}  // namespace lapdash
