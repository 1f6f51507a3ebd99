// The values the command line takes, read strictly: each has a stated range, and text outside
// it is refused with one line rather than wrapped, rounded or dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lapdash {

// The longest run or shot, seconds of game time (an hour).
inline constexpr double kMaxSeconds = 3600.0;
// The most frames one sim runs (over four hours at 60 frames per second).
inline constexpr std::int64_t kMaxFrames = 1'000'000;
// The shortest frame time a sim takes, seconds.
inline constexpr double kMinFrameTime = 1e-4;
// The largest window or picture side, pixels.
inline constexpr int kMaxSide = 8192;

// Reads a seed (or any count): decimal digits only, 0 to 18446744073709551615.
bool ParseSeed(const std::string& text, std::uint64_t& seed);

// Reads "WIDTHxHEIGHT", each 1 to kMaxSide; false when the text is not such a size.
bool ParseSize(const std::string& text, int& width, int& height);

// Reads a number of seconds 0 to kMaxSeconds (the whole text, nothing after it).
bool ParseSeconds(const std::string& text, double& seconds);

// Appends the times of "T1,T2,..." (each ParseSeconds; no empty item) to times; false and
// the bad item in error when one is not a time.
bool ParseTimeList(const std::string& text, std::vector<double>& times, std::string& error);

// Splits "T:REST" at the first colon into a time (ParseSeconds) and the rest (not empty).
bool ParseTimedItem(const std::string& text, double& time, std::string& rest);

// Reads "X,Y", two numbers of pixels from the top-left corner.
bool ParsePoint(const std::string& text, float& x, float& y);

}  // namespace lapdash
