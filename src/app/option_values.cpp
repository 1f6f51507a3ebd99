/*
 * Turns command line text into numbers, times, sizes and points, and returns false for text that
 * does not fit as a whole. The time readers share ParseSeconds, which like ParsePoint rests on one
 * strict reading of a double, while seeds and sizes are checked digit by digit. An output may
 * already be written when false is returned, so its value counts only after true.
 */
#include "app/option_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace lapdash {

namespace {

// The whole of text as a finite double ("1e300" reads, and callers check the range).
bool ParseDouble(const std::string& text, double& value) {
  // strtod skips leading white space by itself, so such text has to be refused before the call.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "5s" ends early and fails; "inf", "nan"
  // and an overflowing "1e999" are read to the end but are not finite.
  return end == text.c_str() + text.size() && std::isfinite(value);
}

}  // namespace

bool ParseSeed(const std::string& text, std::uint64_t& seed) {
  // The largest 64-bit value has 20 digits; a greater number of that length, such as twenty nines,
  // is refused by from_chars as out of range.
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto number = [](const std::string& digits, int& value) {
    // Five digits at most keep stoi from overflowing; 99999 converts and then fails the range
    // check.
    if (digits.empty() || digits.size() > 5) return false;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
    }
    value = std::stoi(digits);
    return value >= 1 && value <= kMaxSide;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

bool ParseSeconds(const std::string& text, double& seconds) {
  return ParseDouble(text, seconds) && seconds >= 0.0 && seconds <= kMaxSeconds;
}

bool ParseTimeList(const std::string& text, std::vector<double>& times, std::string& error) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double t = 0.0;
    if (!ParseSeconds(item, t)) {
      error = item.empty() ? "an empty item in '" + text + "'" : "'" + item + "'";
      return false;
    }
    times.push_back(t);
    if (comma == std::string::npos) return true;
    // After a trailing comma this equals the text's length, so the next item is empty: "1,2,"
    // fails with 1 and 2 already appended.
    start = comma + 1;
  }
}

bool ParseTimedItem(const std::string& text, double& time, std::string& rest) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 >= text.size()) return false;
  rest = text.substr(colon + 1);
  return ParseSeconds(text.substr(0, colon), time);
}

bool ParsePoint(const std::string& text, float& x, float& y) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  double dx = 0.0, dy = 0.0;
  // A second comma stays in the second part, so "1,2,3" fails on "2,3".
  if (!ParseDouble(text.substr(0, comma), dx) || !ParseDouble(text.substr(comma + 1), dy)) {
    return false;
  }
  x = static_cast<float>(dx);
  y = static_cast<float>(dy);
  return true;
}

}  // namespace lapdash
