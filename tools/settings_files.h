// The installed options.dat and highscr.dat: checked line by line and copied unchanged.
#pragma once
#include <string>

// options.dat: the map name as the directory search reports it (one of the maps built
// from map_source_dir), game mode 0 to 2, the red and the blue name, an even game speed
// 0 to 150, an insect rate that is a multiple of 8 from 8 to 480. Six lines, CR LF.
void BuildOptions(const std::string& source_path, const std::string& map_source_dir,
                  const std::string& output_path);

// highscr.dat: three entries of a name (at most 8 characters) and its kills, best first.
void BuildHighScores(const std::string& source_path, const std::string& output_path);
