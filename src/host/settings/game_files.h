// The game's files as the game names them, handed to the host by the game's entry
// (main.cpp): the host knows no name of its own. It starts a user's directory with the
// files the game writes, carries them in a recording, hashes the data a replay compares,
// and sends them all to a guest.
#pragma once
#include <string>
#include <vector>

namespace host {

struct GameFiles {
    // The files the game writes, its settings file first: a new user's directory starts
    // with them, and a directory that holds the settings file is a game directory.
    std::vector<std::string> saved;
    // The files of the game's data at the top of its directory.
    std::vector<std::string> data;
    // A folder of the game's: its name, and the extension of the files in it that are the
    // game's (".imm").
    struct Folder {
        std::string name;
        std::string extension;
    };
    // Its pictures, data too, and its maps; the settings file's first line names the map a
    // match is played on.
    Folder pictures;
    Folder maps;
};

}  // namespace host
