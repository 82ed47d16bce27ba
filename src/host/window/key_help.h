// What F1 shows over the picture: both players' keys and the window's own, as this
// session has them set, and how the menus go.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace host {

// keys: the key settings given (setting, key name), as in HostSettings; the others are at
// their defaults.
std::vector<std::string> KeyHelpLines(const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace host
