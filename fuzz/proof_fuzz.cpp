// Fuzzes the level proof's readers: the bytes as a race's summary line (ReadRaceRun) and as the
// document whose proof section is rewritten (ReplaceProofSection). A line read either gives a
// race or says why not in one line; a rewritten document keeps everything outside the section,
// holds the section once between the markers, and rewriting it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/prove_report.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const lapdash::RaceRun run = lapdash::ReadRaceRun(text);
  if (run.ok && !run.error.empty()) Fail("a race read still has an error");
  if (!run.ok && (run.error.empty() || run.error.find('\n') != std::string::npos))
    Fail("a refused line is not one line of reason");

  const std::string section = "### N1\n\nsection\n";
  const std::string once = lapdash::ReplaceProofSection(text, section);
  const std::string twice = lapdash::ReplaceProofSection(once, section);
  if (once != twice) Fail("rewriting the section twice changed the document");
  const std::string wrapped =
      std::string(lapdash::kProofBegin) + "\n" + section + std::string(lapdash::kProofEnd);
  if (once.find(wrapped) == std::string::npos) Fail("the section is not between the markers");
  // What stood before the first begin marker stays as it was.
  const std::size_t begin = text.find(lapdash::kProofBegin);
  const std::string head = text.substr(0, begin == std::string::npos ? 0 : begin);
  if (once.compare(0, head.size(), head) != 0) Fail("the text before the section changed");
  return 0;
}
