// Placeholder until the menu lands: the key press ends the program.
#include "shell/menu.h"

void RunMenu() {}
