// Fuzzes the game's reader of the advert server's answers: a refusal must be one short line; a
// fill of each format must hold only plain server paths and, for a rewarded video, its frames,
// a duration of at most 300 s and a reward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/adnet/ad_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lapdash;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (AdFormat format : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) {
    AdAnswer answer;
    std::string error;
    if (!ParseAdAnswer(body, format, answer, error)) {
      fuzz::CheckErrorLine(error);
      continue;
    }
    if (!answer.fill) continue;
    const AdCreative& c = answer.creative;
    if (c.images.empty()) std::abort();
    for (const AdPicture& p : c.images) {
      if (p.path.size() < 2 || p.path[0] != '/' || p.path[1] == '/') std::abort();
      if (p.width < 1 || p.height < 1) std::abort();
    }
    if (format == AdFormat::Rewarded &&
        (c.frames.empty() || !c.reward || !(c.durationSeconds > 0) || c.durationSeconds > 300))
      std::abort();
  }
  return 0;
}
