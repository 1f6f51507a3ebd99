// What the game reports of a creative it showed: impression, click or reward, as the body of
// POST /ads/v1/event: {"creative": ID, "event": "impression"|"click"|"reward"}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lapdash::server::ads {

enum class AdEventKind : std::uint8_t { Impression, Click, Reward };

struct AdEvent {
  std::string creative;
  AdEventKind kind = AdEventKind::Impression;
};

std::string_view EventName(AdEventKind kind);

// Reads the body (a JSON object with exactly those two strings, at most 4 KiB). False with error
// set to one short line that never quotes the body.
bool ReadAdEvent(std::string_view body, AdEvent& event, std::string& error);

}  // namespace lapdash::server::ads
