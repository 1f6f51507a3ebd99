// What the advert tests share: the real server on a data folder of its own, and asking it for an
// advert.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace lapdash::server::ads {

inline constexpr const char* kProductionBanner = "lapdash-pub-7304918265530417/2801436591";
inline constexpr const char* kProductionInterstitial = "lapdash-pub-7304918265530417/5913807264";
inline constexpr const char* kProductionRewarded = "lapdash-pub-7304918265530417/8160275943";
inline constexpr const char* kTestBanner = "lapdash-pub-0000000000000000/1000000001";
inline constexpr const char* kTestInterstitial = "lapdash-pub-0000000000000000/1000000002";
inline constexpr const char* kTestRewarded = "lapdash-pub-0000000000000000/1000000003";

struct Answer {
  int status = 0;
  std::string body;
  nlohmann::json json;  // discarded when the body is not JSON
};

inline Answer Ask(httplib::Client& client, const std::string& pathAndQuery) {
  Answer out;
  auto result = client.Get(pathAndQuery.c_str());
  if (!result) return out;
  out.status = result->status;
  out.body = result->body;
  out.json = nlohmann::json::parse(out.body, nullptr, false);
  return out;
}

inline std::string AdQuery(const std::string& format, const std::string& unit,
                           const std::string& extra = "") {
  return "/ads/v1/ad?format=" + format + "&unit=" + httplib::detail::encode_query_param(unit) +
         extra;
}

// The width and height a PNG's header claims; {0, 0} when it is not a PNG.
inline std::pair<int, int> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  const auto at = [&bytes](std::size_t i) {
    return (static_cast<unsigned char>(bytes[i]) << 24) |
           (static_cast<unsigned char>(bytes[i + 1]) << 16) |
           (static_cast<unsigned char>(bytes[i + 2]) << 8) |
           static_cast<unsigned char>(bytes[i + 3]);
  };
  return {static_cast<int>(at(16)), static_cast<int>(at(20))};
}

}  // namespace lapdash::server::ads
