// An animation controller file read into memory: the rig's bone paths, triggers, clips of
// keyframed poses with events, states and the transitions between them. Read once per path and
// shared by every Animator that plays it; never changed after reading.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"
#include "platform/reflect/type_info.h"

namespace lapdash {

// At most this many triggers per controller (they are kept as bits).
constexpr int kMaxAnimTriggers = 64;

// The shortest clip, in seconds, and the fastest state. A looping clip passes its length many
// times in a long frame and over a long stay in its state, and the Animator counts those passes
// in an int: at these bounds a state plays for days before the count runs out, while a clip
// can still be shorter than one frame at 60 frames per second.
constexpr float kMinAnimClipLength = 0.01f;
constexpr float kMaxAnimStateSpeed = 100.0f;

// The keys of one bone's local rotation or local position over a clip, in time order.
struct AnimTrack {
  int bone = 0;                       // index into AnimController::bonePaths
  bool position = false;              // true: local positions; false: local rotations
  std::vector<float> times;           // seconds from the clip's start, ascending
  std::vector<Quaternion> rotations;  // one per time when !position
  std::vector<Vector3> positions;     // one per time when position
};

// At a time in a clip, an operation called by name on the Animator's object.
struct AnimEvent {
  float time = 0.0f;      // seconds from the clip's start
  std::string operation;  // the registered operation's name
  OperationArg arg;       // none, an int, a float or a text
};

// Keyframed poses of the rig and the events along them.
struct AnimClip {
  std::string name;               // the clip's name in the file
  float length = 1.0f;            // seconds at speed 1
  std::vector<AnimTrack> tracks;  // bones without a track keep their rest pose
  std::vector<AnimEvent> events;  // ascending by time
  int firstEvent = 0;             // the index of its first event among all events of the file
};

// A state of the controller: a clip played once or looped, at a speed.
struct AnimState {
  std::string name;    // tested by game code (IsInState)
  int clip = 0;        // index into AnimController::clips
  bool loop = false;   // whether the clip starts again at its end
  float speed = 1.0f;  // multiplies the playback speed
};

// A way from one state (or any state) to another: on a trigger, or when the clip ends.
struct AnimTransition {
  int from = -1;        // the state it leaves, or -1 for any state
  int to = 0;           // the state it enters
  int trigger = -1;     // the trigger it consumes, or -1 when it waits for the clip's end
  float blend = 0.0f;   // seconds of cross-fade from the old pose to the new one
  bool toSelf = false;  // an any-state transition may re-enter the state it leaves
};

// One controller file, read and checked.
struct AnimController {
  std::string path;                         // the file it came from, for log lines
  std::vector<std::string> boneNames;       // rig bone names as clips use them
  std::vector<std::string> bonePaths;       // child paths under the Animator's object
  std::vector<std::string> triggers;        // trigger names, bit i is trigger i
  std::vector<AnimClip> clips;              // every clip of the file
  std::vector<AnimState> states;            // every state, the entry state first or named
  std::vector<AnimTransition> transitions;  // in file order: earlier ones win
  int entryState = 0;                       // the state an Animator starts in
  int eventCount = 0;                       // events of every clip together

  // The index of the trigger with this name, or -1.
  int TriggerIndex(std::string_view name) const;
  // The index of the state with this name, or -1.
  int StateIndex(std::string_view name) const;
};

// Reads a controller from parsed JSON; null with one line in error (naming path and the field)
// when it does not have the documented shape.
std::shared_ptr<const AnimController> ParseAnimController(const nlohmann::json& document,
                                                          const std::string& path,
                                                          std::string& error);

// Reads and parses the controller file at path (under assetsDir); null with one error line as
// above. A file with "base" starts from that controller file (a path under assetsDir) and
// replaces its top-level keys; its "clipEvents" replace the events of the base's clips by name.
std::shared_ptr<const AnimController> LoadAnimController(const std::string& assetsDir,
                                                         const std::string& path,
                                                         std::string& error);

}  // namespace lapdash
