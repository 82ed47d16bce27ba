// Picks the host from the settings, boots the virtual PC and runs the game on it.
#include "game_files.h"
#include "host/run.h"
#include "shell/startup.h"

int main(int argc, char** argv) { return RunKorvelt(argc, argv, KorveltMain, KorveltFiles()); }
