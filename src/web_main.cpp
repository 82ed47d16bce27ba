// The web page's program: the game on the PC with the web host.
#include "host/web_run.h"
#include "shell/startup.h"

int main() { return RunKorveltWeb(KorveltMain); }
