// The database's answers read into plain values: a read's body (any JSON value, "null" for a
// missing node) and the error body. Each takes the body as sent from outside and never throws.
#pragma once

#include <string>
#include <string_view>

#include "platform/services/cloud_database.h"

namespace lapdash {

// A 200 answer of a GET: one JSON value, nested at most 64 deep; the snapshot gets it as
// compact text (exists unless it is null).
bool ReadSnapshotAnswer(std::string_view body, DataSnapshot& snapshot, std::string& error);

// The message of an error answer ({"error":"MESSAGE"}), at most 200 printable characters;
// empty when the body is not one.
std::string ReadDatabaseError(std::string_view body);

}  // namespace lapdash
