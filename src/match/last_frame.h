// The frame last shown, as the collision tests of the match read it: the players' moves, the
// shots' walls, the insects' floor and the splatter.
#pragma once
#include <cstdint>

#include "graphics/video.h"
#include "match/state.h"

// What LastFramePixel gives for a position off the screen: neither floor nor block, and
// nothing is ever read past video memory.
constexpr int OffScreen = -1;

// The colour at (x, y) of the frame last shown, or OffScreen.
inline int LastFramePixel(int16_t x, int16_t y) {
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return OffScreen;
    return VideoMemory()[ScreenWidth * int32_t(y) + x];
}

// Floor, plain or stained.
inline bool IsFloor(int colour) { return colour == FloorColour || colour == StainColour; }

// IsFloor of a byte of the screen as one look-up: 1 at the two floor colours, 0 elsewhere.
struct FloorTable {
    uint8_t of[256] = {};
    constexpr FloorTable() { of[FloorColour] = of[StainColour] = 1; }
};
inline constexpr FloorTable FloorColours{};

inline bool FloorAt(int16_t x, int16_t y) { return IsFloor(LastFramePixel(x, y)); }
