// Map sources (data/maps/<name>.txt) to maps\<name>.map: the 32x20 arena as a grid,
// '#' a block and '.' floor, written as "column row" pairs of the blocks inside the
// border (the game draws the border itself).
#pragma once
#include <string>

#include "grid_source.h"

constexpr int kMapColumns = 32;
constexpr int kMapRows = 20;

// Refuses a grid that is not 32x20, other characters, a gap in the border, a block on
// either player's start cell, and floor that no player can reach.
std::string MapText(const GridSource& source);

// A map's file name must fit the 8.3 form the directory search reports.
bool IsMapFileName(const std::string& stem);

void BuildMap(const std::string& source_path, const std::string& output_path);

// Builds every map of source_dir into maps_dir and removes the .map files there that no
// source makes any more (the game would still list them).
void BuildMaps(const std::string& source_dir, const std::string& maps_dir);
