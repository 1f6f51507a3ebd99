// DateManager: the daily reward of the menu scene. The day comes from a world-time service
// (not the device clock) and the date of the last collected reward from the player's cloud
// record (UserData.rD), so the reward follows the account. Once the cloud records are ready
// after sign-in the records component starts CheckDateOnline; when the service's date differs
// from the stored one, the reward button shows and pulses, and pressing it adds 1000 coins and,
// once those are stored, stores the service's date.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/tween/tween.h"

namespace lapdash {

class UiButton;

// The date in a world-time answer: the 8 characters at index 12 of its third line (the form
// YY-MM-DD); empty when the answer has fewer than three lines or the third is shorter than 20
// characters.
std::string WorldTimeDate(std::string_view answer);

class DateManager : public Component {
 public:
  // The component GetSingleton found; null until then.
  static DateManager* singleton;

  Ref<UiButton> dailyRewardbutton;  // the daily reward control
  // The world-time service's text answer: the setting's address + "/api/ip.txt", set on
  // creation unless the scene names one.
  std::string urlDate;
  std::string internetDate;  // today's date cut from the answer: YY-MM-DD

  // singleton, else the DateManager of the scene object named "DateManager".
  static DateManager* GetSingleton(Engine& engine);

  // Sets urlDate and the records component's hook to this check.
  void Awake() override;
  void OnDestroy() override;

  // Fetches today's date from the world-time service, then DailyCheck. A request that brings
  // no usable answer ends the check with the button as it was.
  Routine CheckDateOnline();
  // Offers the reward when the stored date is empty or differs from today's; else hides it.
  void DailyCheck();
  // Shows the reward button, interactable and pulsing.
  void ActivateReward();
  // Collects: 1000 coins, the button hidden; the date is stored once the coins are.
  void HandleGetDailyReward();

 private:
  friend void RegisterDateManagerKind();
  // The check as a bound operation: starts the routine on this component.
  void OpCheckDateOnline() { StartRoutine(CheckDateOnline()); }

  TweenId pulse_ = 0;
};

void RegisterDateManagerKind();

}  // namespace lapdash
