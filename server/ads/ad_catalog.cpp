/*
 * Turns the text of the units file into an AdCatalog and refuses the whole file at the first
 * fault. ReadUnitsText parses the JSON, then ReadCatalog walks it with small checkers that take a
 * value and its place, and throw Bad when a rule is broken. Creatives are read before units,
 * because a unit refers to its creatives by their index in the catalog. The caller's hasFile
 * decides whether a named picture exists. DefaultUnitsText supplies a text in the same format.
 */
#include "server/ads/ad_catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "server/ads/ad_request.h"
#include "server/ads/creative_files.h"
#include "server/ads/test_ads.h"

namespace lapdash::server::ads {

namespace {

using nlohmann::json;

// The reader throws this with the place and the fault; ReadUnitsText turns it into the line.
struct Bad {
  // The path to the value as the callers build it, such as units[2].creatives[0], or "the file"
  // for the root.
  std::string where;
  std::string what;
};

// Text from the file, shown in an error only as a short printable excerpt.
std::string Excerpt(std::string_view text) {
  // Counts the characters before the dots: 40 are shown whole, while 41 become the first 40 and
  // "...".
  constexpr std::size_t kMax = 40;
  std::string out;
  for (unsigned char c : text) {
    if (out.size() >= kMax) return out + "...";
    // A line break becomes '?' too, so the error stays on one line; a character of several UTF-8
    // bytes gives one '?' for each byte.
    out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return out;
}

// An id that passes holds nothing that needs escaping, so later error messages print it without
// Excerpt.
bool IsCreativeId(std::string_view text) {
  return !text.empty() && text.size() <= 64 &&
         text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}

// Also checks that the value is an object at all. Callers run it before Required, which would
// report any other kind of value as a missing key.
void OnlyKeys(const json& object, const std::string& where,
              std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) throw Bad{where, "must be an object"};
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view k : keys)
      known = known || k == key;
    if (!known) throw Bad{where, "unknown key \"" + Excerpt(key) + "\""};
  }
}

// The result refers into the object passed in and lives only as long as the parsed tree does.
const json& Required(const json& object, const std::string& where, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw Bad{where, std::string("needs \"") + key + "\""};
  return *found;
}

std::string String(const json& value, const std::string& where) {
  if (!value.is_string()) throw Bad{where, "must be a string"};
  return value.get<std::string>();
}

// Takes whole numbers only: 5 passes, but 5.0 is a floating-point number and is refused. The lower
// limit is raised to 0 for the unsigned comparison, since a negative one would wrap to a huge
// value. The upper limit must not be negative, for the same reason.
int Integer(const json& value, const std::string& where, int lowest, int highest) {
  // Numbers above the signed range are read as unsigned ones: compare those apart.
  const bool inRange =
      value.is_number_unsigned()
          ? value.get<std::uint64_t>() >= static_cast<std::uint64_t>(std::max(lowest, 0)) &&
                value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest)
          : value.is_number_integer() && value.get<std::int64_t>() >= lowest &&
                value.get<std::int64_t>() <= highest;
  if (!inRange) {
    throw Bad{where, "must be a whole number from " + std::to_string(lowest) + " to " +
                         std::to_string(highest)};
  }
  // The range check above has already bounded the value by two ints, so the narrowing loses
  // nothing.
  return static_cast<int>(value.get<std::int64_t>());
}

AdFormat Format(const json& value, const std::string& where) {
  // A value that is not a string ends up as nullopt as well, so it gets the same message as an
  // unknown name.
  const auto format = value.is_string() ? FormatNamed(value.get<std::string>()) : std::nullopt;
  if (!format) throw Bad{where, "must be \"banner\", \"interstitial\" or \"rewarded\""};
  return *format;
}

std::vector<CreativeImage> Images(const json& list, const std::string& where,
                                  const std::function<bool(const std::string&)>& hasFile) {
  if (!list.is_array() || list.empty() || list.size() > 16) {
    throw Bad{where, "must be a list of 1 to 16 pictures"};
  }
  std::vector<CreativeImage> images;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    OnlyKeys(list[i], at, {"file", "width", "height"});
    CreativeImage image;
    image.file = String(Required(list[i], at, "file"), at + ".file");
    // Checked before hasFile is called, so the callback is asked only about names of the accepted
    // form.
    if (!IsCreativeFileName(image.file)) {
      throw Bad{at + ".file", "must be a name like banner-320x50.png (a-z 0-9 -, then .png)"};
    }
    if (!hasFile(image.file)) throw Bad{at + ".file", image.file + " is not in the creatives"};
    // The size is taken as the file states it; the picture itself is not opened here to compare.
    image.width = Integer(Required(list[i], at, "width"), at + ".width", 1, 8192);
    image.height = Integer(Required(list[i], at, "height"), at + ".height", 1, 8192);
    images.push_back(std::move(image));
  }
  return images;
}

Creative ReadCreative(const json& value, const std::string& at,
                      const std::function<bool(const std::string&)>& hasFile) {
  OnlyKeys(value, at,
           {"id", "format", "images", "click_url", "child_safe", "frames", "duration_seconds",
            "reward"});
  Creative creative;
  creative.id = String(Required(value, at, "id"), at + ".id");
  if (!IsCreativeId(creative.id)) throw Bad{at + ".id", "must be 1 to 64 of a-z 0-9 -"};
  // Keeps ids with this prefix for the built-in creatives, so that one from the file cannot share
  // an id with them.
  if (creative.id.starts_with(kTestPrefix)) {
    throw Bad{at + ".id", "\"" + std::string(kTestPrefix) + "\" ids are the built-in test ones"};
  }
  creative.format = Format(Required(value, at, "format"), at + ".format");
  creative.images = Images(Required(value, at, "images"), at + ".images", hasFile);
  if (const auto url = value.find("click_url"); url != value.end()) {
    creative.clickUrl = String(*url, at + ".click_url");
    // Refuses spaces, control characters and every byte outside ASCII, whether char is signed or
    // not.
    const bool printable = std::all_of(creative.clickUrl.begin(), creative.clickUrl.end(),
                                       [](char c) { return c > 0x20 && c < 0x7F; });
    if (!printable || creative.clickUrl.size() > 512 ||
        !(creative.clickUrl.starts_with("https://") || creative.clickUrl.starts_with("http://"))) {
      throw Bad{at + ".click_url", "must be an http(s) address of at most 512 characters"};
    }
  }
  const json& childSafe = Required(value, at, "child_safe");
  if (!childSafe.is_boolean()) throw Bad{at + ".child_safe", "must be true or false"};
  creative.childSafe = childSafe.get<bool>();

  const bool rewarded = creative.format == AdFormat::Rewarded;
  for (const char* key : {"frames", "duration_seconds", "reward"}) {
    // The three keys must be present exactly when the format is rewarded. The reads with [] below
    // depend on this: on a const object, [] with an absent key is undefined behaviour.
    if (rewarded != value.contains(key)) {
      throw Bad{at, rewarded ? std::string("a rewarded creative needs \"") + key + "\""
                             : std::string("only a rewarded creative has \"") + key + "\""};
    }
  }
  if (rewarded) {
    creative.frames = Images(value["frames"], at + ".frames", hasFile);
    creative.durationSeconds = Integer(value["duration_seconds"], at + ".duration_seconds", 1, 300);
    const json& reward = value["reward"];
    OnlyKeys(reward, at + ".reward", {"type", "amount"});
    creative.rewardType = String(Required(reward, at + ".reward", "type"), at + ".reward.type");
    if (creative.rewardType.empty() || creative.rewardType.size() > 32 ||
        creative.rewardType.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos) {
      throw Bad{at + ".reward.type", "must be 1 to 32 of a-z _"};
    }
    creative.rewardAmount =
        Integer(Required(reward, at + ".reward", "amount"), at + ".reward.amount", 1, 1000000);
  }
  return creative;
}

AdCatalog ReadCatalog(const json& root, const std::function<bool(const std::string&)>& hasFile) {
  OnlyKeys(root, "the file", {"units", "creatives"});
  AdCatalog catalog;
  const json& creatives = Required(root, "the file", "creatives");
  if (!creatives.is_array() || creatives.size() > 1000) {
    throw Bad{"creatives", "must be a list of at most 1000 creatives"};
  }
  for (std::size_t i = 0; i < creatives.size(); ++i) {
    const std::string at = "creatives[" + std::to_string(i) + "]";
    Creative creative = ReadCreative(creatives[i], at, hasFile);
    // Compares with each creative read so far, which the limit of 1000 keeps to at most 499500
    // comparisons for a file.
    for (const auto& other : catalog.creatives) {
      if (other.id == creative.id) throw Bad{at + ".id", creative.id + " is there twice"};
    }
    catalog.creatives.push_back(std::move(creative));
  }
  const json& units = Required(root, "the file", "units");
  if (!units.is_array() || units.size() > 1000) {
    throw Bad{"units", "must be a list of at most 1000 units"};
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::string at = "units[" + std::to_string(i) + "]";
    OnlyKeys(units[i], at, {"id", "format", "creatives"});
    AdUnit unit;
    unit.id = String(Required(units[i], at, "id"), at + ".id");
    if (!IsUnitId(unit.id)) throw Bad{at + ".id", "must be 1 to 128 letters, digits or . _ - /"};
    if (IsTestUnit(unit.id)) throw Bad{at + ".id", unit.id + " is a built-in test unit"};
    // The catalog is still being filled here, so this finds just the units read before this one.
    if (catalog.FindUnit(unit.id)) throw Bad{at + ".id", unit.id + " is there twice"};
    unit.format = Format(Required(units[i], at, "format"), at + ".format");
    const json& names = Required(units[i], at, "creatives");
    // The list may be empty, which leaves the unit without creatives, and an id named twice is
    // kept twice.
    if (!names.is_array()) throw Bad{at + ".creatives", "must be a list of creative ids"};
    for (std::size_t n = 0; n < names.size(); ++n) {
      const std::string nameAt = at + ".creatives[" + std::to_string(n) + "]";
      const std::string name = String(names[n], nameAt);
      std::size_t index = 0;
      while (index < catalog.creatives.size() && catalog.creatives[index].id != name)
        ++index;
      // The search ran off the end, so the name is still unchecked text and goes through Excerpt.
      // In the format error below, it has matched a checked id and is printed as it is.
      if (index == catalog.creatives.size()) {
        throw Bad{nameAt, "no creative \"" + Excerpt(name) + "\""};
      }
      if (catalog.creatives[index].format != unit.format) {
        throw Bad{nameAt, name + " is not a " + std::string(FormatName(unit.format)) + " creative"};
      }
      // Stores the position, not the id: a unit naming the second creative of the file holds 1.
      // The creatives must therefore keep their order for as long as the units are used.
      unit.creatives.push_back(index);
    }
    catalog.units.push_back(std::move(unit));
  }
  return catalog;
}

// "line L, column C" of a byte offset, for the JSON syntax error.
std::string LineAndColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Returns null when no unit has the id. The pointer refers into the units list, so it is no longer
// valid once that list grows or is replaced.
const AdUnit* AdCatalog::FindUnit(std::string_view id) const {
  for (const auto& unit : units) {
    if (unit.id == id) return &unit;
  }
  return nullptr;
}

bool ReadUnitsText(std::string_view text, const std::function<bool(const std::string&)>& hasFile,
                   AdCatalog& catalog, std::string& error) {
  json root;
  try {
    // The parse_error handler has to stand before the one for json::exception, its base class, or
    // the place of a syntax error would be lost.
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    // The byte the parser stopped at is one past the fault.
    error = "not valid JSON (at " + LineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0) + ")";
    return false;
  } catch (const json::exception&) {
    error = "not valid JSON (a number out of range)";
    return false;
  }
  try {
    // Assigned only after ReadCatalog has returned, so a refused file leaves the caller's catalog
    // as it was.
    catalog = ReadCatalog(root, hasFile);
  } catch (const Bad& bad) {
    error = bad.where + ": " + bad.what;
    return false;
  }
  return true;
}

// This text gets no special treatment when read: each picture it names must satisfy hasFile, and
// each unit's creatives must exist with the unit's format. An edit here has to keep the two lists
// in step.
std::string DefaultUnitsText() {
  return R"({
  "units": [
    {"id": "lapdash-pub-7304918265530417/2801436591", "format": "banner",
     "creatives": ["house-banner"]},
    {"id": "lapdash-pub-7304918265530417/5913807264", "format": "interstitial",
     "creatives": ["house-interstitial"]},
    {"id": "lapdash-pub-7304918265530417/8160275943", "format": "rewarded",
     "creatives": ["house-rewarded"]}
  ],
  "creatives": [
    {"id": "house-banner", "format": "banner", "child_safe": true,
     "images": [{"file": "banner-320x50.png", "width": 320, "height": 50},
                {"file": "banner-728x90.png", "width": 728, "height": 90}]},
    {"id": "house-interstitial", "format": "interstitial", "child_safe": true,
     "images": [{"file": "interstitial-1080x1920.png", "width": 1080, "height": 1920}]},
    {"id": "house-rewarded", "format": "rewarded", "child_safe": true,
     "images": [{"file": "rewarded-4.png", "width": 1080, "height": 1920}],
     "frames": [{"file": "rewarded-1.png", "width": 1080, "height": 1920},
                {"file": "rewarded-2.png", "width": 1080, "height": 1920},
                {"file": "rewarded-3.png", "width": 1080, "height": 1920},
                {"file": "rewarded-4.png", "width": 1080, "height": 1920}],
     "duration_seconds": 15,
     "reward": {"type": "coins", "amount": 50}}
  ]
}
)";
}

}  // namespace lapdash::server::ads
