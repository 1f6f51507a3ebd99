// The trace of a headless run: one JSON line per frame and a summary line, byte for byte the same
// for the same run.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace lapdash {

class Engine;
class RaceWatch;
struct Time;

// A number as the trace writes it: the shortest text that reads back to the same value, as a
// 32-bit float when the value is one (0.1f is "0.1"), always with a "." or an exponent; "null"
// for a value that is not finite.
std::string FormatTraceNumber(double value);

// Compact JSON with numbers written by FormatTraceNumber and keys in the order JSON objects keep
// (sorted); the same value always gives the same text.
std::string FormatTraceJson(const nlohmann::json& value);

// What the summary line reports at the end of a run.
struct TraceSummary {
  std::int64_t frames = 0;        // frames run
  double time = 0.0;              // game time at the end, seconds
  double realTime = 0.0;          // real time at the end, seconds
  float timeScale = 1.0f;         // time scale at the end
  int taps = 0;                   // frames in which a tap went down
  std::size_t objects = 0;        // live objects at the end
  std::size_t activeObjects = 0;  // of which active in the hierarchy
  std::size_t components = 0;     // live components at the end
  std::size_t routines = 0;       // routines still running
  std::size_t delayedCalls = 0;   // delayed calls still pending
  std::uint64_t seed = 0;         // the seed of the run
  nlohmann::json race;            // a race scene's outcome (RaceSummary), else null
};

// The summary line's values at the end of a run of frames frames, with taps frames of a tap and
// the run's seed: the engine's clocks and what is live in it, and a race scene's outcome.
TraceSummary SummarizeRun(Engine& engine, std::int64_t frames, int taps, std::uint64_t seed,
                          const RaceWatch* watch = nullptr);

// Writes trace lines to a stream.
class TraceWriter {
 public:
  // A writer to out (not owned).
  explicit TraceWriter(std::ostream& out) : out_(out) {}

  // {"frame":N,"time":..,"realTime":..,"timeScale":..,"tap":..,"watch":{"path":value,...}}
  void WriteFrame(const Time& time, bool tap,
                  const std::vector<std::pair<std::string, nlohmann::json>>& watch);

  // {"summary":{...}}
  void WriteSummary(const TraceSummary& summary);

 private:
  std::ostream& out_;
  std::string line_;  // reused between lines
};

}  // namespace lapdash
