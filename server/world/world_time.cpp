/*
 * Turns an instant in microseconds into lines of world-time text, and supplies the current instant
 * with an offset added. The instant is clamped, split into whole seconds and a microsecond
 * remainder, broken into UTC calendar fields and written out line by line. The functions share no
 * state.
 */
#include "server/world/world_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace lapdash::server::world {

namespace {

// 1000-01-01T00:00:00Z and 9999-12-31T23:59:59.999999Z.
constexpr std::int64_t kFirstMicros = -30610224000LL * 1000000;
constexpr std::int64_t kLastMicros = 253402300799LL * 1000000 + 999999;

// Floor division, so instants before 1970 keep their microseconds in 0..999999.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Division truncates towards zero, so a negative inexact quotient comes out one too high: -1 /
  // 1000000 gives 0 and is lowered to -1, which leaves WorldTimeText with 999999 microseconds in
  // the last second of 1969.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::string WorldTimeText(std::int64_t unixMicros, const std::string& clientIp) {
  if (unixMicros < kFirstMicros) unixMicros = kFirstMicros;
  if (unixMicros > kLastMicros) unixMicros = kLastMicros;
  const std::int64_t seconds = FloorDiv(unixMicros, 1000000);
  const auto micros = static_cast<int>(unixMicros - seconds * 1000000);
  const auto time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);

  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%06d+00:00", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, micros);
  char week[8];
  std::strftime(week, sizeof week, "%V", &utc);  // the ISO 8601 week

  std::string text;
  text += "abbreviation: UTC\n";
  text += "client_ip: " + clientIp + "\n";
  text += std::string("datetime: ") + stamp + "\n";
  text += "day_of_week: " + std::to_string(utc.tm_wday) + "\n";  // 0: Sunday
  text += "day_of_year: " + std::to_string(utc.tm_yday + 1) + "\n";
  text += "dst: false\n";
  text += "timezone: UTC\n";
  text += "unixtime: " + std::to_string(seconds) + "\n";
  text += std::string("utc_datetime: ") + stamp + "\n";
  text += "utc_offset: +00:00\n";
  // %V pads to two digits; the trip through an integer drops the zero, so "05" is printed as 5.
  text += "week_number: " + std::to_string(std::atoi(week)) + "\n";
  return text;
}

std::int64_t ShiftedNowMicros(double shiftSeconds) {
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The shift is rounded to a whole microsecond before the sum; a negative one moves the clock
  // back.
  return static_cast<std::int64_t>(now) +
         static_cast<std::int64_t>(std::llround(shiftSeconds * 1e6));
}

}  // namespace lapdash::server::world
