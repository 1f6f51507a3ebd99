/*
 * Ties the account components to the reflection registry, so that their fields and operations can
 * be reached by name. The two FieldCodec specializations let the records serve as fields: reading
 * goes through the same parsers as cloud text, and writing builds a JSON value directly. They
 * stand before RegisterCloudKinds because its Field calls for UserData and ConstantData need them.
 */
#include "cloud/cloud_register.h"

#include "cloud/cloud_records.h"
#include "cloud/fb_auth_manager.h"
#include "cloud/fb_database_manager.h"
#include "cloud/singleton.h"
#include "cloud/task_situation.h"
#include "platform/reflect/kind_builder.h"
#include "platform/ui/ui_text.h"

namespace lapdash {

// The records as scene fields: the JSON object of the record ({"coin":0,"rD":""}); the
// optional constants also null (no record).
template <>
struct FieldCodec<User> {
  static constexpr FieldKind kKind = FieldKind::Record;
  static bool Read(User& out, const nlohmann::json& v, ReferenceResolver&, std::string& error) {
    if (!v.is_object()) {
      error = "expected a record object, got " + detail::JsonTypeName(v);
      return false;
    }
    // Turned back into text so that UserFromJson applies its range and type checks; a "coin" of
    // 2147483648 is refused here just as in a cloud record.
    return UserFromJson(v.dump(), out, error);
  }
  static nlohmann::json Write(const User& v) { return {{"coin", v.coin}, {"rD", v.rD}}; }
};

// Unlike the player's record, this one may be absent, and null stands for that in both directions.
template <>
struct FieldCodec<std::optional<Constant>> {
  static constexpr FieldKind kKind = FieldKind::Record;
  static bool Read(std::optional<Constant>& out, const nlohmann::json& v, ReferenceResolver&,
                   std::string& error) {
    if (!v.is_object() && !v.is_null()) {
      error = "expected a record object or null, got " + detail::JsonTypeName(v);
      return false;
    }
    // A null value arrives as the text "null", which ConstantFromJson takes as no record and
    // resets out.
    return ConstantFromJson(v.dump(), out, error);
  }
  static nlohmann::json Write(const std::optional<Constant>& v) {
    if (!v) return nullptr;
    return {{"rewardAmount", v->rewardAmount}};
  }
};

// The strings are the registered names and need not match the methods: "UpdateTotalCoin" runs
// OpUpdateTotalCoin. A method can be renamed freely, but changing a string breaks whatever looks
// it up. The enumeration's numbers are written out by hand, so they must be kept in step with
// TaskSituation.
void RegisterCloudKinds() {
  RegisterEnum<TaskSituation>(
      "TaskSituation", {{"None", 0}, {"Success", 1}, {"Failed", 2}, {"Canceled", 3}, {"Other", 4}});
  RegisterKind<Singleton<>>("Singleton");
  RegisterKind<FBDatabaseManager>(FBDatabaseManager::kKindName)
      .Field("dontDestroy", static_cast<bool FBDatabaseManager::*>(&FBDatabaseManager::dontDestroy))
      .Field("UserData", &FBDatabaseManager::UserData)
      .Field("ConstantData", &FBDatabaseManager::ConstantData)
      .Operation("AddCoin", &FBDatabaseManager::AddCoin)
      .Operation("UpdateTotalCoin", &FBDatabaseManager::OpUpdateTotalCoin)
      .Operation("UpdateRewardDate", &FBDatabaseManager::OpUpdateRewardDate)
      .Operation("CheckExistUser", &FBDatabaseManager::OpCheckExistUser)
      .Operation("GetCostantData", &FBDatabaseManager::OpGetCostantData)
      .Operation("AddNewColumn", &FBDatabaseManager::AddNewColumn);
  // The cast fixes the member pointer's class as FBAuthManager; the address of an inherited member
  // would otherwise have the base class's type.
  RegisterKind<FBAuthManager>(FBAuthManager::kKindName)
      .Field("dontDestroy", static_cast<bool FBAuthManager::*>(&FBAuthManager::dontDestroy))
      .Field("menu", &FBAuthManager::menu)
      .Field("loginPanel", &FBAuthManager::loginPanel)
      .Field("connectingText", &FBAuthManager::connectingText)
      .Field("CheckConnectionPanel", &FBAuthManager::CheckConnectionPanel)
      .Field("addressToOpenText", &FBAuthManager::addressToOpenText)
      .Operation("HandleGoogleLogin", &FBAuthManager::HandleGoogleLogin)
      .Operation("HandleSignOut", &FBAuthManager::HandleSignOut)
      .Operation("LogInPanel", &FBAuthManager::LogInPanel)
      .Operation("MenuPanel", &FBAuthManager::MenuPanel)
      .Operation("OnPlayerConnected", &FBAuthManager::OnPlayerConnected);
}

}  // namespace lapdash
