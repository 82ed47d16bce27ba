// Sprite sources (data/sprites/<name>.txt) to the game's .imm files: "x y colour" groups.
#pragma once
#include <array>
#include <string>

#include "grid_source.h"

struct SpriteFile {
    const char* name;   // file name without ".imm", in the order the game loads them
    int size;           // 6 or 10
};
extern const std::array<SpriteFile, 35> kSpriteFiles;

constexpr int kFloorColour = 145;
constexpr int kStainColour = 4;
constexpr int kBlockColour = 25;
constexpr const char* kBlockSpriteName = "blocco";

// The .imm text of one sprite: every non-transparent pixel as a group, column by column.
// Refuses a grid of the wrong size, floor colours (walkable holes in anything drawn over
// the floor), the block colour outside the block (it stops shots), and a block that is
// not solid with its colour all round its edge.
std::string SpriteText(const GridSource& source, const SpriteFile& sprite);

// Builds all 35 from source_dir into gfx_dir; a missing or unknown source is refused.
void BuildSprites(const std::string& source_dir, const std::string& gfx_dir);
