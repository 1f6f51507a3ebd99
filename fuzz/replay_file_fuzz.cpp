// Fuzzes the replay file's reader (ParseReplayText): the bytes as the file's text. A refused file
// is one error line of at most 1,024 bytes; a file read writes back (header, frame lines, end
// line) to text that reads back to the same replay, and writes again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/replay_file.h"

namespace {

std::string WriteBack(const lapdash::Replay& replay) {
  std::string text = lapdash::ReplayHeaderLine(replay.header);
  for (const lapdash::ReplayStep& step : replay.steps)
    text += lapdash::ReplayStepLine(step);
  if (replay.end) text += lapdash::ReplayEndLine(*replay.end);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lapdash::Replay replay;
  std::string error;
  if (!lapdash::ParseReplayText("fuzz.replay", text, replay, error)) {
    if (error.empty() || error.size() > 1024 || error.find('\n') != std::string::npos) {
      std::fprintf(stderr, "not one short error line: %s\n", error.c_str());
      std::abort();
    }
    return 0;
  }
  const std::string written = WriteBack(replay);
  lapdash::Replay again;
  if (!lapdash::ParseReplayText("fuzz.replay", written, again, error)) {
    std::fprintf(stderr, "a replay read does not read back: %s\n", error.c_str());
    std::abort();
  }
  if (again.frames != replay.frames || again.steps.size() != replay.steps.size() ||
      WriteBack(again) != written) {
    std::fprintf(stderr, "a replay read back is another one\n");
    std::abort();
  }
  return 0;
}
