#pragma once

#include <string>

namespace engine {

// The user's own directories of the XDG base directory layout: the variable's value when it is
// set, else its default under $HOME.

// $XDG_CONFIG_HOME, default ~/.config: the user's settings.
std::string userConfigDirectory();
// $XDG_DATA_HOME, default ~/.local/share: the user's data files.
std::string userDataDirectory();

}  // namespace engine
