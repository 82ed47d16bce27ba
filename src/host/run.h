// The process around the program: reads the host settings, picks the host, boots the PC,
// runs the program and turns its end into the process's exit code.
#pragma once
#include "host/settings/game_files.h"

using ProgramEntry = void (*)();

// files: the game's, as it names them (the host knows none); a program without files of
// its own (a test's) leaves them empty.
int RunKorvelt(int argc, char** argv, ProgramEntry program, const host::GameFiles& files = {});
