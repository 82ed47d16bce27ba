// The data builder: turns the editable sources under data/ into the files the game reads.
//
//   korvelt_build_data sprites    <source dir> <gfx dir>
//   korvelt_build_data picture    <source .txt> <title.dat | zelvo.dat>
//   korvelt_build_data map        <source .txt> <output .map>
//   korvelt_build_data maps       <source dir> <maps dir>
//   korvelt_build_data options    <options.dat> <map source dir> <output>
//   korvelt_build_data highscores <highscr.dat> <output>
//
// A faulty source is refused with "file:line: what is wrong" and exit code 1.
#include <cstdio>
#include <exception>
#include <string>

#include "map_files.h"
#include "picture_files.h"
#include "settings_files.h"
#include "sprite_files.h"

namespace {

int Usage() {
    std::fputs("usage: korvelt_build_data sprites|picture|map|maps|options|highscores <sources...> <output>\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    try {
        if (command == "sprites" && argc == 4) {
            BuildSprites(argv[2], argv[3]);
        } else if (command == "picture" && argc == 4) {
            BuildPicture(argv[2], argv[3]);
        } else if (command == "map" && argc == 4) {
            BuildMap(argv[2], argv[3]);
        } else if (command == "maps" && argc == 4) {
            BuildMaps(argv[2], argv[3]);
        } else if (command == "options" && argc == 5) {
            BuildOptions(argv[2], argv[3], argv[4]);
        } else if (command == "highscores" && argc == 4) {
            BuildHighScores(argv[2], argv[3]);
        } else {
            return Usage();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvelt_build_data: %s\n", error.what());
        return 1;
    }
    return 0;
}
