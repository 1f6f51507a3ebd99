#include "app/play_milestones.h"

#include <time.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "app/watch_path.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"

namespace lapdash {
namespace {

// The process's start in seconds since boot (field 22 of /proc/self/stat, in clock ticks), or
// a negative number.
double ProcessStartSinceBoot() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name (field 2) may hold spaces and parentheses: count from its last ')'.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) {
      const long ticks = ::sysconf(_SC_CLK_TCK);
      return ticks > 0 ? std::stod(field) / static_cast<double>(ticks) : -1;
    }
  }
  return -1;
}

}  // namespace

double MillisecondsSinceProcessStart() {
  static const double start = ProcessStartSinceBoot();
  static const auto firstCall = std::chrono::steady_clock::now();
  timespec now{};
  if (start >= 0 && ::clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
    const double seconds =
        static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
    return (seconds - start) * 1000.0;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstCall)
      .count();
}

void PlayMilestones::AfterFrame() {
  if (sceneLoaded_) {
    sceneLoaded_ = false;
    const int index = engine_.ActiveSceneIndex();
    const auto& scenes = engine_.GetSceneList().scenes;
    const std::string name = index >= 0 && static_cast<std::size_t>(index) < scenes.size()
                                 ? scenes[static_cast<std::size_t>(index)].name
                                 : std::string();
    LogFormat("play: scene {} '{}' loaded", index, name);
  }
  if (!firstFrameLogged_) {
    firstFrameLogged_ = true;
    LogFormat("play: the first frame is on screen after {:.0f} ms",
              MillisecondsSinceProcessStart());
  }
  // Only the menu scene is searched, so a race's frames pay nothing for the watch.
  if (!menuLogged_ && engine_.ActiveSceneIndex() == 0) {
    std::string error;
    const SceneObject* menu = FindObjectByPath(engine_, kMenuPath, error);
    if (menu && menu->ActiveInHierarchy()) {
      menuLogged_ = true;
      LogFormat("play: the menu is on screen after {:.0f} ms", MillisecondsSinceProcessStart());
    }
  }
}

}  // namespace lapdash
