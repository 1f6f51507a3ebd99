/*
 * Turns JSON numbers, vectors and colours into floats for the reflected field codecs. The vector
 * and colour readers fill a local array with starting values, let one shared routine overwrite the
 * components the JSON supplies, and assign the result only on success. A failed read therefore
 * leaves the field as it was.
 */
#include "platform/reflect/field_codec.h"

#include <cmath>

#include "platform/json/json_file.h"

namespace lapdash {

bool detail::ReadFloat(const nlohmann::json& value, float& out, std::string& error) {
  if (!value.is_number()) {
    error = "expected a number, got " + JsonTypeName(value);
    return false;
  }
  const double wide = value.get<double>();
  // The limit sits just under the largest float, so the narrowing cast below cannot overflow: 1e39
  // fits a double but is refused here.
  if (!std::isfinite(wide) || std::fabs(wide) > 3.4e38) {
    error = "number " + JsonExcerpt(value) + " is out of range";
    return false;
  }
  out = static_cast<float>(wide);
  return true;
}

namespace {
// Reads [a, b, c(, d)] or an object with the given keys into floats.
bool ReadComponents(const nlohmann::json& v, std::initializer_list<const char*> keys,
                    std::size_t required, float* out, std::string& error) {
  const std::size_t count = keys.size();
  if (v.is_array()) {
    // With four keys and three required, an array of three passes and out[3] keeps the caller's
    // starting value.
    if (v.size() < required || v.size() > count) {
      error = "expected " + std::to_string(required) +
              (required == count ? "" : " or " + std::to_string(count)) + " numbers";
      return false;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!detail::ReadFloat(v[i], out[i], error)) return false;
    }
    return true;
  }
  if (v.is_object()) {
    std::size_t i = 0;
    for (const char* key : keys) {
      if (auto it = v.find(key); it != v.end()) {
        if (!detail::ReadFloat(*it, out[i], error)) {
          error = std::string(key) + ": " + error;
          return false;
        }
      }
      // The slot advances even when a key is absent, so that component keeps its starting value:
      // {"y": 5} read over (1, 2, 3) gives (1, 5, 3). The required count applies to arrays only.
      ++i;
    }
    return true;
  }
  error = "expected an array of numbers, got " + detail::JsonTypeName(v);
  return false;
}
}  // namespace

bool FieldCodec<Vector3>::Read(Vector3& out, const nlohmann::json& v, ReferenceResolver&,
                               std::string& error) {
  float xyz[3] = {out.x, out.y, out.z};
  if (!ReadComponents(v, {"x", "y", "z"}, 3, xyz, error)) return false;
  out = Vector3(xyz[0], xyz[1], xyz[2]);
  return true;
}

bool FieldCodec<Color>::Read(Color& out, const nlohmann::json& v, ReferenceResolver&,
                             std::string& error) {
  // Alpha starts at 1 instead of the field's current value, so JSON that leaves it out resets it
  // to 1.
  float rgba[4] = {out.r, out.g, out.b, 1.0f};
  if (!ReadComponents(v, {"r", "g", "b", "a"}, 3, rgba, error)) return false;
  out = Color{rgba[0], rgba[1], rgba[2], rgba[3]};
  return true;
}

}  // namespace lapdash
