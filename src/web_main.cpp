// The web page's program: the game on the PC with the web host.
#include "game_files.h"
#include "host/web_run.h"
#include "shell/settings.h"
#include "shell/startup.h"

int main() { return RunKorveltWeb(KorveltMain, KorveltFiles()); }

// Leaving the page (closed, reloaded) is the page's close button: the game's settings and
// high scores are written as the game writes them when it ends, from where it stands. The
// page calls this only once the game has shown its menu (its settings read) and before it
// has ended, while the program waits at an input point; nothing in it waits.
extern "C" __attribute__((used)) void korvelt_leaving() {
    WriteSettings();
    WriteHighScores();
}
