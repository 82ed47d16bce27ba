// The web page's process: lays the browser's saves under the game directory, boots the PC
// with the web host and runs the program.
#pragma once

using ProgramEntry = void (*)();

int RunKorveltWeb(ProgramEntry program);
