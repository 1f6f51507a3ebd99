// The world-time text the game reads its date from: "key: value" lines, LF-separated, in UTC.
#pragma once

#include <cstdint>
#include <string>

namespace lapdash::server::world {

// The answer for the instant unixMicros (microseconds since 1970-01-01 UTC, may be negative),
// as seen by a client at clientIp. Its third line is "datetime: YYYY-MM-DDTHH:MM:SS.UUUUUU+00:00";
// every line ends in LF. Years outside 1000..9999 are clamped so the date keeps four digits.
std::string WorldTimeText(std::int64_t unixMicros, const std::string& clientIp);

// Now on this machine's clock plus shiftSeconds, in microseconds since 1970 UTC.
std::int64_t ShiftedNowMicros(double shiftSeconds);

}  // namespace lapdash::server::world
