/*
 * Builds the JSON bodies of the advert routes as strings. FillAnswer puts the creative's data
 * inside an envelope that repeats the request's format and unit. Pictures makes the address and
 * size entries for both the still images and a rewarded creative's frames, and the frames then get
 * their showing time added. Optional keys are left out instead of being written empty.
 */
#include "server/ads/ad_answer.h"

#include <nlohmann/json.hpp>

namespace lapdash::server::ads {

namespace {

using nlohmann::json;

json Pictures(const std::vector<CreativeImage>& images) {
  // Made an array from the start, so an empty list is written as [] and not as null.
  json list = json::array();
  for (const auto& image : images) {
    list.push_back({{"url", "/ads/v1/creatives/" + image.file},
                    {"width", image.width},
                    {"height", image.height}});
  }
  return list;
}

}  // namespace

std::string FillAnswer(const AdRequest& request, const Creative& creative) {
  json body = json::object();
  body["id"] = creative.id;
  body["images"] = Pictures(creative.images);
  body["child_safe"] = creative.childSafe;
  if (!creative.clickUrl.empty()) body["click_url"] = creative.clickUrl;
  if (creative.test) body["label"] = "Test Ad";
  if (creative.format == AdFormat::Rewarded) {
    json frames = Pictures(creative.frames);
    // Each frame is shown for an equal share of the video's length.
    const double share = static_cast<double>(creative.durationSeconds) /
                         static_cast<double>(creative.frames.empty() ? 1 : creative.frames.size());
    // A 15 second video of 4 frames gives 3.75 seconds to each.
    for (auto& frame : frames)
      frame["seconds"] = share;
    body["frames"] = std::move(frames);
    body["duration_seconds"] = creative.durationSeconds;
    body["reward"] = {{"type", creative.rewardType}, {"amount", creative.rewardAmount}};
  }
  const json answer = {{"fill", true},
                       {"format", std::string(FormatName(request.format))},
                       {"unit", request.unit},
                       {"test", creative.test},
                       {"creative", std::move(body)}};
  return answer.dump();
}

std::string NoFillAnswer(std::string_view reason) {
  return json{{"fill", false}, {"reason", std::string(reason)}}.dump();
}

std::string ErrorAnswer(std::string_view message) {
  return json{{"error", std::string(message)}}.dump();
}

}  // namespace lapdash::server::ads
