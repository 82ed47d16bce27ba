// The program: start-up, the menu, shutdown.
#pragma once

// Runs the game from program initialisation to its end. Never returns: every end, the
// normal one with code 0 included, runs the exit procedures and throws pc::ProgramExit.
[[noreturn]] void KorveltMain();
