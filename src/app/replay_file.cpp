#include "app/replay_file.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/json/json_file.h"

namespace lapdash {

namespace {

using Json = nlohmann::json;

constexpr std::array<const char*, static_cast<std::size_t>(Key::Count)> kKeyNames = {
    "Space", "Escape", "Return", "Left", "Right", "Up", "Down", "Backspace"};
constexpr std::size_t kMaxPathBytes = 1024;
constexpr std::size_t kMaxWatches = 256;
constexpr double kMaxStepSeconds = 3600.0;
constexpr double kMaxPointer = 1e6;  // window pixels either way; a drag may leave the window
constexpr int kMaxSide = 8192;
constexpr int kMaxSceneIndex = 1'000'000;

std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json KeyList(std::uint32_t bits) {
  Json list = Json::array();
  for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
    if ((bits >> i) & 1u) list.push_back(kKeyNames[i]);
  }
  return list;
}

// The reader of one file: each check that fails sets the one error line and answers false.
class Reader {
 public:
  Reader(const std::string& path, Replay& out, std::string& error)
      : path_(path), out_(out), error_(error) {}

  bool Read(std::string_view text) {
    if (text.size() > kMaxReplayBytes) {
      return Fail(fmt::format("the file is {} bytes, more than the {} MiB a replay may hold",
                              text.size(), kMaxReplayBytes >> 20));
    }
    if (text.empty()) return Fail("the file is empty; a replay starts with its header line");
    std::size_t at = 0;
    while (at < text.size()) {
      ++line_;
      const std::size_t end = std::min(text.find('\n', at), text.size());
      if (!ReadLine(text.substr(at, end - at))) return false;
      at = end + 1;
    }
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    error_ = line_ > 0 ? fmt::format("{}:{}: {}", path_, line_, why) : path_ + ": " + why;
    return false;
  }

  bool ReadLine(std::string_view text) {
    if (text.empty()) return Fail("empty line; each line is one JSON object");
    if (out_.end) return Fail("a line after the end line");
    Json value;
    JsonParseFailure failure;
    if (!ParseJson(text, value, failure)) {
      error_ = fmt::format("{}:{}:{}: malformed JSON: {}", path_, line_, failure.column,
                           ShortText(failure.message, 200));
      return false;
    }
    if (!value.is_object())
      return Fail("each line must be a JSON object, not " + JsonExcerpt(value));
    if (line_ == 1) return ReadHeader(value);
    if (value.contains("end")) return ReadEnd(value);
    return ReadStep(value);
  }

  bool OnlyKeys(const Json& object, std::initializer_list<const char*> keys, const char* what) {
    for (const auto& [key, item] : object.items()) {
      bool known = false;
      for (const char* k : keys)
        known = known || key == k;
      if (!known) return Fail(fmt::format("unknown key '{}' in {}", ShortText(key), what));
    }
    return true;
  }

  bool Text(const Json& value, const char* key, std::size_t limit, std::string& out) {
    if (!value.is_string())
      return Fail(fmt::format("'{}' must be a string, not {}", key, JsonExcerpt(value)));
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > limit) return Fail(fmt::format("'{}' is longer than {} bytes", key, limit));
    out = text;
    return true;
  }

  bool PathText(const Json& value, const char* key, std::string& out) {
    if (!Text(value, key, kMaxPathBytes, out)) return false;
    for (char c : out) {
      if (static_cast<unsigned char>(c) < 0x20) {
        return Fail(fmt::format("'{}' holds a control character: '{}'", key, ShortText(out)));
      }
    }
    return true;
  }

  bool Bool(const Json& value, const char* key, bool& out) {
    if (!value.is_boolean())
      return Fail(fmt::format("'{}' must be true or false, not {}", key, JsonExcerpt(value)));
    out = value.get<bool>();
    return true;
  }

  bool Whole(const Json& value, const char* key, std::int64_t low, std::int64_t high,
             std::int64_t& out) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)) {
      out = static_cast<std::int64_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer() && !value.is_number_unsigned()) {
      out = value.get<std::int64_t>();
    } else {
      return Fail(fmt::format("'{}' must be a whole number {} to {}, not {}", key, low, high,
                              JsonExcerpt(value)));
    }
    if (out < low || out > high) {
      return Fail(fmt::format("'{}' must be a whole number {} to {}, not {}", key, low, high, out));
    }
    return true;
  }

  bool Number(const Json& value, const char* key, double low, double high, double& out) {
    if (!value.is_number())
      return Fail(fmt::format("'{}' must be a number, not {}", key, JsonExcerpt(value)));
    out = value.get<double>();
    if (!(out >= low && out <= high)) {
      return Fail(fmt::format("'{}' must be {} to {}, not {}", key, low, high, JsonExcerpt(value)));
    }
    return true;
  }

  bool Size(const Json& value, int& width, int& height) {
    if (!value.is_array() || value.size() != 2) {
      return Fail("'size' must be [WIDTH, HEIGHT], not " + JsonExcerpt(value));
    }
    std::int64_t w = 0, h = 0;
    if (!Whole(value[0], "size", 1, kMaxSide, w) || !Whole(value[1], "size", 1, kMaxSide, h)) {
      return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
  }

  bool ReadHeader(const Json& value) {
    ReplayHeader& h = out_.header;
    if (!value.contains("lapdashReplay")) {
      return Fail("the first line is not a replay's header (it has no 'lapdashReplay' version)");
    }
    const Json& version = value["lapdashReplay"];
    if (!version.is_number_integer() || version.get<std::int64_t>() != kReplayVersion) {
      return Fail(fmt::format("replay version {} is not one this game reads (it reads {})",
                              JsonExcerpt(version), kReplayVersion));
    }
    if (!OnlyKeys(value,
                  {"lapdashReplay", "command", "scene", "sceneList", "seed", "size", "prefs",
                   "watch", "summary", "online", "autopilot", "demo"},
                  "the header")) {
      return false;
    }
    for (const char* key : {"command", "scene", "seed", "size"}) {
      if (!value.contains(key)) return Fail(fmt::format("the header has no '{}'", key));
    }
    if (!Text(value["command"], "command", 16, h.command)) return false;
    if (h.command != "sim" && h.command != "play") {
      return Fail("'command' must be \"sim\" or \"play\", not " + JsonExcerpt(value["command"]));
    }
    if (!PathText(value["scene"], "scene", h.scene)) return false;
    if (h.scene.empty()) return Fail("'scene' is empty");
    if (value.contains("sceneList") && !PathText(value["sceneList"], "sceneList", h.sceneList)) {
      return false;
    }
    const Json& seed = value["seed"];
    if (seed.is_number_unsigned()) {
      h.seed = seed.get<std::uint64_t>();
    } else if (seed.is_number_integer() && seed.get<std::int64_t>() >= 0) {
      h.seed = static_cast<std::uint64_t>(seed.get<std::int64_t>());
    } else {
      return Fail("'seed' must be a whole number 0 to 18446744073709551615, not " +
                  JsonExcerpt(seed));
    }
    if (!Size(value["size"], h.width, h.height)) return false;
    if (value.contains("prefs") && !value["prefs"].is_null()) {
      std::string prefs;
      if (!Text(value["prefs"], "prefs", kMaxReplayPrefsBytes, prefs)) return false;
      h.prefs = std::move(prefs);
    }
    if (value.contains("watch")) {
      const Json& watch = value["watch"];
      if (!watch.is_array() || watch.size() > kMaxWatches) {
        return Fail(fmt::format("'watch' must be a list of at most {} paths, not {}", kMaxWatches,
                                JsonExcerpt(watch)));
      }
      for (const Json& item : watch) {
        std::string path;
        if (!PathText(item, "watch", path)) return false;
        h.watch.push_back(std::move(path));
      }
    }
    if (value.contains("summary") && !Bool(value["summary"], "summary", h.summary)) return false;
    if (value.contains("online") && !Bool(value["online"], "online", h.online)) return false;
    if (value.contains("autopilot") && !Bool(value["autopilot"], "autopilot", h.autopilot)) {
      return false;
    }
    if (value.contains("demo") && !Bool(value["demo"], "demo", h.demo)) return false;
    return true;
  }

  bool Keys(const Json& value, const char* key, std::uint32_t& bits) {
    if (!value.is_array())
      return Fail(fmt::format("'{}' must be a list of key names, not {}", key, JsonExcerpt(value)));
    bits = 0;
    for (const Json& item : value) {
      std::size_t i = 0;
      while (i < kKeyNames.size() &&
             !(item.is_string() && item.get_ref<const std::string&>() == kKeyNames[i]))
        ++i;
      if (i == kKeyNames.size()) {
        return Fail(fmt::format("'{}' names an unknown key: {}", key, JsonExcerpt(item)));
      }
      bits |= 1u << i;
    }
    return true;
  }

  bool ReadInput(const Json& value, InputState& input) {
    if (!value.is_object()) return Fail("'input' must be an object, not " + JsonExcerpt(value));
    if (!OnlyKeys(
            value,
            {"keysDown", "keysHeld", "pointerDown", "pointerHeld", "pointerUp", "x", "y", "text"},
            "'input'")) {
      return false;
    }
    for (const char* key :
         {"keysDown", "keysHeld", "pointerDown", "pointerHeld", "pointerUp", "x", "y", "text"}) {
      if (!value.contains(key)) return Fail(fmt::format("'input' has no '{}'", key));
    }
    double x = 0.0, y = 0.0;
    if (!Keys(value["keysDown"], "keysDown", input.keysDown) ||
        !Keys(value["keysHeld"], "keysHeld", input.keysHeld) ||
        !Bool(value["pointerDown"], "pointerDown", input.pointerDown) ||
        !Bool(value["pointerHeld"], "pointerHeld", input.pointerHeld) ||
        !Bool(value["pointerUp"], "pointerUp", input.pointerUp) ||
        !Number(value["x"], "x", -kMaxPointer, kMaxPointer, x) ||
        !Number(value["y"], "y", -kMaxPointer, kMaxPointer, y) ||
        !Text(value["text"], "text", kMaxReplayTextBytes, input.textTyped)) {
      return false;
    }
    input.pointerX = static_cast<float>(x);
    input.pointerY = static_cast<float>(y);
    return true;
  }

  bool ReadStep(const Json& value) {
    if (!OnlyKeys(value, {"frames", "dt", "input", "size", "scene"}, "a frame line")) return false;
    if (!value.contains("dt")) return Fail("a frame line has no 'dt' (its seconds of real time)");
    ReplayStep step;
    if (!Number(value["dt"], "dt", 0.0, kMaxStepSeconds, step.dt)) return false;
    if (value.contains("frames") &&
        !Whole(value["frames"], "frames", 1, kMaxReplayFrames, step.frames)) {
      return false;
    }
    const bool single =
        value.contains("input") || value.contains("size") || value.contains("scene");
    if (single && step.frames != 1) {
      return Fail("a line with 'input', 'size' or 'scene' is one frame ('frames' must be 1)");
    }
    if (value.contains("input")) {
      InputState input;
      if (!ReadInput(value["input"], input)) return false;
      step.input = std::move(input);
    }
    if (value.contains("size")) {
      int w = 0, h = 0;
      if (!Size(value["size"], w, h)) return false;
      step.width = w;
      step.height = h;
    }
    if (value.contains("scene")) {
      std::int64_t scene = 0;
      if (!Whole(value["scene"], "scene", -1, kMaxSceneIndex, scene)) return false;
      step.scene = static_cast<int>(scene);
    }
    if (step.frames > kMaxReplayFrames - out_.frames) {
      return Fail(fmt::format("the replay holds more than {} frames", kMaxReplayFrames));
    }
    out_.frames += step.frames;
    out_.steps.push_back(std::move(step));
    return true;
  }

  bool ReadEnd(const Json& value) {
    if (!OnlyKeys(value, {"end"}, "the end line")) return false;
    const Json& e = value["end"];
    if (!e.is_object()) return Fail("'end' must be an object, not " + JsonExcerpt(e));
    if (!OnlyKeys(e, {"frames", "taps", "time"}, "'end'")) return false;
    for (const char* key : {"frames", "taps", "time"}) {
      if (!e.contains(key)) return Fail(fmt::format("'end' has no '{}'", key));
    }
    ReplayEnd end;
    if (!Whole(e["frames"], "frames", 0, kMaxReplayFrames, end.frames) ||
        !Whole(e["taps"], "taps", 0, kMaxReplayFrames, end.taps) ||
        !Number(e["time"], "time", 0.0, 1e12, end.time)) {
      return false;
    }
    if (end.frames != out_.frames) {
      return Fail(fmt::format("the end line counts {} frames, but the file holds {}", end.frames,
                              out_.frames));
    }
    if (end.taps > end.frames) return Fail("the end line counts more taps than frames");
    out_.end = end;
    return true;
  }

  const std::string& path_;
  Replay& out_;
  std::string& error_;
  std::int64_t line_ = 0;
};

}  // namespace

bool ParseReplayText(const std::string& path, std::string_view text, Replay& out,
                     std::string& error) {
  Replay replay;
  if (!Reader(path, replay, error).Read(text)) return false;
  out = std::move(replay);
  return true;
}

bool ReadReplayFile(const std::string& path, Replay& out, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxReplayBytes) {
    error = fmt::format("{}: the file is {} bytes, more than the {} MiB a replay may hold", path,
                        size, kMaxReplayBytes >> 20);
    return false;
  }
  std::string text;
  if (!ReadTextFile(path, text, error)) return false;
  return ParseReplayText(path, text, out, error);
}

std::string ReplayHeaderLine(const ReplayHeader& h) {
  Json line = {{"lapdashReplay", kReplayVersion},
               {"command", h.command},
               {"scene", h.scene},
               {"sceneList", h.sceneList},
               {"seed", h.seed},
               {"size", {h.width, h.height}},
               {"prefs", h.prefs ? Json(*h.prefs) : Json(nullptr)},
               {"watch", h.watch},
               {"summary", h.summary},
               {"online", h.online},
               {"autopilot", h.autopilot},
               {"demo", h.demo}};
  return Dump(line) + "\n";
}

std::string ReplayStepLine(const ReplayStep& step) {
  Json line = {{"dt", step.dt}};
  if (step.frames != 1) line["frames"] = step.frames;
  if (step.input) {
    const InputState& in = *step.input;
    line["input"] = {{"keysDown", KeyList(in.keysDown)},
                     {"keysHeld", KeyList(in.keysHeld)},
                     {"pointerDown", in.pointerDown},
                     {"pointerHeld", in.pointerHeld},
                     {"pointerUp", in.pointerUp},
                     {"x", static_cast<double>(in.pointerX)},
                     {"y", static_cast<double>(in.pointerY)},
                     {"text", in.textTyped.substr(0, kMaxReplayTextBytes)}};
  }
  if (step.width && step.height) line["size"] = {*step.width, *step.height};
  if (step.scene) line["scene"] = *step.scene;
  return Dump(line) + "\n";
}

std::string ReplayEndLine(const ReplayEnd& end) {
  return Dump(Json{{"end", {{"frames", end.frames}, {"taps", end.taps}, {"time", end.time}}}}) +
         "\n";
}

}  // namespace lapdash
