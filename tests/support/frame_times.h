// Tables of cases run at several frame times, for the runners' scene tests: the frame times, a
// test-name part for each, and the parameterised fixture that combines a case table with them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace lapdash::testing {

// A number as JSON text.
inline std::string Num(float v) {
  return std::to_string(v);
}

// Frame times, seconds, that the runners' behaviours must not depend on: the physics step (one
// step per frame), 60 and 30 frames a second (frames without a step, frames with two) and 200.
inline const std::vector<float> kFrameTimes = {0.02f, 1.0f / 60.0f, 1.0f / 30.0f, 0.005f};

// A test name part for a frame time: "60fps".
inline std::string FpsName(float frameSeconds) {
  return std::to_string(std::lround(1.0f / frameSeconds)) + "fps";
}

// A table of cases run at every frame time of kFrameTimes: the parameter is (case, frame time).
// Base: a fixture whose constructor takes the frame time.
template <typename Case, typename Base>
class AtFrameTimesOf : public Base, public ::testing::WithParamInterface<std::tuple<Case, float>> {
 protected:
  AtFrameTimesOf() : Base(std::get<1>(this->GetParam())) {}
  const Case& C() const { return std::get<0>(this->GetParam()); }

 public:
  // The parameters of cases (each with a name) at every frame time.
  static auto Params(std::initializer_list<Case> cases) {
    return ::testing::Combine(::testing::ValuesIn(std::vector<Case>(cases)),
                              ::testing::ValuesIn(kFrameTimes));
  }
  // "<case name>_<fps>" for the test's name.
  static std::string Name(const ::testing::TestParamInfo<std::tuple<Case, float>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + FpsName(std::get<1>(info.param));
  }
};

}  // namespace lapdash::testing
