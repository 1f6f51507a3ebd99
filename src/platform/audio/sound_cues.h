// The names of the game's sounds: each is a WAV file "NAME.wav" under Resources/Sounds, written
// by tools/make_sounds.py.
#pragma once

#include <array>
#include <string_view>

namespace lapdash::cue {

// Effects.
inline constexpr std::string_view kJump = "jump";
inline constexpr std::string_view kDoubleJump = "double_jump";
inline constexpr std::string_view kWallJump = "wall_jump";
inline constexpr std::string_view kLand = "land";
inline constexpr std::string_view kSplash = "splash";
inline constexpr std::string_view kSlide = "slide";
inline constexpr std::string_view kRope = "rope";
inline constexpr std::string_view kBar = "bar";
inline constexpr std::string_view kPad = "pad";
inline constexpr std::string_view kZipLine = "zip_line";
inline constexpr std::string_view kCount3 = "count_3";
inline constexpr std::string_view kCount2 = "count_2";
inline constexpr std::string_view kCount1 = "count_1";
inline constexpr std::string_view kGo = "go";
inline constexpr std::string_view kEliminated = "eliminated";
inline constexpr std::string_view kWin = "win";
inline constexpr std::string_view kLose = "lose";
inline constexpr std::string_view kCoins = "coins";
inline constexpr std::string_view kClick = "click";

// Music loops.
inline constexpr std::string_view kMenuMusic = "music_menu";
inline constexpr std::string_view kRaceMusic = "music_race";

// Every sound the game loads.
inline constexpr std::array kAll = {kJump,   kDoubleJump, kWallJump,   kLand,    kSplash, kSlide,
                                    kRope,   kBar,        kPad,        kZipLine, kCount3, kCount2,
                                    kCount1, kGo,         kEliminated, kWin,     kLose,   kCoins,
                                    kClick,  kMenuMusic,  kRaceMusic};

// The countdown's cue for a number 3, 2 or 1; "go" for anything else.
constexpr std::string_view CountdownCue(int number) {
  return number == 3 ? kCount3 : number == 2 ? kCount2 : number == 1 ? kCount1 : kGo;
}

}  // namespace lapdash::cue
