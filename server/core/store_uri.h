// The store's address: empty for SQLite files in the data folder, else a PostgreSQL connection
// URI ("postgresql://USER:PASSWORD@HOST:PORT/DATABASE?param=value..."). The URI may carry a
// password, so it is written to logs and error lines only masked.
#pragma once

#include <string>
#include <string_view>

namespace lapdash::server {

// Whether text is a well-formed PostgreSQL URI this server takes: the "postgresql://" or
// "postgres://" scheme, printable characters only, at most 4096 of them, percent escapes
// complete. False with error set to one line (the URI masked) otherwise.
bool CheckStoreUri(std::string_view text, std::string& error);

// The URI with its password, in the user part or a "password=" parameter, written "***".
std::string MaskStoreUri(std::string_view text);

// The URI with password added as its "password" parameter (percent-encoded).
std::string WithStorePassword(std::string_view uri, std::string_view password);

}  // namespace lapdash::server
