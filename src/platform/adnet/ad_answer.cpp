/*
 * Reads an advert server's JSON answer for one requested format and refuses whatever falls outside
 * fixed limits. ParseAdAnswer checks size, syntax, fill and format in that order, then hands the
 * creative to ReadCreative, which reads images for each format and adds frames and a reward for
 * rewarded videos. The helpers write a bare reason, and ParseAdAnswer puts the common opening
 * before it. An answer without an advert is still a successful read.
 */
#include "platform/adnet/ad_answer.h"

#include <nlohmann/json.hpp>

#include "platform/json/json_file.h"

namespace lapdash {

namespace {

constexpr std::size_t kMaxPictures = 16;
constexpr std::size_t kMaxPathChars = 512;
constexpr int kMaxPictureSide = 8192;
// Bounds both a single frame and the sum of all frames.
constexpr double kMaxShowSeconds = 300;
// Compared with std::string::size, so it counts UTF-8 bytes: a text in a non-Latin script reaches
// it with fewer letters.
constexpr std::size_t kMaxTextChars = 128;

// A path on the server the game may ask: "/" then letters, digits and . _ ~ - /, never "//"
// (another host) nor a ".." segment.
bool IsServerPath(const std::string& path) {
  // The length test comes first so that path[1] exists. It also refuses a bare "/".
  if (path.size() < 2 || path.size() > kMaxPathChars || path[0] != '/' || path[1] == '/')
    return false;
  for (char c : path) {
    // Leaving out '%', '?' and '#' means that no escape, query or fragment can get in, so the
    // dot-segment test below need not consider encoded dots.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '~' || c == '-' || c == '/';
    if (!ok) return false;
  }
  // Only whole segments count: "/a/../b" and "/a/.." are refused, while "/a..b" passes.
  return path.find("/../") == std::string::npos && !path.ends_with("/..") &&
         path.find("/./") == std::string::npos;
}

bool ReadText(const nlohmann::json& object, const char* key, bool required, std::string& out,
              std::string& error) {
  // An absent optional text returns true and leaves out as it was. A text that is present must be
  // valid even when optional. An empty string passes, so a caller that needs content must test for
  // it.
  const auto it = object.find(key);
  if (it == object.end()) {
    if (required) error = std::string("no \"") + key + "\"";
    return !required;
  }
  if (!it->is_string() || it->get_ref<const std::string&>().size() > kMaxTextChars) {
    error = std::string("\"") + key + "\" is not a short text (got " + JsonExcerpt(*it) + ")";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool ReadPicture(const nlohmann::json& value, AdPicture& picture, std::string& error) {
  if (!value.is_object()) {
    error = "a picture is not an object (got " + JsonExcerpt(value) + ")";
    return false;
  }
  if (!ReadText(value, "url", true, picture.path, error)) return false;
  if (!IsServerPath(picture.path)) {
    error = "picture url " + JsonExcerpt(value["url"]) + " is not a plain path on the server";
    return false;
  }
  // Each key is paired with the field it fills, so both sides share one set of checks.
  for (const auto& [key, side] :
       {std::pair{"width", &picture.width}, {"height", &picture.height}}) {
    const auto it = value.find(key);
    // The range is tested as long long before the narrowing to int, so a huge number is refused
    // and not wrapped into range. A value such as 640.0 is not an integer to the parser and fails
    // too.
    if (it == value.end() || !it->is_number_integer() || it->get<long long>() < 1 ||
        it->get<long long>() > kMaxPictureSide) {
      error = std::string("picture ") + key + " must be 1 to " + std::to_string(kMaxPictureSide);
      return false;
    }
    *side = static_cast<int>(it->get<long long>());
  }
  return true;
}

// Serves both lists of a creative: ReadCreative passes pictures for "images" and frames for
// "frames", with null for the one not wanted. Items are appended as they are read, so the target
// must start empty and may be partly filled after a failure.
bool ReadPictures(const nlohmann::json& creative, const char* key, std::vector<AdPicture>* pictures,
                  std::vector<AdFrame>* frames, std::string& error) {
  const auto it = creative.find(key);
  if (it == creative.end() || !it->is_array() || it->empty() || it->size() > kMaxPictures) {
    error = std::string("\"") + key + "\" must be a list of 1 to " + std::to_string(kMaxPictures) +
            " pictures";
    return false;
  }
  for (const auto& item : *it) {
    AdPicture picture;
    if (!ReadPicture(item, picture, error)) return false;
    if (pictures) pictures->push_back(picture);
    if (frames) {
      const auto seconds = item.find("seconds");
      // The type is tested before the value is read, because get<double> throws on a string. Zero
      // and negative times are refused, so each frame adds to the duration.
      if (seconds == item.end() || !seconds->is_number() || !(seconds->get<double>() > 0) ||
          seconds->get<double>() > kMaxShowSeconds) {
        error = "a frame's seconds must be above 0 and at most 300";
        return false;
      }
      frames->push_back(AdFrame{picture, seconds->get<double>()});
    }
  }
  return true;
}

bool ReadCreative(const nlohmann::json& json, AdFormat format, AdCreative& creative,
                  std::string& error) {
  const auto it = json.find("creative");
  if (it == json.end() || !it->is_object()) {
    error = "a fill without a creative";
    return false;
  }
  const nlohmann::json& c = *it;
  if (!ReadText(c, "id", true, creative.id, error)) return false;
  if (!ReadText(c, "label", false, creative.label, error)) return false;
  // The test flag sits beside the creative in the answer, not inside it. A value that is not true
  // or false is ignored and does not fail the answer.
  if (const auto test = json.find("test"); test != json.end() && test->is_boolean())
    creative.test = test->get<bool>();
  if (!ReadPictures(c, "images", &creative.images, nullptr, error)) return false;
  // Banners and interstitials are complete with their images. Any frames or reward sent with them
  // are not read.
  if (format != AdFormat::Rewarded) return true;
  if (!ReadPictures(c, "frames", nullptr, &creative.frames, error)) return false;
  for (const AdFrame& frame : creative.frames)
    creative.durationSeconds += frame.seconds;
  // The limit on each frame does not bound the whole: two frames of 200 seconds pass ReadPictures,
  // but their sum of 400 is refused here.
  if (creative.durationSeconds > kMaxShowSeconds) {
    error = "the video is longer than 300 seconds";
    return false;
  }
  const auto reward = c.find("reward");
  if (reward == c.end() || !reward->is_object()) {
    error = "a rewarded video without a reward";
    return false;
  }
  // Read into a local so that creative.reward is set only once both type and amount have passed.
  AdReward paid;
  if (!ReadText(*reward, "type", true, paid.type, error)) return false;
  const auto amount = reward->find("amount");
  // ReadText accepts an empty string, so the empty type has to be caught here.
  if (paid.type.empty() || amount == reward->end() || !amount->is_number() ||
      !(amount->get<double>() > 0) || amount->get<double>() > 1e6) {
    error = "the reward needs a type and an amount above 0 and at most 1000000";
    return false;
  }
  paid.amount = amount->get<double>();
  creative.reward = paid;
  return true;
}

}  // namespace

// These words are also what ParseAdAnswer compares with the answer's "format", so changing one
// changes which answers are accepted. A value outside the enumerators yields "banner".
const char* AdFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Banner:
      return "banner";
    case AdFormat::Interstitial:
      return "interstitial";
    case AdFormat::Rewarded:
      return "rewarded";
  }
  return "banner";
}

bool ParseAdAnswer(std::string_view body, AdFormat format, AdAnswer& answer, std::string& error) {
  // The reset is needed because the lists are appended to and the duration is added up. Reusing an
  // answer without it would mix two adverts.
  answer = {};
  // Returns false so that each check can set the error and leave in one statement.
  const auto fail = [&error](const std::string& why) {
    error = "the advert server's answer cannot be used: " + why;
    return false;
  };
  if (body.size() > kMaxAdAnswerBytes) return fail("it is larger than 64 KiB");
  nlohmann::json json;
  JsonParseFailure failure;
  if (!ParseJson(body, json, failure)) {
    return fail("malformed JSON at " + std::to_string(failure.line) + ":" +
                std::to_string(failure.column) + ": " + failure.message);
  }
  if (!json.is_object()) return fail("not a JSON object (got " + JsonExcerpt(json) + ")");
  const auto fill = json.find("fill");
  if (fill == json.end() || !fill->is_boolean()) return fail("no true or false \"fill\"");
  std::string why;
  if (!fill->get<bool>()) {
    // No fill is a normal outcome: true is returned with the optional reason, and neither format
    // nor creative is looked at.
    if (!ReadText(json, "reason", false, answer.reason, why)) return fail(why);
    return true;
  }
  std::string served;
  if (!ReadText(json, "format", true, served, why)) return fail(why);
  // An advert of another format is refused before its creative is read, since the format decides
  // which parts are required. A banner served for a rewarded request ends here.
  if (served != AdFormatName(format))
    return fail("a " + ShortText(served) + " advert for a " + AdFormatName(format) + " request");
  if (!ReadCreative(json, format, answer.creative, why)) return fail(why);
  // Set last, so fill is true only with a fully checked creative. After a false return the
  // creative may be partly filled and must not be used.
  answer.fill = true;
  return true;
}

}  // namespace lapdash
