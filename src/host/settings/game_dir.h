// Where the game keeps its files: KORVELT_DIR, else the working directory when it holds
// the game's settings file (that one folder alone), else the user's data directory laid over the
// installed (or built) data: the game reads from both, the user's first, and writes to
// the user's.
#pragma once
#include <string>
#include <vector>

#include "host/settings/game_files.h"

namespace host {

struct GameDirPlaces {
    std::string configured;            // KORVELT_DIR, "" when unset
    std::string working_dir;
    std::string xdg_data_home;         // $XDG_DATA_HOME, "" when unset
    std::string home;                  // $HOME
    std::vector<std::string> data_dirs;   // where the installed or built data may be
    GameFiles files;                      // the game's own, as it names them
};

struct GameDir {
    std::string dir;                     // where the game writes, looked in first; "" for none
    std::vector<std::string> read_only;  // the data under it, when it is laid over one
    GameFiles files;                     // the game's, which the directories hold
};

// The places the data may be installed for a binary at binary_path: the build tree's
// game directory beside it, and <prefix>/share/games/korvelt for an installed binary
// (Debian's place for games' data, and never the user's folder, even with ~/.local).
std::vector<std::string> DataDirsFor(const std::string& binary_path);

// The game directory. A user's data directory that does not exist yet is made, with the
// installed files the game writes in it (its settings and scores) and nothing else. Returns a GameDir with an
// empty dir and sets error when there is none to be had.
GameDir ResolveGameDir(const GameDirPlaces& places, std::string& error);

}  // namespace host
