// Placeholders until the settings files and the menu land: the key press ends the program.
#include "shell/menu.h"
#include "shell/settings.h"

void ReadSettings() {}
void ReadHighScores() {}
void WriteSettings() {}
void WriteHighScores() {}
void RunMenu() {}
