// The UI's per-frame cost on a menu-sized canvas: building the draw list (layout, tints, text
// layout from cached glyphs) and routing a press, with the heap allocations each makes.
#include <benchmark/benchmark.h>

#include <string>

#include "common/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_text.h"

namespace lapdash {
namespace {

constexpr int kRows = 40;  // each row: a panel image, a button with its image and a label

// A menu: kRows rows of a background image, a button and a label on the button.
void BuildMenu(Engine& engine) {
  SceneObject& root = engine.CreateObject("Canvas");
  root.AddComponent<UiCanvas>();
  for (int i = 0; i < kRows; ++i) {
    SceneObject& row = engine.CreateObject("Row" + std::to_string(i), &root.GetTransform());
    auto* rect = row.AddComponent<UiRect>();
    rect->anchorMin = {0, 1};
    rect->anchorMax = {1, 1};
    rect->pivot = {0.5f, 1};
    rect->anchoredPosition = {0, -45.0f * i};
    rect->sizeDelta = {0, 40};
    row.AddComponent<UiImage>()->color = Color(0, 0, 0, 0.3f);
    SceneObject& button = engine.CreateObject("Button", &row.GetTransform());
    auto* buttonRect = button.AddComponent<UiRect>();
    buttonRect->sizeDelta = {300, 36};
    button.AddComponent<UiImage>();
    button.AddComponent<UiButton>()->interactable = i % 2 == 0;
    SceneObject& label = engine.CreateObject("Label", &button.GetTransform());
    auto* text = label.AddComponent<UiText>();
    text->text = "Bölüm " + std::to_string(i + 1) + " — Şampiyonluk";
    text->fontSize = 28;
    text->alignment = TextAlignment::MiddleCenter;
  }
}

void BM_BuildDrawList(benchmark::State& state) {
  Engine engine(EngineSettings{1.0 / 60.0});
  BuildMenu(engine);
  UiSystem& ui = UiSystem::Of(engine);
  ui.BuildDrawList(540, 960);  // glyphs rasterised, vectors grown
  const std::uint64_t before = bench::AllocationCount();
  std::size_t quads = 0;
  for (auto _ : state) {
    quads = ui.BuildDrawList(540, 960).quads.size();
    benchmark::DoNotOptimize(quads);
  }
  state.counters["allocs_per_frame"] = static_cast<double>(bench::AllocationCount() - before) /
                                       static_cast<double>(state.iterations());
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_BuildDrawList)->Unit(benchmark::kMicrosecond);

// A frame in which the pointer goes down and up on a button: layout twice and a press.
void BM_PressFrame(benchmark::State& state) {
  struct TapSource : InputSource {
    void Poll(Input& input, double) override {
      input.MovePointer(270, 60);
      input.PressPointer();
      input.ReleasePointer();
    }
  };
  Engine engine(EngineSettings{1.0 / 60.0});
  BuildMenu(engine);
  UiSystem::Of(engine).SetScreenSize(540, 960);
  engine.SetInputSource(std::make_unique<TapSource>());
  for (int i = 0; i < 10; ++i)
    engine.Frame();
  const std::uint64_t before = bench::AllocationCount();
  for (auto _ : state)
    engine.Frame();
  state.counters["allocs_per_frame"] = static_cast<double>(bench::AllocationCount() - before) /
                                       static_cast<double>(state.iterations());
}
BENCHMARK(BM_PressFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lapdash

BENCHMARK_MAIN();
