#include "app/trace_writer.h"

#include <fmt/format.h>

#include <cmath>

#include "app/race_summary.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"

namespace lapdash {

namespace {

void AppendString(std::string& out, const std::string& text) {
  // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
  // would throw and end the trace on a badly encoded name.
  out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendJson(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        AppendString(out, key);
        out += ':';
        AppendJson(out, item);
      }
      out += '}';
      break;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        AppendJson(out, value[i]);
      }
      out += ']';
      break;
    }
    // Only floats need the trace's own form: a float 3.0 is written 3.0, while an integer 3 goes
    // to the default case and stays 3.
    case nlohmann::json::value_t::number_float:
      out += FormatTraceNumber(value.get<double>());
      break;
    case nlohmann::json::value_t::string:
      AppendString(out, value.get_ref<const std::string&>());
      break;
    default:
      out += value.dump();
      break;
  }
}

}  // namespace

TraceSummary SummarizeRun(Engine& engine, std::int64_t frames, int taps, std::uint64_t seed,
                          const RaceWatch* watch) {
  TraceSummary s;
  const Time& time = engine.GetTime();
  s.frames = frames;
  s.time = time.time;
  s.realTime = time.realtimeSinceStartup;
  s.timeScale = time.timeScale;
  s.taps = taps;
  s.seed = seed;
  for (const auto& object : engine.Objects()) {
    if (object->IsBeingDestroyed()) continue;
    ++s.objects;
    if (object->ActiveInHierarchy()) ++s.activeObjects;
    for (const auto& c : object->Components()) {
      if (!c->IsBeingDestroyed()) ++s.components;
    }
  }
  s.routines = engine.Routines().Count();
  s.delayedCalls = engine.Delayed().PendingCount();
  s.race = RaceSummary(engine, watch);
  return s;
}

std::string FormatTraceNumber(double value) {
  if (!std::isfinite(value)) return "null";
  const auto single = static_cast<float>(value);
  // A value that survives the trip through float is printed as one: 0.1f widened to double is
  // 0.10000000149011612, yet it comes out as 0.1. Other values keep their full double digits.
  std::string text =
      static_cast<double>(single) == value ? fmt::format("{}", single) : fmt::format("{}", value);
  // Whole numbers format without a point, so 3 becomes 3.0; 1e+20 already holds an "e" and is left
  // alone.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string FormatTraceJson(const nlohmann::json& value) {
  std::string out;
  AppendJson(out, value);
  return out;
}

void TraceWriter::WriteFrame(const Time& time, bool tap,
                             const std::vector<std::pair<std::string, nlohmann::json>>& watch) {
  line_.clear();
  line_ += "{\"frame\":";
  line_ += std::to_string(time.frameCount);
  line_ += ",\"time\":" + FormatTraceNumber(time.time);
  line_ += ",\"realTime\":" + FormatTraceNumber(time.realtimeSinceStartup);
  line_ += ",\"timeScale\":" + FormatTraceNumber(time.timeScale);
  line_ += tap ? ",\"tap\":true" : ",\"tap\":false";
  line_ += ",\"watch\":{";
  for (std::size_t i = 0; i < watch.size(); ++i) {
    if (i > 0) line_ += ',';
    AppendString(line_, watch[i].first);
    line_ += ':';
    AppendJson(line_, watch[i].second);
  }
  line_ += "}}\n";
  out_ << line_;
}

void TraceWriter::WriteSummary(const TraceSummary& s) {
  // Doubled braces are fmt's escape for a single one. The race text brings its own leading comma,
  // so a null race leaves out the key altogether.
  out_ << fmt::format(
      "{{\"summary\":{{\"frames\":{},\"time\":{},\"realTime\":{},\"timeScale\":{},\"taps\":{},"
      "\"objects\":{},\"activeObjects\":{},\"components\":{},\"routines\":{},"
      "\"delayedCalls\":{},\"seed\":{}{}}}}}\n",
      s.frames, FormatTraceNumber(s.time), FormatTraceNumber(s.realTime),
      FormatTraceNumber(s.timeScale), s.taps, s.objects, s.activeObjects, s.components, s.routines,
      s.delayedCalls, s.seed,
      s.race.is_null() ? std::string() : ",\"race\":" + FormatTraceJson(s.race));
  out_.flush();
}

}  // namespace lapdash
