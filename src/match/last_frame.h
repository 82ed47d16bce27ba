// The floor test of the insects and the splatter, read from the last frame shown.
#pragma once
#include <cstdint>

#include "graphics/video.h"
#include "match/state.h"

// Floor (plain or stained) at (x, y) of the frame last shown; a pixel outside the screen is
// not floor, so nothing is ever read past video memory.
inline bool FloorAt(int16_t x, int16_t y) {
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return false;
    const uint8_t colour = VideoMemory()[ScreenWidth * int32_t(y) + x];
    return colour == FloorColour || colour == StainColour;
}
