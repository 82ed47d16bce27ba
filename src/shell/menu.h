// The main menu.
#pragma once

void RunMenu();   // returns when "exit" is chosen
