// Picture sources (data/pictures/<name>.txt) to title.dat and zelvo.dat: "x y colour"
// groups drawn at the picture's origin on the menu and results screens.
#pragma once
#include <string>

#include "grid_source.h"

struct PictureFile {
    const char* name;   // the built file
    int origin_x, origin_y;
};

// The picture of that file name, or nullptr when the game draws no such picture.
const PictureFile* FindPicture(const std::string& file_name);

// The groups of every drawn cell, row by row. Refuses a picture that would reach past
// the screen at its origin.
std::string PictureText(const GridSource& source, const PictureFile& picture);

void BuildPicture(const std::string& source_path, const std::string& output_path);
