/*
 * Turns controller JSON into a checked, immutable AnimController. LoadAnimController reads the
 * file and lays it over its chain of base files, then passes the merged document to
 * ParseAnimController, which runs a ControllerReader over it. The reader works section by section
 * and resolves names to indices as it goes, so a section must come after the ones it refers to.
 * The first problem ends the work with a null result and one message in the caller's error string.
 */
#include "platform/anim/anim_controller.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/json/json_file.h"

namespace lapdash {
namespace {

using Json = nlohmann::json;

// Reads one controller, stopping at the first problem with its message in error.
class ControllerReader {
 public:
  // Both arguments are kept as references, so the path and the error string must outlive the
  // reader.
  ControllerReader(const std::string& path, std::string& error) : path_(path), error_(error) {}

  std::shared_ptr<const AnimController> Read(const Json& doc) {
    auto controller = std::make_shared<AnimController>();
    controller->path = path_;
    // The readers fill the controller through this raw pointer, which the local shared_ptr keeps
    // alive for the length of Read.
    out_ = controller.get();
    if (!doc.is_object()) return Fail("", "expected an object");
    for (const auto& [key, value] : doc.items()) {
      (void)value;
      // "base" and "clipEvents" pass this check but are not read below; ReadMerged acts on them
      // before the document gets here.
      if (key != "rig" && key != "triggers" && key != "clips" && key != "states" &&
          key != "transitions" && key != "entry" && key != "base" && key != "clipEvents") {
        return Fail(key, "unknown key");
      }
    }
    // The order matters: clips look up bones from the rig, states look up clips, and entry and
    // transitions look up states and triggers. The chain stops at the first false, which leaves
    // that reader's message in error_.
    if (!ReadRig(doc) || !ReadTriggers(doc) || !ReadClips(doc) || !ReadStates(doc) ||
        !ReadEntry(doc) || !ReadTransitions(doc)) {
      return nullptr;
    }
    // Numbers the events of the whole file in one run, which the Animator uses to index its
    // per-event "already logged" flags. Clips with 2, 0 and 3 events get firstEvent 0, 2 and 2,
    // and eventCount ends at 5.
    for (AnimClip& clip : controller->clips) {
      clip.firstEvent = controller->eventCount;
      controller->eventCount += static_cast<int>(clip.events.size());
    }
    return controller;
  }

 private:
  // Returns null so that Read can return the call directly; the bool readers write "return
  // Fail(...), false" to drop the null and report failure.
  std::nullptr_t Fail(const std::string& field, const std::string& message) {
    // Fields and messages hold names from the file, which may be of any length.
    const std::string shortMessage = ShortText(message, 6 * kJsonExcerptChars);
    error_ = field.empty() ? fmt::format("{}: {}", path_, shortMessage)
                           : fmt::format("{}: field '{}': {}", path_,
                                         ShortText(field, 4 * kJsonExcerptChars), shortMessage);
    return nullptr;
  }

  static std::string TypeName(const Json& v) {
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_boolean()) return "a boolean";
    if (v.is_array()) return "a list";
    if (v.is_object()) return "an object";
    return "null";
  }

  // A number a float holds (a double past the float range would not convert).
  static bool IsFloat(const Json& v) {
    // The comparison is made in double, so 1e39 is turned away before get<float> could convert it,
    // and a NaN would fail it too.
    return v.is_number() && std::fabs(v.get<double>()) <= std::numeric_limits<float>::max();
  }

  bool Number(const Json& v, const std::string& field, float& out) {
    // A wrong type and a number out of range get separate messages, and out is written only when
    // both checks pass.
    if (!v.is_number()) return Fail(field, "expected a number, got " + TypeName(v)), false;
    if (!IsFloat(v)) return Fail(field, "number " + JsonExcerpt(v) + " is out of range"), false;
    out = v.get<float>();
    return true;
  }

  bool Vec3(const Json& v, const std::string& field, Vector3& out) {
    // The size test must come before the indexing, because reading past the end of a const
    // nlohmann array is undefined.
    if (!v.is_array() || v.size() != 3 || !IsFloat(v[0]) || !IsFloat(v[1]) || !IsFloat(v[2])) {
      return Fail(field, "expected [x, y, z], got " + JsonExcerpt(v)), false;
    }
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    return true;
  }

  bool ReadRig(const Json& doc) {
    auto it = doc.find("rig");
    if (it == doc.end()) return true;  // a controller without a rig drives states only
    if (!it->is_object()) return Fail("rig", "expected an object of bone name to path"), false;
    for (const auto& [name, path] : it->items()) {
      if (!path.is_string() || path.get<std::string>().empty()) {
        return Fail("rig." + name, "expected a child path such as \"Hips/Torso\""), false;
      }
      // Name and path are pushed together, so one index serves both lists; that index is what
      // AnimTrack::bone stores.
      out_->boneNames.push_back(name);
      out_->bonePaths.push_back(path.get<std::string>());
    }
    return true;
  }

  bool ReadTriggers(const Json& doc) {
    auto it = doc.find("triggers");
    if (it == doc.end()) return true;
    if (!it->is_array()) return Fail("triggers", "expected a list of names"), false;
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& t = (*it)[i];
      const std::string field = fmt::format("triggers[{}]", i);
      if (!t.is_string() || t.get<std::string>().empty()) {
        return Fail(field, "expected a name"), false;
      }
      // Searches the triggers accepted so far, so the second of two equal names is the one
      // reported.
      if (out_->TriggerIndex(t.get<std::string>()) >= 0) {
        return Fail(field, "trigger \"" + t.get<std::string>() + "\" is listed twice"), false;
      }
      out_->triggers.push_back(t.get<std::string>());
    }
    // A trigger's position is its bit in the Animator's 64-bit mask, so index 63 is the last that
    // can be shifted into place: 64 triggers pass and 65 fail.
    if (out_->triggers.size() > kMaxAnimTriggers) {
      return Fail("triggers", fmt::format("more than {} triggers", kMaxAnimTriggers)), false;
    }
    return true;
  }

  int BoneIndex(std::string_view name) const {
    for (std::size_t i = 0; i < out_->boneNames.size(); ++i) {
      if (out_->boneNames[i] == name) return static_cast<int>(i);
    }
    return -1;
  }

  // Finds or creates the track for one bone and one kind of key, so a bone has at most two per
  // clip. The reference points into clip.tracks and may dangle after the next call that adds a
  // track, so use it at once. Callers add a key right away, and FindSpan in the Animator relies on
  // no track being empty.
  AnimTrack& TrackOf(AnimClip& clip, int bone, bool position) {
    for (AnimTrack& t : clip.tracks) {
      if (t.bone == bone && t.position == position) return t;
    }
    AnimTrack& t = clip.tracks.emplace_back();
    t.bone = bone;
    t.position = position;
    return t;
  }

  // Adds one key's poses to the tracks of the bones it names. lastTime carries the previous key's
  // time from call to call, and clip.length must already be read.
  bool ReadKey(AnimClip& clip, const Json& key, const std::string& field, float& lastTime) {
    if (!key.is_object()) return Fail(field, "expected {\"time\": ..., \"pose\": {...}}"), false;
    for (const auto& [k, v] : key.items()) {
      (void)v;
      if (k != "time" && k != "pose") return Fail(field + "." + k, "unknown key"), false;
    }
    float time = 0.0f;
    if (!key.contains("time") || !Number(key["time"], field + ".time", time)) {
      // Number has already written its own message if the time was present but bad. An empty
      // error_ therefore means the key was absent, which holds because ParseAnimController clears
      // the string first.
      if (error_.empty()) Fail(field + ".time", "missing");
      return false;
    }
    if (time < 0.0f || time > clip.length) {
      return Fail(field + ".time",
                  fmt::format("{} is outside the clip (0 to {})", time, clip.length)),
             false;
    }
    // Equal times are allowed and make a pose jump: with keys at 0, 0.5, 0.5 and 1, sampling at
    // 0.5 starts from the second of the pair.
    if (time < lastTime) return Fail(field + ".time", "keys must be in time order"), false;
    lastTime = time;
    auto pose = key.find("pose");
    if (pose == key.end() || !pose->is_object()) {
      return Fail(field + ".pose", "expected an object of bone name to pose"), false;
    }
    for (const auto& [bone, value] : pose->items()) {
      const std::string boneField = field + ".pose." + bone;
      const int index = BoneIndex(bone);
      if (index < 0) return Fail(boneField, "the rig has no bone \"" + bone + "\""), false;
      Vector3 euler;
      // A bare list is the short form for a rotation alone.
      if (value.is_array()) {
        if (!Vec3(value, boneField, euler)) return false;
        Add(TrackOf(clip, index, false), time, Quaternion::Euler(euler));
        continue;
      }
      if (!value.is_object()) {
        return Fail(boneField, "expected [x, y, z] degrees or {\"rotation\", \"position\"}"), false;
      }
      // Rotation and position go to separate tracks, so a key may give one without the other and
      // the track left out simply has no key at this time.
      for (const auto& [k, v] : value.items()) {
        if (k == "rotation") {
          if (!Vec3(v, boneField + ".rotation", euler)) return false;
          Add(TrackOf(clip, index, false), time, Quaternion::Euler(euler));
        } else if (k == "position") {
          Vector3 p;
          if (!Vec3(v, boneField + ".position", p)) return false;
          // Positions blend linearly and need no sign fix, so they skip Add; times and positions
          // must still grow together.
          AnimTrack& t = TrackOf(clip, index, true);
          t.times.push_back(time);
          t.positions.push_back(p);
        } else {
          return Fail(boneField + "." + k, "unknown key"), false;
        }
      }
    }
    return true;
  }

  static void Add(AnimTrack& track, float time, Quaternion q) {
    // Neighbouring keys on the same hemisphere, so interpolation takes the short way.
    if (!track.rotations.empty() && Quaternion::Dot(track.rotations.back(), q) < 0.0f) {
      // A quaternion and its negative are the same rotation. Keys at 0 and 350 degrees about one
      // axis have a dot product of cos 175, about -0.996, so the second is negated and the blend
      // covers 10 degrees instead of 350.
      q = {-q.x, -q.y, -q.z, -q.w};
    }
    track.times.push_back(time);
    track.rotations.push_back(q);
  }

  // Reads one event in whatever order its fields come. Without "time" it fires at 0 and without
  // "arg" it carries none, but "call" is required.
  bool ReadEvent(AnimClip& clip, const Json& e, const std::string& field) {
    if (!e.is_object()) return Fail(field, "expected {\"time\", \"call\", \"arg\"}"), false;
    AnimEvent event;
    for (const auto& [k, v] : e.items()) {
      if (k == "time") {
        if (!Number(v, field + ".time", event.time)) return false;
        if (event.time < 0.0f || event.time > clip.length) {
          return Fail(field + ".time", "outside the clip"), false;
        }
      } else if (k == "call") {
        if (!v.is_string() || v.get<std::string>().empty()) {
          return Fail(field + ".call", "expected an operation name"), false;
        }
        event.operation = v.get<std::string>();
      } else if (k == "arg") {
        if (v.is_number_integer()) {
          // Large unsigned values are caught before the signed read, where 18446744073709551615
          // would wrap to -1 and pass the range test.
          const bool huge = v.is_number_unsigned() && v.get<std::uint64_t>() > INT32_MAX;
          const std::int64_t wide = huge ? 0 : v.get<std::int64_t>();
          if (huge || wide < INT32_MIN || wide > INT32_MAX) {
            return Fail(field + ".arg", "integer " + JsonExcerpt(v) + " is out of range"), false;
          }
          event.arg = static_cast<int>(wide);
        } else if (v.is_number()) {
          if (!IsFloat(v)) {
            return Fail(field + ".arg", "number " + JsonExcerpt(v) + " is out of range"), false;
          }
          // The way the number is written picks the type: 2 is passed on as an int, 2.0 as a
          // float.
          event.arg = v.get<float>();
        } else if (v.is_string()) {
          event.arg = v.get<std::string>();
        } else {
          return Fail(field + ".arg", "expected a number or a text, got " + TypeName(v)), false;
        }
      } else {
        return Fail(field + "." + k, "unknown key"), false;
      }
    }
    // An absent "call" can't be noticed inside the loop, so it is tested once the fields are read.
    if (event.operation.empty()) return Fail(field + ".call", "missing"), false;
    clip.events.push_back(std::move(event));
    return true;
  }

  bool ReadClips(const Json& doc) {
    auto it = doc.find("clips");
    if (it == doc.end() || !it->is_object() || it->empty()) {
      return Fail("clips", "expected an object of clip name to clip"), false;
    }
    for (const auto& [name, c] : it->items()) {
      const std::string field = "clips." + name;
      // The clip is added before it is checked, which does no harm because a failure discards the
      // whole controller. The reference stays valid since nothing else is added to clips during
      // this pass.
      AnimClip& clip = out_->clips.emplace_back();
      clip.name = name;
      if (!c.is_object()) return Fail(field, "expected an object"), false;
      for (const auto& [k, v] : c.items()) {
        (void)v;
        if (k != "length" && k != "keys" && k != "events") {
          return Fail(field + "." + k, "unknown key"), false;
        }
      }
      if (!c.contains("length")) return Fail(field + ".length", "missing"), false;
      // Length is fetched by name ahead of keys and events, whose times are checked against it.
      // Handling fields in iteration order would meet "events" and "keys" first, as nlohmann keeps
      // object keys sorted.
      if (!Number(c["length"], field + ".length", clip.length)) return false;
      // Written as a negated comparison so that a NaN would be rejected as well.
      if (!(clip.length >= kMinAnimClipLength)) {
        return Fail(field + ".length", fmt::format("must be at least {} seconds, got {}",
                                                   kMinAnimClipLength, clip.length)),
               false;
      }
      if (auto keys = c.find("keys"); keys != c.end()) {
        if (!keys->is_array()) return Fail(field + ".keys", "expected a list"), false;
        float lastTime = 0.0f;
        for (std::size_t i = 0; i < keys->size(); ++i) {
          if (!ReadKey(clip, (*keys)[i], fmt::format("{}.keys[{}]", field, i), lastTime)) {
            return false;
          }
        }
      }
      if (auto events = c.find("events"); events != c.end()) {
        if (!events->is_array()) return Fail(field + ".events", "expected a list"), false;
        for (std::size_t i = 0; i < events->size(); ++i) {
          if (!ReadEvent(clip, (*events)[i], fmt::format("{}.events[{}]", field, i))) {
            return false;
          }
        }
        // Unlike keys, events may be listed in any order. The stable sort keeps events with the
        // same time in file order, which is the order they fire in.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
      }
    }
    return true;
  }

  int ClipIndex(std::string_view name) const {
    for (std::size_t i = 0; i < out_->clips.size(); ++i) {
      if (out_->clips[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  // A state's position in the list is its index, used by entryState and by both ends of a
  // transition.
  bool ReadStates(const Json& doc) {
    auto it = doc.find("states");
    if (it == doc.end() || !it->is_array() || it->empty()) {
      return Fail("states", "expected a list of states"), false;
    }
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& s = (*it)[i];
      const std::string field = fmt::format("states[{}]", i);
      if (!s.is_object()) return Fail(field, "expected an object"), false;
      AnimState state;
      for (const auto& [k, v] : s.items()) {
        if (k == "name") {
          if (!v.is_string() || v.get<std::string>().empty()) {
            return Fail(field + ".name", "expected a name"), false;
          }
          state.name = v.get<std::string>();
        } else if (k == "clip") {
          if (!v.is_string()) return Fail(field + ".clip", "expected a clip name"), false;
          state.clip = ClipIndex(v.get<std::string>());
          if (state.clip < 0) {
            return Fail(field + ".clip", "no clip named \"" + v.get<std::string>() + "\""), false;
          }
        } else if (k == "loop") {
          if (!v.is_boolean()) return Fail(field + ".loop", "expected true or false"), false;
          state.loop = v.get<bool>();
        } else if (k == "speed") {
          if (!Number(v, field + ".speed", state.speed)) return false;
          // Zero is excluded because CurrentStateLength divides by the speed, and a state at speed
          // 0 would never reach its clip's end.
          if (!(state.speed > 0.0f && state.speed <= kMaxAnimStateSpeed)) {
            return Fail(field + ".speed", fmt::format("must be above 0 and at most {}, got {}",
                                                      kMaxAnimStateSpeed, state.speed)),
                   false;
          }
        } else {
          return Fail(field + "." + k, "unknown key"), false;
        }
      }
      if (state.name.empty()) return Fail(field + ".name", "missing"), false;
      // Asked of the JSON and not of state.clip, whose default of 0 is a valid index and would
      // quietly pick the first clip.
      if (!s.contains("clip")) return Fail(field + ".clip", "missing"), false;
      if (out_->StateIndex(state.name) >= 0) {
        return Fail(field + ".name", "state \"" + state.name + "\" is listed twice"), false;
      }
      out_->states.push_back(std::move(state));
    }
    return true;
  }

  bool ReadEntry(const Json& doc) {
    auto it = doc.find("entry");
    // entryState keeps its default of 0, and ReadStates has made sure that the list is not empty.
    if (it == doc.end()) return true;  // the first state
    if (!it->is_string()) return Fail("entry", "expected a state name"), false;
    out_->entryState = out_->StateIndex(it->get<std::string>());
    if (out_->entryState < 0) {
      return Fail("entry", "no state named \"" + it->get<std::string>() + "\""), false;
    }
    return true;
  }

  // Resolves a state name to its index. The "*" for any state gives -1, the same value a failed
  // lookup gives, so callers must go by the returned bool and not by out.
  bool StateRef(const Json& v, const std::string& field, bool allowAny, int& out) {
    if (!v.is_string()) return Fail(field, "expected a state name"), false;
    const std::string name = v.get<std::string>();
    if (allowAny && name == "*") {
      out = -1;
      return true;
    }
    out = out_->StateIndex(name);
    if (out < 0) return Fail(field, "no state named \"" + name + "\""), false;
    return true;
  }

  // Keeps file order, because the Animator takes the first transition that applies. States and
  // triggers must be read by now.
  bool ReadTransitions(const Json& doc) {
    auto it = doc.find("transitions");
    if (it == doc.end()) return true;
    if (!it->is_array()) return Fail("transitions", "expected a list"), false;
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& t = (*it)[i];
      const std::string field = fmt::format("transitions[{}]", i);
      if (!t.is_object()) return Fail(field, "expected an object"), false;
      AnimTransition transition;
      bool onEnd = false;
      // These flags are needed because the defaults look like real values: from is -1, which means
      // any state, and to is 0, the first state.
      bool hasTo = false;
      bool hasFrom = false;
      for (const auto& [k, v] : t.items()) {
        if (k == "from") {
          if (!StateRef(v, field + ".from", true, transition.from)) return false;
          hasFrom = true;
        } else if (k == "to") {
          if (!StateRef(v, field + ".to", false, transition.to)) return false;
          hasTo = true;
        } else if (k == "trigger") {
          if (!v.is_string()) return Fail(field + ".trigger", "expected a trigger name"), false;
          transition.trigger = out_->TriggerIndex(v.get<std::string>());
          if (transition.trigger < 0) {
            return Fail(field + ".trigger",
                        "\"" + v.get<std::string>() + "\" is not in the triggers list"),
                   false;
          }
        } else if (k == "onClipEnd") {
          if (!v.is_boolean()) return Fail(field + ".onClipEnd", "expected true or false"), false;
          onEnd = v.get<bool>();
        } else if (k == "blend") {
          if (!Number(v, field + ".blend", transition.blend)) return false;
          // A blend of 0 is valid and makes the Animator switch at once, without a cross-fade.
          if (!(transition.blend >= 0.0f))
            return Fail(field + ".blend", "must be 0 or more"), false;
        } else if (k == "toSelf") {
          if (!v.is_boolean()) return Fail(field + ".toSelf", "expected true or false"), false;
          transition.toSelf = v.get<bool>();
        } else {
          return Fail(field + "." + k, "unknown key"), false;
        }
      }
      if (!hasFrom) return Fail(field + ".from", "missing (a state name, or \"*\" for any)"), false;
      if (!hasTo) return Fail(field + ".to", "missing"), false;
      // Equal sides mean both or neither were given. A trigger with onClipEnd absent or false
      // compares true with false and passes; a trigger with onClipEnd true, or no trigger and no
      // onClipEnd, is refused. onEnd itself isn't stored, since a trigger of -1 already says it.
      if ((transition.trigger >= 0) == onEnd) {
        return Fail(field, "needs exactly one of \"trigger\" and \"onClipEnd\": true"), false;
      }
      // From any state, such a transition could be taken whenever whichever state is playing
      // reached its clip's end.
      if (onEnd && transition.from < 0) {
        return Fail(field + ".from", "a clip-end transition leaves one named state"), false;
      }
      out_->transitions.push_back(transition);
    }
    return true;
  }

  const std::string& path_;
  std::string& error_;
  // Set by Read and pointing at the controller being built; the readers and lookups must not run
  // before that.
  AnimController* out_ = nullptr;
};

}  // namespace

// A plain scan, also used while the list is still being filled. The result doubles as the bit
// number in the Animator's trigger mask.
int AnimController::TriggerIndex(std::string_view name) const {
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    if (triggers[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// ReadStates refuses repeated names, so in a parsed controller the first match is the sole one.
int AnimController::StateIndex(std::string_view name) const {
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<const AnimController> ParseAnimController(const nlohmann::json& document,
                                                          const std::string& path,
                                                          std::string& error) {
  // Besides dropping old text, this is what lets ReadKey take an empty string to mean that nothing
  // has been reported yet.
  error.clear();
  try {
    return ControllerReader(path, error).Read(document);
  } catch (const std::exception& e) {  // a value the checks above let through
    error = fmt::format("{}: {}", path, e.what());
    return nullptr;
  }
}

namespace {

// Reads the document at path with its base files merged in; false with one error line.
bool ReadMerged(const std::string& assetsDir, const std::string& path, int depth, Json& out,
                std::string& error) {
  const std::string file = assetsDir + "/" + path;
  Json doc;
  if (!ReadJsonFile(file, doc, error)) return false;
  // A document that isn't an object is passed on as it is: the reader reports it for the outermost
  // file, and the check after the recursive call does so for a base.
  if (!doc.is_object() || !doc.contains("base")) {
    out = std::move(doc);
    return true;
  }
  // Refers into doc, which stays untouched while the recursion fills out.
  const Json& base = doc["base"];
  // The empty test must precede front(), which is undefined on an empty string. The ".." test
  // matches anywhere, so a name like "a..b" is refused too.
  if (!base.is_string() || base.get<std::string>().empty() ||
      base.get<std::string>().find("..") != std::string::npos ||
      base.get<std::string>().front() == '/') {
    error =
        fmt::format("{}: field 'base': expected a controller path under the assets folder", file);
    return false;
  }
  // The first file has depth 0, so files at depths 0 to 3 may name a base and one at depth 4 may
  // not. This also ends a loop of files that name each other.
  if (depth >= 4) {
    error = fmt::format("{}: field 'base': bases nest more than 4 deep", file);
    return false;
  }
  // The base goes into out first so that this file's keys can be laid over it. On failure each
  // level puts its own path in front, so the message shows the chain down to the faulty file.
  if (!ReadMerged(assetsDir, base.get<std::string>(), depth + 1, out, error)) {
    error = fmt::format("{}: field 'base': {}", file, error);
    return false;
  }
  if (!out.is_object()) {
    error = fmt::format("{}: field 'base': the base is not a controller object", file);
    return false;
  }
  for (const auto& [key, value] : doc.items()) {
    if (key == "base") continue;
    if (key != "clipEvents") {
      // Replaces the whole value without merging inside it: a file that gives "states" must list
      // each state it wants to keep.
      out[key] = value;
      continue;
    }
    if (!value.is_object()) {
      error =
          fmt::format("{}: field 'clipEvents': expected an object of clip name to events", file);
      return false;
    }
    for (const auto& [clip, events] : value.items()) {
      // Checked first because nlohmann's operator[] on a mutable object creates missing keys,
      // which would turn a mistyped clip name into a new clip.
      if (!out.contains("clips") || !out["clips"].is_object() || !out["clips"].contains(clip)) {
        error = fmt::format("{}: field 'clipEvents.{}': the base has no clip named \"{}\"", file,
                            clip, clip);
        return false;
      }
      // Swaps the full event list and leaves the clip's length and keys alone. The events are
      // checked later, by ReadEvent.
      out["clips"][clip]["events"] = events;
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<const AnimController> LoadAnimController(const std::string& assetsDir,
                                                         const std::string& path,
                                                         std::string& error) {
  Json document;
  try {
    // Merging can throw as well, for instance when a base's clip is a text and can't be indexed by
    // "events", hence the try around it.
    if (!ReadMerged(assetsDir, path, 0, document, error)) return nullptr;
  } catch (const std::exception& e) {
    error = fmt::format("{}/{}: {}", assetsDir, path, e.what());
    return nullptr;
  }
  // The merged document no longer knows which file a value came from, so errors found from here on
  // name the outermost file even when a base holds the bad value.
  return ParseAnimController(document, assetsDir + "/" + path, error);
}

}  // namespace lapdash
