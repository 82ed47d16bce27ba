// Where the game keeps its files: KORVELT_DIR, else the working directory when it holds
// options.dat, else the user's data directory, filled on first run with a copy of the
// installed (or built) data.
#pragma once
#include <string>
#include <vector>

namespace host {

struct GameDirPlaces {
    std::string configured;            // KORVELT_DIR, "" when unset
    std::string working_dir;
    std::string xdg_data_home;         // $XDG_DATA_HOME, "" when unset
    std::string home;                  // $HOME
    std::vector<std::string> data_dirs;   // where the installed or built data may be
};

// The places the data may be installed for a binary at binary_path: the build tree's
// game directory beside it, and <prefix>/share/korvelt for an installed binary.
std::vector<std::string> DataDirsFor(const std::string& binary_path);

// The game directory; seeds the user's data directory when it does not exist yet.
// Returns "" and sets error when there is none to be had.
std::string ResolveGameDir(const GameDirPlaces& places, std::string& error);

}  // namespace host
