// What the fuzz targets share: a scratch folder of their own for the files a reader reads, and
// a quiet log (the readers log every bad input, and the fuzzer feeds millions of them).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/log/log.h"

namespace lapdash::fuzz {

// The scratch folder of this process, made on first use and removed when the process ends.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lapdash-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

// Writes the fuzzer's bytes to name under the scratch folder (making its folders); its path.
inline std::string WriteScratch(const std::string& name, const std::uint8_t* data,
                                std::size_t size) {
  const std::filesystem::path file = ScratchDir() / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) std::abort();
  return file.string();
}

// Keeps log lines off stderr and out of any log file.
inline void QuietLog() {
  SetLogToStderr(false);
  SetLogFile("");
}

// Error lines are short whatever the input: they echo excerpts of values and names.
constexpr std::size_t kMaxErrorLine = 1024;

// Fails the run (the fuzzer keeps the input) when a reader's error is not one short line.
inline void CheckErrorLine(const std::string& error) {
  if (error.empty() || error.size() > kMaxErrorLine || error.find('\n') != std::string::npos) {
    std::fprintf(stderr, "not one short error line (%zu bytes): %.400s\n", error.size(),
                 error.c_str());
    std::abort();
  }
}

}  // namespace lapdash::fuzz
