// The menu scene (assets/scenes/menu.json) built through the real loader as scene 0 of a list
// whose level scenes are small files of the test's own ("N1", "N2", "N3", "N15"), on a
// preferences store in a temporary folder, with a null browser that records the addresses.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ads/ad_manager.h"
#include "cloud/cloud_register.h"
#include "cloud/fb_auth_manager.h"
#include "menu/date_manager.h"
#include "menu/menu_register.h"
#include "menu/menu_script.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/prefs/prefs_store.h"
#include "platform/scene/engine_kinds.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/services.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_input_field.h"
#include "platform/ui/ui_register.h"
#include "platform/ui/ui_text.h"
#include "support/engine_test.h"
#include "support/temp_folder.h"

namespace lapdash::testing {

inline const std::string kMenuScene = std::string(LAPDASH_SOURCE_DIR) + "/assets/scenes/menu.json";

class MenuFixture {
 public:
  MenuFixture() : folder_("menu"), prefs((folder_.Path() / "prefs.json").string()) {
    RegisterEngineKinds();
    RegisterUiKinds();
    RegisterAdsKinds();
    RegisterCloudKinds();
    RegisterMenuKinds();
    prefs.Load();
    engine.SetPrefs(&prefs);
    settings.storePageUrl = "https://store.example.org/lapdash";
    settings.privacyPolicyUrl = "https://lapdash.example.org/privacy";
    services = Services::Null();
    services.browser = &browser;
    services.settings = &settings;
    engine.SetServices(services);
    SceneList list;
    list.scenes.push_back({"Menu", kMenuScene});
    for (const char* name : {"N1", "N2", "N3", "N15"}) {
      const auto file = folder_.Path() / (std::string(name) + ".json");
      std::ofstream(file) << R"({"objects": [{"name": "Level)" << name << R"("}]})";
      list.scenes.push_back({name, file.string()});
    }
    engine.SetSceneList(list);
    InstallSceneLoader(engine);
  }

  // The menu tests play a signed-in run: the sign-in component shows the main menu at once.
  ~MenuFixture() { FBAuthManager::loged = false; }

  // (Re)creates the menu and runs its first frame.
  void OpenMenu() {
    FBAuthManager::loged = true;
    ASSERT_TRUE(engine.LoadSceneNow(0));
    engine.Frame();
  }

  MenuScript& Menu() { return *MenuScript::Instance; }
  SceneObject& Object(const std::string& path) {
    const std::size_t slash = path.find('/');
    const std::string root = path.substr(0, slash);
    for (const auto& object : engine.Objects()) {
      if (object->GetTransform().Parent() != nullptr || object->name != root) continue;
      if (slash == std::string::npos) return *object;
      if (Transform* found = object->GetTransform().Find(path.substr(slash + 1)))
        return found->GetObject();
    }
    ADD_FAILURE() << "no object at " << path;
    return *engine.Objects().front();
  }
  template <typename T>
  T& Get(const std::string& path) {
    T* found = Object(path).GetComponent<T>();
    EXPECT_NE(found, nullptr) << path;
    return *found;
  }
  // Presses the control at path as a pointer would (its binding, then the listeners).
  void Press(const std::string& path) { Get<UiButton>(path).Press(); }
  bool Shown(const std::string& path) { return Object(path).ActiveInHierarchy(); }
  // The league entry n ("1" to "5").
  std::string Entry(int n) { return "MenuCanvas/LeaguePanel/Card/Leagues/" + std::to_string(n); }

  Engine engine{EngineSettings{1.0 / 60.0}};
  TempFolder folder_;
  PrefsStore prefs;
  NullBrowser browser;
  ServiceSettings settings;
  Services services{};
};

}  // namespace lapdash::testing
