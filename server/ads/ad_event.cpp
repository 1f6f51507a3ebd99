/*
 * Turns a posted event body into an AdEvent, checking size, JSON shape, keys, creative id and kind
 * in that order. EventName supplies both the names accepted here and those the server writes to
 * its log and answers.
 */
#include "server/ads/ad_event.h"

#include <nlohmann/json.hpp>

namespace lapdash::server::ads {

std::string_view EventName(AdEventKind kind) {
  switch (kind) {
    case AdEventKind::Impression:
      return "impression";
    case AdEventKind::Click:
      return "click";
    case AdEventKind::Reward:
      return "reward";
  }
  return "impression";
}

bool ReadAdEvent(std::string_view body, AdEvent& event, std::string& error) {
  if (body.size() > 4096) {
    error = "the event is larger than 4 KiB";
    return false;
  }
  // The false argument turns exceptions off, so malformed text comes back as a discarded value and
  // takes the same refusal as an array or a number.
  const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    error = "the event must be a JSON object {\"creative\": ID, \"event\": KIND}";
    return false;
  }
  for (const auto& [key, item] : value.items()) {
    if (key != "creative" && key != "event") {
      error = "the event has a key other than creative and event";
      return false;
    }
  }
  const auto creative = value.find("creative");
  if (creative == value.end() || !creative->is_string() ||
      creative->get_ref<const std::string&>().empty() ||
      creative->get_ref<const std::string&>().size() > 64) {
    error = "creative must be a creative id";
    return false;
  }
  const auto kind = value.find("event");
  if (kind == value.end() || !kind->is_string()) {
    error = "event must be impression, click or reward";
    return false;
  }
  // Matching goes through EventName, so a new kind must be added to this list as well as to the
  // switch. event is written only on a match; a refusal leaves it as it was.
  for (AdEventKind k : {AdEventKind::Impression, AdEventKind::Click, AdEventKind::Reward}) {
    if (EventName(k) == kind->get_ref<const std::string&>()) {
      event.creative = creative->get<std::string>();
      event.kind = k;
      return true;
    }
  }
  error = "event must be impression, click or reward";
  return false;
}

}  // namespace lapdash::server::ads
