// One step of one shot: its hit window, its wall test and its strikes, shared by the frame's
// three passes (mines.cpp) and the reference rules the tests hold them to.
#pragma once
#include <cstdint>

// The hit window of a shot at (sx, sy) flying d: the shot's point less the window's offsets.
// Along the line of flight it sits 3 pixels off for up and left but 1 for down and right.
struct Window {
    uint16_t ax, ay;
};

// Up, down, left, and right for every other value.
constexpr uint8_t WindowBack[4][2] = {{2, 3}, {2, 1}, {3, 2}, {1, 2}};

constexpr Window ShotWindow(uint8_t d, int16_t sx, int16_t sy) {
    const uint8_t* back = WindowBack[d < 4 ? d : 3];
    return {uint16_t(sx - back[0]), uint16_t(sy - back[1])};
}

// Up, down, left, and right for every other value; by table, as a switch on the direction
// would be a guess at every shot.
inline uint8_t Way(uint8_t d) { return d < 4 ? d : 3; }

// Up, down, left, and right for every other value: one pixel on.
constexpr int8_t StepX[4] = {0, 0, -1, 1};
constexpr int8_t StepY[4] = {-1, 1, 0, 0};

// Whether a shot at (sx, sy) flying d meets a block (or the screen's edge) with this step.
bool MeetsBlock(uint8_t d, int16_t sx, int16_t sy);

// The tests of one shot's step against the players, the insects and the mines, in turn,
// with what each hit does. insects false spares the look at the insect table.
void StrikeShot(uint8_t d, int16_t sx, int16_t sy, Window w, uint8_t owner, bool insects);
