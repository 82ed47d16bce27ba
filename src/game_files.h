// The game's files as the game names them, which its entry hands to the host (main.cpp,
// web_main.cpp): the settings and the high scores it writes (a new player's directory
// starts with them, a recording carries them), its data, its sprites and its maps (a guest
// is sent them all).
#pragma once
#include "host/settings/game_files.h"

inline host::GameFiles KorveltFiles() {
    return {
        {"options.dat", "highscr.dat"},
        {"title.dat", "zelvo.dat", "frandel.snd"},
        {"gfx", ".imm"},
        {"maps", ".map"},
    };
}
