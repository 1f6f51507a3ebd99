// The whole game as a player meets it, end to end: the real `lapdash play` window on a private
// Xvfb display (Mesa's software GL), the embedded backend with its data in a fresh
// XDG_DATA_HOME, and headless Chromium as the player's web browser for the sign-in. Clicks and
// typing go in with xdotool at the places the game lays its controls out for the window;
// every step takes a screenshot (kept in the test's output folder) and checks it, and checks
// the game's own record of it: its log, the preferences file, the backend's stored record.
// The autopilot taps for the player's runner (`play --autopilot`); the rest of the run is the
// test's clicks and typing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "game_driver.h"
#include "platform/log/log.h"
#include "platform/scene/scene_list_file.h"
#include "server/db/tree_store.h"

namespace lapdash::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 540;
constexpr int kHeight = 960;
const std::string kPlayerName = "Grace";
const std::string kPlayerEmail = "grace@example.com";
const std::string kNick = "Ada";
// What `lapdash play` is given besides the window size and the scene list.
const std::vector<std::string> kPlayFlags = {"--autopilot"};

// Colour classes of the game's controls as drawn (loose: the look may shift shades).
bool Blue(const Rgb& c) {
  return c.b > 170 && c.b > c.r + 60 && c.b > c.g + 20;
}
bool Yellow(const Rgb& c) {
  return c.r > 190 && c.g > 140 && c.b < 120;
}
bool Green(const Rgb& c) {
  return c.g > 150 && c.g > c.r + 50 && c.g > c.b + 50;
}
bool White(const Rgb& c) {
  return c.r > 225 && c.g > 225 && c.b > 225;
}
bool Bright(const Rgb& c) {
  return c.r + c.g + c.b > 600;
}
int Distance(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}
std::string Describe(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Menu controls.
const std::string kSignIn = "MenuCanvas/LoginPanel/Card/GoogleLogin";
const std::string kCoinText = "MenuCanvas/MainMenu/TopBar/Coins/CoinText";
const std::string kNickField = "MenuCanvas/MainMenu/Home/Nick";
const std::string kPlay = "MenuCanvas/MainMenu/Home/Play";
const std::string kLeagues = "MenuCanvas/MainMenu/Home/LeaguesButton";
const std::string kDailyReward = "MenuCanvas/MainMenu/Home/DailyReward";
const std::string kEpisodes1 = "MenuCanvas/LeaguePanel/Card/Leagues/1/Episodes";
const std::string kLevelButton = "MenuCanvas/LevelPanel/Card/Levels/";
const std::string kRateNotNow = "MenuCanvas/RateUsPanel/Card/NotNow";
// Race screen controls.
const std::string kStartText = "RaceScreen/InGame/StartText";
const std::string kPause = "RaceScreen/InGame/Pause";
const std::string kPausedMenu = "RaceScreen/GamePaused/Card/Menu";
const std::string kStage = "RaceScreen/EndGamePanel/Stage/";
const std::string kNext = "RaceScreen/EndGamePanel/Buttons/Next";
const std::string kReplay = "RaceScreen/EndGamePanel/Buttons/Replay";

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = MissingTools(); !missing.empty())
      GTEST_SKIP() << "missing " << missing << "; scripts/setup.sh installs them";
    out_ = fs::path(LAPDASH_E2E_OUTPUT_DIR);
    fs::remove_all(out_);
    fs::create_directories(out_);
    home_ = out_ / "home";
    for (const char* folder : {"data", "state", "config"})
      fs::create_directories(home_ / folder);
    // This process's own log lines (the layout runs) stay out of the player's log.
    SetLogFile((out_ / "layout.log").string());
    ReadSceneNames();
    if (HasFatalFailure()) return;
    LayOutControls();
    if (HasFatalFailure()) return;
    std::string error;
    display_ = PrivateDisplay::Start(error);
    ASSERT_TRUE(display_) << "step 'setup': " << error;
    setenv("DISPLAY", display_->Name().c_str(), 1);
  }

  void TearDown() override {
    if (game_) game_->Stop(10);
    game_.reset();
    display_.reset();
    unsetenv("DISPLAY");
  }

  // The game's scene list: its names by index.
  void ReadSceneNames() {
    SceneList list;
    const std::string listPath = DefaultSceneListPath();
    ASSERT_FALSE(ReadSceneListFile(listPath, list).has_value()) << listPath;
    ASSERT_GE(list.scenes.size(), 3u) << "the game's scene list has no level 2";
    for (const auto& scene : list.scenes)
      names_.push_back(scene.name);
  }

  void LayOutControls() {
    std::vector<std::string> menuPaths = {kSignIn,  kCoinText,    kNickField, kPlay,
                                          kLeagues, kDailyReward, kEpisodes1, kRateNotNow};
    for (int i = 1; i <= 3; ++i)
      menuPaths.push_back(kLevelButton + std::to_string(i));
    std::string error;
    auto menu = LayOut("", "0", kWidth, kHeight, menuPaths, error);
    ASSERT_TRUE(menu) << "step 'setup': the menu's layout: " << error;
    std::vector<std::string> racePaths = {kStartText, kPause, kPausedMenu, kNext, kReplay};
    for (const char* child : {"1", "2", "3", "Transition1", "Transition2", "Status"})
      racePaths.push_back(kStage + child);
    auto race = LayOut("", "1", kWidth, kHeight, racePaths, error);
    ASSERT_TRUE(race) << "step 'setup': level 1's layout: " << error;
    boxes_ = *menu;
    boxes_.insert(race->begin(), race->end());
  }

  // ---- the game ----

  void StartGame(const std::string& run) {
    log_ = std::make_unique<LogFile>(out_ / (run + ".log"));
    // LAPDASH_E2E_EXE runs another build's executable (a Release build, for its memory figure).
    const char* other = std::getenv("LAPDASH_E2E_EXE");
    const std::string exe = other && *other ? other : LAPDASH_EXE;
    std::vector<std::string> argv = {
        exe,    "--log",  (out_ / (run + ".log")).string(),
        "play", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)};
    argv.insert(argv.end(), kPlayFlags.begin(), kPlayFlags.end());
    const std::vector<std::string> env = {
        "DISPLAY=" + display_->Name(),
        "XDG_DATA_HOME=" + (home_ / "data").string(),
        "XDG_STATE_HOME=" + (home_ / "state").string(),
        "XDG_CONFIG_HOME=" + (home_ / "config").string(),
        "LIBGL_ALWAYS_SOFTWARE=1",
        "BROWSER=" + std::string(LAPDASH_SOURCE_DIR) + "/tests/e2e/sign_in_browser.sh " +
            kPlayerName + " " + kPlayerEmail,
        "LAPDASH_E2E_BROWSER_LOG=" + (out_ / "browser.log").string(),
        // Full-screen adverts close by themselves after their seconds, as a player would close
        // them; the clicks of the run are for the game.
        "LAPDASH_ADS_AUTOPLAY=1",
    };
    std::string error;
    game_ =
        ChildProcess::Start(argv, env, out_ / (run + ".stdout"), out_ / (run + ".stderr"), error);
    ASSERT_TRUE(game_) << "step '" << step_ << "': " << error;
    auto window = GameWindow::Find(game_->Pid(), 30, error);
    ASSERT_TRUE(window) << "step '" << step_ << "': " << error << Tail();
    window_ = *window;
    int width = 0, height = 0;
    ASSERT_TRUE(window_->Size(width, height)) << "step '" << step_ << "': no window size";
    ASSERT_EQ(width, kWidth) << "step '" << step_ << "': the window's width";
    ASSERT_EQ(height, kHeight) << "step '" << step_ << "': the window's height";
  }

  void StopGame() {
    // The session's peak memory, for the record (a sanitizer build's is several times larger).
    const long peak = game_->PeakResidentKb();
    RecordProperty(step_ + " peak resident kB", std::to_string(peak));
    std::printf("e2e: step '%s': the game's peak resident memory %ld kB\n", step_.c_str(), peak);
    const int status = game_->Stop(20);
    ASSERT_EQ(status, 0) << "step '" << step_ << "': the game did not end well at its close"
                         << Tail();
    game_.reset();
    window_.reset();
  }

  // The log's last lines, for a failure's message.
  std::string Tail() const {
    if (!log_) return {};
    const std::string text = log_->Text();
    const std::size_t from = text.size() > 1500 ? text.size() - 1500 : 0;
    return "\n--- the game's log ends with:\n" + text.substr(from);
  }

  void Wait(const std::string& line, double seconds, int count = 1) {
    ASSERT_TRUE(log_->WaitFor(line, seconds, count))
        << "step '" << step_ << "': no log line '" << line << "' (" << count << "x) within "
        << seconds << " s" << Tail();
  }
  void Absent(const std::string& line) {
    ASSERT_EQ(log_->Count(line), 0)
        << "step '" << step_ << "': unexpected log line '" << line << "'" << Tail();
  }

  // A full-screen advert on screen closes itself (autoplay) before the next click. waitMs: how
  // long a show may still start (one asked for before its advert loaded starts up to 2.5 s
  // later).
  void SettleAdverts(int waitMs = 400) {
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    const int shown = log_->Count("ads: showing interstitial");
    if (shown > log_->Count("InterstitialDelegate")) Wait("InterstitialDelegate", 15, shown);
  }

  Box At(const std::string& path) const { return boxes_.at(path); }
  void Click(const std::string& path) {
    ASSERT_TRUE(window_->Click(At(path).CentreX(), At(path).CentreY()))
        << "step '" << step_ << "': xdotool could not click " << path;
  }

  // A screenshot of the window, loaded for its checks.
  Picture Shot(const std::string& name) {
    // A frame or two after the last change, so the picture shows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const fs::path file = out_ / (name + ".png");
    EXPECT_TRUE(window_->Shot(file)) << "step '" << step_ << "': import failed for " << file;
    std::string error;
    auto picture = Picture::Load(file, error);
    EXPECT_TRUE(picture) << "step '" << step_ << "': " << error;
    if (!picture) return Picture();
    EXPECT_EQ(picture->Width(), kWidth) << "step '" << step_ << "': " << file;
    return *picture;
  }

  void ExpectColour(const Picture& shot, const std::string& path, bool (*test)(const Rgb&),
                    const std::string& what, bool expected = true) {
    const Rgb c = shot.At(At(path).CentreX(), At(path).CentreY());
    EXPECT_EQ(test(c), expected) << "step '" << step_ << "': " << what << " at " << path
                                 << "'s centre: " << Describe(c);
  }

  // The width of the coin total as drawn: pixel columns of its box holding its yellow ink.
  int CoinInk(const Picture& shot) const { return shot.Columns(At(kCoinText), Yellow); }

  nlohmann::json Prefs() const {
    std::ifstream in(home_ / "data" / "lapdash" / "prefs.json");
    if (!in) return nlohmann::json();
    return nlohmann::json::parse(in, nullptr, false);
  }

  // The backend's stored players (USERS), read from its database file with the game stopped.
  nlohmann::json StoredUsers() const {
    std::string error;
    auto tree = server::db::TreeStore::Open(
        home_ / "data" / "lapdash" / "server" / "db" / "tree.sqlite", error);
    if (!tree) return nlohmann::json("cannot open the database: " + error);
    nlohmann::json users;
    if (!tree->Read(server::db::Path{"USERS"}, users, error)) return nlohmann::json(error);
    return users;
  }

  // The end of one race: the player won, the end panel shows its strip.
  void RaceWon(int race) {
    Wait("Oyun bitti", 120, race);
    Absent(kNick + " elendi");
    // The interstitial tried at every race end closes by itself when one shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int tries =
        log_->Count("Geçiş Reklamı Gösterilecek.") + log_->Count("Geçiş reklamı hazır değil.");
    EXPECT_EQ(tries, race) << "step '" << step_ << "': an interstitial is tried at every end";
    SettleAdverts();
  }

  fs::path out_, home_;
  std::vector<std::string> names_;
  std::map<std::string, Box> boxes_;
  std::unique_ptr<PrivateDisplay> display_;
  std::unique_ptr<ChildProcess> game_;
  std::optional<GameWindow> window_;
  std::unique_ptr<LogFile> log_;
  std::string step_ = "setup";
};

TEST_F(EndToEnd, SignInRewardThreeWinsTheNextLevelAndASignedInRestart) {
  // ---- first start: nobody signed in, the sign-in panel ----
  step_ = "first start";
  StartGame("run1");
  ASSERT_FALSE(HasFatalFailure());
  Wait("play: scene 0 '" + names_[0] + "' loaded", 20);
  Wait("No loged before", 20);
  Wait("play: the first frame is on screen", 10);
  {
    const Picture shot = Shot("01-sign-in-panel");
    ExpectColour(shot, kSignIn, Blue, "the sign-in control");
    ExpectColour(shot, kPlay, Green, "the play control (the menu is not shown yet)", false);
  }
  Absent("play: the menu is on screen");

  // ---- the sign-in, completed in Chromium ----
  step_ = "sign-in";
  Click(kSignIn);
  ASSERT_FALSE(HasFatalFailure());
  Wait("sign-in: waiting for the player on the provider's page in the browser", 20);
  Wait("sign-in: signed in through the provider's page", 60);
  Wait("Google User signed in successfully: " + kPlayerName + " (", 20);
  {
    // The page's script ends a moment after the game has its answer.
    const LogFile browser(out_ / "browser.log");
    EXPECT_TRUE(browser.WaitFor("sign-in page done", 30))
        << "step 'sign-in': the browser's run: " << browser.Text();
  }

  // ---- the menu: 0 coins, the daily reward offered ----
  step_ = "menu with the reward offered";
  Wait("<b>CreateNewUser completed</b>", 20);
  Wait("<b><color=purple>Günlük Ödülünü Alabilir</color></b>", 20);
  Wait("play: the menu is on screen", 10);
  SettleAdverts();
  int inkBefore = 0, nickInkBefore = 0;
  {
    const Picture shot = Shot("02-menu-reward-offered");
    ExpectColour(shot, kPlay, Green, "the play control");
    ExpectColour(shot, kDailyReward, Yellow, "the daily reward control");
    ExpectColour(shot, kSignIn, Blue, "the sign-in control (gone with its panel)", false);
    inkBefore = CoinInk(shot);
    // One digit: "0".
    EXPECT_GT(inkBefore, 3) << "step '" << step_ << "': no coin total drawn";
    EXPECT_LT(inkBefore, 30) << "step '" << step_ << "': the coin total is wider than one digit";
    nickInkBefore = shot.Columns(At(kNickField), White);
    EXPECT_GT(nickInkBefore, 20) << "step '" << step_ << "': the name field shows no \"Player\"";
  }

  // ---- the reward collected: 1000 coins ----
  step_ = "daily reward";
  Click(kDailyReward);
  ASSERT_FALSE(HasFatalFailure());
  Wait("Ödül alındı!", 10);
  Wait("Add coin: 1000, Total Coin: 1000", 10);
  Wait("UpdateTotalCoin completed", 10);
  Wait("UpdateRewardDate completed", 10);
  int coinInk = 0;
  {
    const Picture shot = Shot("03-reward-collected");
    ExpectColour(shot, kDailyReward, Yellow, "the daily reward control (hidden now)", false);
    coinInk = CoinInk(shot);
    // Four digits: "1000".
    EXPECT_GT(coinInk, inkBefore * 5 / 2)
        << "step '" << step_ << "': the coin total did not grow to four digits (" << inkBefore
        << " -> " << coinInk << " columns)";
  }

  // ---- a nickname typed ----
  step_ = "nickname";
  Click(kNickField);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(window_->Key("BackSpace", 10));
  ASSERT_TRUE(window_->Type(kNick));
  ASSERT_TRUE(window_->Key("Return"));
  {
    const Picture shot = Shot("04-nickname");
    const int nickInk = shot.Columns(At(kNickField), White);
    EXPECT_GT(nickInk, 10) << "step '" << step_ << "': the name field is empty";
    EXPECT_LT(nickInk, nickInkBefore * 4 / 5)
        << "step '" << step_ << "': \"" << kNick << "\" is not narrower than \"Player\" ("
        << nickInkBefore << " -> " << nickInk << " columns)";
  }

  // ---- play: level 1, its countdown ----
  step_ = "play";
  Click(kPlay);
  ASSERT_FALSE(HasFatalFailure());
  Wait("play: scene 1 '" + names_[1] + "' loaded", 20);
  step_ = "countdown";
  {
    const Picture shot = Shot("05-countdown");
    // A big white number over the track.
    const double white = shot.Share(At(kStartText), White);
    EXPECT_GT(white, 0.01) << "step '" << step_ << "': no countdown number on screen";
  }

  // ---- three races won by the autopilot, the stage strip between them ----
  struct Strip {
    const char* status;
    bool link2Green;
    bool stage3Done;
  };
  const Strip strips[] = {{"You Must Win 2 More Times To Pass This Level", false, false},
                          {"You Must Win 1 More Time To Pass This Level", true, false},
                          {"You Have Passed This Level!", true, true}};
  Rgb stage3Open, nextHidden;
  for (int race = 1; race <= 3; ++race) {
    step_ = "race " + std::to_string(race);
    RaceWon(race);
    ASSERT_FALSE(HasFatalFailure());
    const Picture shot =
        Shot("0" + std::to_string(5 + race) + "-race" + std::to_string(race) + "-end");
    const Strip& strip = strips[race - 1];
    ExpectColour(shot, kStage + "Transition1", Green, "link 1 (green after a first win)");
    ExpectColour(shot, kStage + "Transition2", Green, "link 2", strip.link2Green);
    ExpectColour(shot, kStage + "Transition2", White, "link 2 (white while open)",
                 !strip.link2Green);
    // Completed stages are drawn in colour, open ones in grey: stage 1 always done by now.
    const Rgb stage1 = shot.At(At(kStage + "1").CentreX(), At(kStage + "1").CentreY());
    const Rgb stage3 = shot.At(At(kStage + "3").CentreX(), At(kStage + "3").CentreY());
    if (race == 1) stage3Open = stage3;
    EXPECT_EQ(Distance(stage3, stage3Open) > 40, strip.stage3Done)
        << "step '" << step_ << "': stage 3 " << Describe(stage3) << " against its open look "
        << Describe(stage3Open);
    EXPECT_GT(Distance(stage1, stage3Open), 60)
        << "step '" << step_ << "': stage 1 is not drawn completed " << Describe(stage1);
    EXPECT_GT(shot.Share(At(kStage + "Status"), Bright), 0.02)
        << "step '" << step_ << "': no status message (\"" << strip.status << "\")";
    // The next-level control shows only once the level is passed.
    const Rgb next = shot.At(At(kNext).CentreX(), At(kNext).CentreY());
    if (race == 1) nextHidden = next;
    EXPECT_EQ(Distance(next, nextHidden) > 100, strip.stage3Done)
        << "step '" << step_ << "': the next-level control " << Describe(next)
        << " against the panel without it " << Describe(nextHidden);
    if (race < 3) {
      Click(kReplay);
      ASSERT_FALSE(HasFatalFailure());
      Wait("play: scene 1 '" + names_[1] + "' loaded", 20, race + 1);
    }
  }
  {
    // Passing a level flushes the store.
    const nlohmann::json prefs = Prefs();
    EXPECT_EQ(prefs["values"]["CurrentLevel"], 2) << "step 'race 3': " << prefs.dump();
    EXPECT_EQ(prefs["values"]["PlayedCurrentLevel"], 0) << "step 'race 3': " << prefs.dump();
    EXPECT_EQ(prefs["values"]["Nick"], kNick) << "step 'race 3': " << prefs.dump();
  }

  // ---- the next level, then back to the menu ----
  step_ = "next level";
  Click(kNext);
  ASSERT_FALSE(HasFatalFailure());
  Wait("play: scene 2 '" + names_[2] + "' loaded", 20);
  {
    const Picture shot = Shot("09-level2");
    EXPECT_GT(shot.Share(At(kStartText), White), 0.01)
        << "step '" << step_ << "': no countdown on level 2";
  }
  Click(kPause);
  ASSERT_FALSE(HasFatalFailure());
  Shot("10-level2-paused");
  Click(kPausedMenu);
  ASSERT_FALSE(HasFatalFailure());

  step_ = "menu again";
  Wait("play: scene 0 '" + names_[0] + "' loaded", 20, 2);
  SettleAdverts();
  {
    const Picture shot = Shot("11-menu-again");
    ExpectColour(shot, kPlay, Green, "the play control");
    ExpectColour(shot, kDailyReward, Yellow, "the daily reward control (collected today)", false);
    EXPECT_NEAR(CoinInk(shot), coinInk, 3) << "step '" << step_ << "': the coin total changed";
  }
  Click(kLeagues);
  ASSERT_FALSE(HasFatalFailure());
  SettleAdverts(2700);  // the league list asks for an interstitial
  Click(kEpisodes1);
  ASSERT_FALSE(HasFatalFailure());
  {
    const Picture shot = Shot("12-league1-levels");
    auto brightness = [&](int level) {
      return shot.Brightness(At(kLevelButton + std::to_string(level)));
    };
    // Open level buttons are drawn in full colour, locked ones dimmed to about half.
    for (const int open : {1, 2}) {
      EXPECT_GT(brightness(open), 1.4 * brightness(3))
          << "step '" << step_ << "': level " << open << " is not drawn open (" << brightness(open)
          << ") against the locked level 3 (" << brightness(3) << ")";
    }
  }

  step_ = "quit";
  StopGame();
  ASSERT_FALSE(HasFatalFailure());
  std::string today;
  {
    const nlohmann::json prefs = Prefs();
    EXPECT_EQ(prefs["values"]["CurrentLevel"], 2) << prefs.dump();
    EXPECT_EQ(prefs["values"]["Nick"], kNick) << prefs.dump();
    EXPECT_EQ(prefs["values"]["LOGIN"], "google") << prefs.dump();
    const std::string dateLine = log_->LineWith("Bugünün Internet tarihi: <b><color=purple>");
    const std::string marker = "<color=purple>";
    today = dateLine.substr(dateLine.find(marker) + marker.size(), 8);
    const nlohmann::json users = StoredUsers();
    ASSERT_TRUE(users.is_object() && users.size() == 1) << "the stored players: " << users.dump();
    const nlohmann::json& user = users.begin().value();
    EXPECT_EQ(user["coin"], 1000) << users.dump();
    EXPECT_EQ(user["rD"], today) << users.dump();
  }

  // ---- a restart: signed in without asking, no reward offered ----
  step_ = "restart";
  StartGame("run2");
  ASSERT_FALSE(HasFatalFailure());
  Wait("Google loged before", 20);
  Wait("sign-in: signed in with the stored sign-in", 30);
  Wait("DailyCheck", 20);
  Wait("play: the menu is on screen", 10);
  Absent("No loged before");
  Absent("<b><color=purple>Günlük Ödülünü Alabilir</color></b>");
  Absent("sign-in: waiting for the player");
  SettleAdverts();
  {
    // The menu's third creation brings the rating prompt; it is closed without rating.
    Shot("13-restart-rating-prompt");
    Click(kRateNotNow);
    ASSERT_FALSE(HasFatalFailure());
    const Picture shot = Shot("14-restart-menu");
    ExpectColour(shot, kPlay, Green, "the play control");
    ExpectColour(shot, kDailyReward, Yellow, "the daily reward control", false);
    EXPECT_NEAR(CoinInk(shot), coinInk, 3) << "step '" << step_ << "': the coin total";
  }
  EXPECT_EQ(LogFile(out_ / "browser.log").Count("sign-in page opened"), 1)
      << "step 'restart': the browser was opened again";
  StopGame();
}

}  // namespace
}  // namespace lapdash::e2e
