#include "race/game_manager.h"

#include <algorithm>

#include "ai/ai_controller.h"
#include "menu/progress.h"
#include "platform/audio/sound_cues.h"
#include "platform/audio/sound_system.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/reflect/kind_builder.h"
#include "platform/render/sprite_renderer.h"
#include "platform/res/resources.h"
#include "platform/ui/ui_text.h"
#include "runner/player_rank.h"
#include "runner/track_vocabulary.h"

namespace lapdash {

GameManager* GameManager::instance = nullptr;

namespace {

// The scene whose AI runners keep their editor-set speeds.
constexpr int kOwnSpeedsScene = 9;
constexpr int kBackgroundCount = 11;

}  // namespace

// The text "a","b" gives a and b. Empty text gives one empty name, and a trailing comma adds an
// empty name at the end, since the piece after the last comma is kept.
std::vector<std::string> ParseNames(std::string_view text) {
  std::string bare;
  bare.reserve(text.size());
  for (char c : text)
    if (c != '"') bare += c;
  std::vector<std::string> names;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = bare.find(',', from);
    names.push_back(
        bare.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return names;
}

float AiSpeedFor(std::string_view objectName) {
  if (objectName == "Ghost") return 16.8f;
  if (objectName == "Spirit") return 17.0f;
  return 16.5f;
}

void GameManager::Awake() {
  instance = this;
  ChangeBackground();
  AttachRandomNameToAI();
}

void GameManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void GameManager::ChangeBackground() {
  Engine& engine = GetEngine();
  // The upper bound is exclusive, hence the + 1: k runs from 1 to 11.
  const int k = engine.GetRandom().Range(1, kBackgroundCount + 1);
  const std::string path = "Arkaplan/Arkaplan/" + std::to_string(k);
  if (SceneObject* bg = engine.FindObject("BG")) bg->SetActive(false);
  SceneObject& newBg = engine.CreateObject("NewBg");
  auto* renderer = newBg.AddComponent<SpriteRenderer>();
  renderer->drawMode = SpriteDrawMode::Tiled;
  renderer->size = {27.72924f, 29.5342f};
  // A picture that fails to load leaves the new renderer without a path; BG stays hidden either
  // way.
  if (Resources::LoadSprite(path)) renderer->sprite = path;
  Transform& t = newBg.GetTransform();
  t.SetPosition({-5.47f, 63.45f, 0.0f});
  // The quarter turn lays the tiled width along y: at scale 10 the picture spans about 277 units
  // in y and 295 in x.
  t.SetEulerAngles({0.0f, 0.0f, 90.0f});
  t.SetLocalScale({10.0f, 10.0f, 10.0f});
}

void GameManager::AttachRandomNameToAI() {
  Engine& engine = GetEngine();
  const std::optional<std::string> text = Resources::LoadText("yenibots");
  if (!text) return;
  std::vector<std::string> names = ParseNames(*text);
  // An AI runner named like the player would count as the player in the race.
  const std::string nick = progress::Nick(engine.Prefs());
  names.erase(std::remove(names.begin(), names.end(), nick), names.end());
  for (AIController* ai : engine.FindComponents<AIController>()) {
    // With more AI runners than names, the rest keep the name they had.
    if (names.empty()) return;
    const int j = engine.GetRandom().Range(0, static_cast<int>(names.size()));
    const std::string name = names[static_cast<std::size_t>(j)];
    // Taking the name out of the pool keeps two runners from drawing the same entry; a name listed
    // twice in the file can still come up twice.
    names.erase(std::find(names.begin(), names.end(), name));
    if (PlayerRank* rank = ai->GetObject().GetComponent<PlayerRank>()) rank->tempName = name;
  }
}

void GameManager::Start() {
  Engine& engine = GetEngine();
  SoundSystem::Of(engine).StartMusic(cue::kRaceMusic);
  if (engine.ActiveSceneIndex() != kOwnSpeedsScene) {
    for (AIController* ai : engine.FindComponents<AIController>())
      ai->speed = AiSpeedFor(ai->GetObject().name);
  }
  startText = nullptr;
  if (SceneObject* label = engine.FindObject("StartText"))
    startText = label->GetComponent<UiText>();
  StartRoutine(StartGame());
}

void GameManager::SetLabel(const std::string& text) {
  if (UiText* label = startText.Get()) label->SetText(text);
}

Routine GameManager::StartGame() {
  Time& time = GetEngine().GetTime();
  time.timeScale = 0.0f;
  for (int i = 3; i >= 1; --i) {
    SetLabel(std::to_string(i));
    SoundSystem::Of(GetEngine()).Play(cue::CountdownCue(i));
    countDownCurrentIndex = i;
    co_await WaitRealSeconds{1.0};
  }
  time.timeScale = 1.0f;
  countDownCurrentIndex = -1;
  if (UiText* label = startText.Get()) label->fontSize = 75.0f;
  SetLabel(GetLeagueAndLevel() + " GO!");
  SoundSystem::Of(GetEngine()).Play(cue::kGo);
  co_await WaitRealSeconds{1.0};
  SetLabel("");
}

Routine GameManager::CountDownContinue() {
  for (int i = countDownCurrentIndex; i >= 0; --i) {
    countDownCurrentIndex = i;
    SoundSystem::Of(GetEngine()).Play(cue::CountdownCue(i));
    if (i > 0) {
      SetLabel(std::to_string(i));
      co_await WaitRealSeconds{1.0};
    } else {
      SetLabel("GO!");
      GetEngine().GetTime().timeScale = 1.0f;
      countDownCurrentIndex = -1;
      co_await WaitRealSeconds{1.0};
      SetLabel("");
    }
  }
  co_await WaitFrame{};
}

std::string GameManager::GetLeagueAndLevel() const {
  const int level = progress::LevelNumberOfScene(GetEngine().ActiveSceneIndex());
  return "League " + std::to_string(progress::LeagueOfLevel(level)) + ", Level " +
         std::to_string(level);
}

// Each call narrows the bars again: a width of 2 becomes 1.5, then 1.
void GameManager::TestColliders() {
  for (SceneObject* bar : GetEngine().FindObjectsWithTag(kTagTirmanmaCubugu)) {
    if (auto* box = bar->GetComponent<BoxCollider>()) {
      const Vector3 size = box->size;
      box->size = Vector3(size.x - 0.5f, size.y, size.z);
    }
  }
}

void RegisterGameManagerKind() {
  RegisterKind<GameManager>("GameManager")
      .Field("startText", &GameManager::startText)
      .Field("countDownCurrentIndex", &GameManager::countDownCurrentIndex)
      .Operation("ChangeBackground", &GameManager::ChangeBackground)
      .Operation("AttachRandomNameToAI", &GameManager::AttachRandomNameToAI)
      .Operation("TestColliders", &GameManager::TestColliders);
}

}  // namespace lapdash
