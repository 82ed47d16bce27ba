// options.dat, highscr.dat and the map search.
#pragma once

void ReadSettings();
void ReadHighScores();
void WriteSettings();
void WriteHighScores();
