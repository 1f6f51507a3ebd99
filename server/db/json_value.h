// The values the tree holds, as JSON: reading a request body (its nesting bounded before the
// parser sees it, every key checked), the stored form (no nulls, no empty objects, arrays as
// objects keyed by index) and the form answered (objects keyed 0..n-1 answered as arrays),
// with the ETag of a value.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace lapdash::server::db {

// Parses body as one JSON value to be written pathDepth keys below the root: nested at most
// kMaxDepth levels, and with pathDepth + its nesting at most kMaxDepth; every object key must
// pass CheckKey. False with error set to one short line.
bool ParseBody(std::string_view body, std::size_t pathDepth, nlohmann::json& out,
               std::string& error);

// The stored form of value: nulls and objects or arrays left empty removed, arrays turned into
// objects keyed "0", "1", ... Null when nothing is left (writing it deletes).
nlohmann::json Normalize(const nlohmann::json& value);

// The answered form of a stored value: every object whose keys are exactly 0..n-1 becomes an
// array.
nlohmann::json Present(const nlohmann::json& stored);

// The compact text of an answered value and its ETag (a quoted hash of that text).
std::string EtagOfText(std::string_view compactText);

}  // namespace lapdash::server::db
