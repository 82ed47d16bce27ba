// The process around the program: reads the host settings, picks the host, boots the PC,
// runs the program and turns its end into the process's exit code.
#pragma once

using ProgramEntry = void (*)();

int RunKorvelt(int argc, char** argv, ProgramEntry program);
