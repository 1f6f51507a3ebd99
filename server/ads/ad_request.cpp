/*
 * Turns the query's parameters into an AdRequest. Names are checked first, for unknown and
 * repeated ones, then the values, and the request is filled only when all have passed, so a
 * refusal leaves it untouched. AllOf does the character checks for unit ids and test device ids,
 * which differ only in the punctuation they allow.
 */
#include "server/ads/ad_request.h"

#include <algorithm>
#include <array>

namespace lapdash::server::ads {

namespace {

// Letters and digits are compared as ASCII ranges, so the result does not depend on the locale;
// extra lists the further characters allowed.
bool AllOf(std::string_view text, std::size_t maxLength, std::string_view extra) {
  if (text.empty() || text.size() > maxLength) return false;
  return std::all_of(text.begin(), text.end(), [extra](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
  });
}

// A test device id as the game's ad manager passes it (a hash or a readable name).
bool IsTestDeviceId(std::string_view text) {
  return AllOf(text, 128, "._:-");
}

constexpr std::array<std::string_view, 4> kKnown = {"format", "unit", "test_device",
                                                    "child_directed"};

}  // namespace

bool IsUnitId(std::string_view text) {
  return AllOf(text, 128, "._-/");
}

bool ReadAdRequest(const QueryParams& params, AdRequest& request, std::string& error) {
  for (const auto& [name, value] : params) {
    if (std::find(kKnown.begin(), kKnown.end(), name) == kKnown.end()) {
      error = "unknown option (the options are format, unit, test_device, child_directed)";
      return false;
    }
    // This follows the check for unknown names, so the name put into the message is one of the
    // four in kKnown and not the client's own text. It also means that each find below meets the
    // only entry of its name.
    if (params.count(name) > 1) {
      error = name + " given more than once";
      return false;
    }
  }
  const auto format = params.find("format");
  if (format == params.end()) {
    error = "format is required (banner, interstitial or rewarded)";
    return false;
  }
  const auto named = FormatNamed(format->second);
  if (!named) {
    error = "format must be banner, interstitial or rewarded";
    return false;
  }
  const auto unit = params.find("unit");
  if (unit == params.end()) {
    error = "unit is required";
    return false;
  }
  if (!IsUnitId(unit->second)) {
    error = "unit must be 1 to 128 letters, digits or . _ - /";
    return false;
  }
  bool testDevice = false;
  if (const auto device = params.find("test_device"); device != params.end()) {
    if (!IsTestDeviceId(device->second)) {
      error = "test_device must be 1 to 128 letters, digits or . _ : -";
      return false;
    }
    testDevice = true;
  }
  bool childDirected = false;
  if (const auto child = params.find("child_directed"); child != params.end()) {
    // A missing child_directed counts as 0, but an empty one is refused.
    if (child->second != "0" && child->second != "1") {
      error = "child_directed must be 0 or 1";
      return false;
    }
    childDirected = child->second == "1";
  }
  request.format = *named;
  request.unit = unit->second;
  request.testDevice = testDevice;
  request.childDirected = childDirected;
  return true;
}

}  // namespace lapdash::server::ads
