// The game's icon, drawn from its own sprites: blue and red facing each other across a
// mine on a patch of floor framed by blocks, an insect below, a shot above. The window
// shows it in its title bar and task switcher; the installed icons are the same picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int kIconSide = 32;
constexpr int kIconSeeThrough = -1;

// The picture, kIconSide x kIconSide palette indices row by row (kIconSeeThrough where
// nothing is), from the sprites of the first of dirs whose gfx/ holds each; empty, with
// error naming the file, when a sprite is in none of them or cannot be read.
std::vector<int> IconPicture(const std::vector<std::string>& dirs, std::string& error);

// The picture at scale times its size as 32-bit pixels 0xAARRGGBB, through a palette of
// 6-bit DAC entries (each v as (v << 2) | (v >> 4), as in a shot).
std::vector<uint32_t> IconPixels(const std::vector<int>& picture, const uint8_t (*palette)[3], int scale);

}  // namespace host
