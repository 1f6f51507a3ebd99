// The player's own folders for the game, by the XDG base directory rules: where saved data,
// settings and logs go.
#pragma once

#include <string>

namespace lapdash {

enum class UserFolderKind {
  Data,    // $XDG_DATA_HOME/lapdash, else ~/.local/share/lapdash
  Config,  // $XDG_CONFIG_HOME/lapdash, else ~/.config/lapdash
  State,   // $XDG_STATE_HOME/lapdash, else ~/.local/state/lapdash
};

// The game's folder of that kind (not made here). A relative XDG variable is invalid by the
// rules and ignored; home is $HOME, else the password entry's. Empty when neither is known.
std::string UserFolder(UserFolderKind kind);

// The folder the running executable is in (from /proc/self/exe); empty when it is not known.
std::string ExecutableFolder();

// The assets of an installed game: <executable's folder>/../share/lapdash when it holds the
// scene list (scenes/scenes.json); empty otherwise (a build tree's executable).
std::string InstalledAssetsFolder();

}  // namespace lapdash
