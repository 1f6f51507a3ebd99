#include "ai/ai_kit.h"

#include <array>
#include <cmath>
#include <vector>

#include "ai/ai_controller.h"
#include "platform/core/engine.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"
#include "runner/runner_look.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

namespace {

// Kits far apart from each other: red, orange, green, purple, yellow, pink, teal, white.
constexpr std::array<Color, 8> kPalette = {{
    {0.85f, 0.15f, 0.15f, 1},
    {0.95f, 0.5f, 0.1f, 1},
    {0.2f, 0.7f, 0.25f, 1},
    {0.55f, 0.25f, 0.8f, 1},
    {0.95f, 0.85f, 0.2f, 1},
    {0.95f, 0.45f, 0.7f, 1},
    {0.1f, 0.65f, 0.65f, 1},
    {0.92f, 0.92f, 0.92f, 1},
}};
// A palette kit this close to the player's (distance in RGB) is left out.
constexpr float kTooClose = 0.35f;

float Distance(Color a, Color b) {
  const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return std::sqrt(dr * dr + dg * dg + db * db);
}

// A saturated colour of hue degrees.
Color FromHue(float hue) {
  const float h = std::fmod(hue, 360.0f) / 60.0f;
  const float x = 1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f);
  const float lo = 0.2f, span = 0.65f;
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = 1, g = x;
      break;
    case 1:
      r = x, g = 1;
      break;
    case 2:
      g = 1, b = x;
      break;
    case 3:
      g = x, b = 1;
      break;
    case 4:
      r = x, b = 1;
      break;
    default:
      r = 1, b = x;
      break;
  }
  return {lo + span * r, lo + span * g, lo + span * b, 1};
}

}  // namespace

Color AiKitColour(std::size_t index, Color avoid) {
  std::vector<Color> usable;
  for (const Color& c : kPalette) {
    if (Distance(c, avoid) >= kTooClose) usable.push_back(c);
  }
  if (index < usable.size()) return usable[index];
  // Beyond the palette: hues 7 degrees apart from 3 degrees on, each once (up to 51 more), then
  // the same hues darker at every further round, so no two runners match.
  const std::size_t k = index - usable.size();
  Color c = FromHue(3.0f + 7.0f * static_cast<float>(k % 51));
  const float shade = 1.0f / (1.0f + static_cast<float>(k / 51));
  return {c.r * shade, c.g * shade, c.b * shade, 1};
}

void AiKit::Start() {
  RunnerLook* look = GetObject().GetComponentInChildren<RunnerLook>();
  if (!look) {
    LogErrorFormat("AiKit on '{0}': no RunnerLook on the runner's model; its kit is not painted",
                   GetObject().name);
    return;
  }
  std::size_t index = 0;
  for (const AIController* runner : GetEngine().FindComponents<AIController>()) {
    if (&runner->GetObject() == &GetObject()) break;
    ++index;
  }
  Color avoid = RunnerLook().color;  // the model's own kit, which the player's runner wears
  for (SceneObject* player : GetEngine().FindObjectsWithTag(kTagPlayer)) {
    if (const RunnerLook* own = player->GetComponentInChildren<RunnerLook>()) avoid = own->color;
    break;
  }
  look->SetColor(AiKitColour(index, avoid));
}

void RegisterAiKitKind() {
  RegisterKind<AiKit>("AiKit");
}

}  // namespace lapdash
