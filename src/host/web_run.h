// The web page's process: lays the browser's saves under the game directory, boots the PC
// with the web host and runs the program.
#pragma once
#include "host/settings/game_files.h"

using ProgramEntry = void (*)();

// files: the game's, as it names them.
int RunKorveltWeb(ProgramEntry program, const host::GameFiles& files);
