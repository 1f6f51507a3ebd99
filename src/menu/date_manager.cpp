#include "menu/date_manager.h"

#include <memory>
#include <string_view>
#include <vector>

#include "cloud/cloud_seams.h"
#include "cloud/fb_database_manager.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/log/log.h"
#include "platform/reflect/kind_builder.h"
#include "platform/services/services.h"
#include "platform/ui/ui_button.h"
#include "platform/web/web_request.h"

namespace lapdash {

DateManager* DateManager::singleton = nullptr;

namespace {

constexpr int kDailyReward = 1000;
constexpr double kWorldTimeTimeoutSeconds = 10;

}  // namespace

// The date in the world-time answer: the 8 characters at index 12 of its third line (a
// ten-character label, then an ISO 8601 date-time whose year's last two digits start there).
// Empty when the answer has fewer than three lines or the third is shorter than 20 characters.
std::string WorldTimeDate(std::string_view answer) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (lines.size() < 3) {
    const std::size_t end = answer.find('\n', start);
    lines.push_back(answer.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (lines.size() < 3 || lines[2].size() < 20) return {};
  return std::string(lines[2].substr(12, 8));
}

DateManager* DateManager::GetSingleton(Engine& engine) {
  if (singleton) return singleton;
  if (SceneObject* object = engine.FindObject("DateManager"))
    singleton = object->GetComponent<DateManager>();
  return singleton;
}

void DateManager::Awake() {
  Engine& engine = GetEngine();
  // A scene may name another service; else the setting's, empty offline.
  if (urlDate.empty() && !engine.GetServices().settings->worldTimeUrl.empty())
    urlDate = engine.GetServices().settings->worldTimeUrl + "/api/ip.txt";
  CloudSeams::Of(engine).checkDateOnline = [&engine]() -> Routine {
    if (DateManager* dates = DateManager::GetSingleton(engine)) return dates->CheckDateOnline();
    return []() -> Routine { co_return; }();
  };
}

void DateManager::OnDestroy() {
  if (singleton == this) singleton = nullptr;
  // The hook finds the scene's DateManager anew; with none left it has nobody to go to.
  CloudSeams& seams = CloudSeams::Of(GetEngine());
  if (!singleton && GetEngine().FindComponent<DateManager>() == nullptr)
    seams.checkDateOnline = nullptr;
}

Routine DateManager::CheckDateOnline() {
  Ref<DateManager> alive(this);
  if (urlDate.empty()) {
    LogError("CheckDateOnline: no world-time service is set (offline)");
    co_return;
  }
  // Owned by the routine's frame: stopping the routine releases the request.
  const std::unique_ptr<WebRequest> request =
      WebRequest::Get(*GetEngine().GetServices().http, urlDate, kWorldTimeTimeoutSeconds);
  while (!request->IsDone())
    co_await WaitFrame{};
  if (!alive) co_return;
  if (request->IsNetworkError()) {
    LogError("CheckDateOnline: the world-time service did not answer: " + request->Error());
    co_return;
  }
  const std::string date = WorldTimeDate(request->Text());
  if (date.empty()) {
    LogError("CheckDateOnline: the world-time answer (HTTP " +
             std::to_string(request->ResponseCode()) + ") holds no date on its third line");
    co_return;
  }
  internetDate = date;
  Log("Bugünün Internet tarihi: <b><color=purple>" + internetDate + "</color></b>");
  DailyCheck();
}

void DateManager::DailyCheck() {
  Log("DailyCheck");
  FBDatabaseManager* records = FBDatabaseManager::Instance(GetEngine());
  const std::string stored = records ? records->UserData.rD : std::string();
  Log("Son ödül alınan tarih: <b><color=purple>" + stored + "</color></b>");
  if (stored.empty() || (!internetDate.empty() && internetDate != stored)) {
    ActivateReward();
  } else if (UiButton* button = dailyRewardbutton.Get()) {
    button->GetObject().SetActive(false);
  }
}

void DateManager::ActivateReward() {
  Log("<b><color=purple>Günlük Ödülünü Alabilir</color></b>");
  UiButton* button = dailyRewardbutton.Get();
  if (!button) return;
  button->GetObject().SetActive(true);
  button->SetInteractable(true);
  Tweens& tweens = Tweens::Of(GetEngine());
  if (pulse_ != 0) tweens.Kill(pulse_);
  pulse_ = tweens.Scale(button->GetObject(), 1.2f, 0.5f).SetLoops(-1, LoopType::Yoyo).Id();
}

void DateManager::HandleGetDailyReward() {
  Log("Ödül alındı!");
  FBDatabaseManager* records = FBDatabaseManager::Instance(GetEngine());
  const std::string date = internetDate;
  // The date is stored only once the coins are: a failed addition leaves the old date, so the
  // next check offers the reward again.
  if (records) {
    records->AddCoinStored(kDailyReward)
        .ContinueWith([self = Ref<DateManager>(this), date](const Task<NoResult>& added) {
          DateManager* dates = self.Get();
          if (!dates) return;
          if (added.Status() != TaskStatus::Succeeded) {
            LogError("The daily reward's coins were not stored (" + added.Error() +
                     "); the reward stays on offer");
            return;
          }
          if (FBDatabaseManager* owner = FBDatabaseManager::Instance(dates->GetEngine()))
            dates->StartRoutine(owner->UpdateRewardDate(date));
        });
  }
  if (pulse_ != 0) Tweens::Of(GetEngine()).Kill(pulse_);
  pulse_ = 0;
  if (UiButton* button = dailyRewardbutton.Get()) {
    button->SetInteractable(false);
    button->GetObject().SetActive(false);
  }
}

void RegisterDateManagerKind() {
  RegisterKind<DateManager>("DateManager")
      .Field("dailyRewardbutton", &DateManager::dailyRewardbutton)
      .Field("urlDate", &DateManager::urlDate)
      .Field("internetDate", &DateManager::internetDate)
      .Operation("CheckDateOnline", &DateManager::OpCheckDateOnline)
      .Operation("DailyCheck", &DateManager::DailyCheck)
      .Operation("ActivateReward", &DateManager::ActivateReward)
      .Operation("HandleGetDailyReward", &DateManager::HandleGetDailyReward);
}

}  // namespace lapdash
