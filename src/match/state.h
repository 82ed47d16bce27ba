// The state of one match: the players, their mines, the key flags, the four ordered
// tables and the interrupt bookkeeping, all fixed-size globals set up by PlayMatch.
#pragma once
#include <cstdint>

#include "platform/memory.h"

// Colours with a meaning for the collision rules (read from the last frame shown).
constexpr uint8_t FloorColour = 145;   // plain floor
constexpr uint8_t StainColour = 4;     // splatter stain, floor as well
constexpr uint8_t BlockColour = 25;    // stops shots, nudges a player round a corner

// Player facing codes (BlueFacing, RedFacing).
constexpr uint8_t FacingUp = 0;
constexpr uint8_t FacingDown = 1;
constexpr uint8_t FacingRight = 2;
constexpr uint8_t FacingLeft = 3;

// Insect, shot and splatter direction codes (InsectDir, ShotDir, SplatterDir).
// Left and right are the other way round from the facing codes.
constexpr uint8_t DirUp = 0;
constexpr uint8_t DirDown = 1;
constexpr uint8_t DirLeft = 2;
constexpr uint8_t DirRight = 3;

// |v| of a difference of two positions, in 16 bits (-32768 stays what it is), for the
// near tests of shots, mines and insects.
inline int16_t Abs16(int16_t v) { return v < 0 ? int16_t(-v) : v; }

// v lies within reach of 0 either way, or is -32768 (which Abs16 leaves negative): what
// any test of Abs16(v) < reach or of v == +-reach needs first.
inline bool Within(int16_t v, int16_t reach) {
    return uint16_t(v + reach) <= uint16_t(2 * reach) || v == INT16_MIN;
}

// The first count places of a table all lie within x_lo..x_hi and y_lo..y_hi: a pass takes
// its straight path when every entry is well inside the screen. The lowest and the highest
// on each axis are found without a branch, so that the compiler looks at many entries in one
// instruction.
inline bool AllPlacesWithin(const int16_t* xs, const int16_t* ys, int count, int16_t x_lo, int16_t x_hi,
                            int16_t y_lo, int16_t y_hi) {
    int16_t low_x = INT16_MAX, high_x = INT16_MIN, low_y = INT16_MAX, high_y = INT16_MIN;
    for (int i = 0; i < count; ++i) {
        low_x = xs[i] < low_x ? xs[i] : low_x;
        high_x = xs[i] > high_x ? xs[i] : high_x;
        low_y = ys[i] < low_y ? ys[i] : low_y;
        high_y = ys[i] > high_y ? ys[i] : high_y;
    }
    return low_x >= x_lo && high_x <= x_hi && low_y >= y_lo && high_y <= y_hi;
}

// The first count headings of a table are all up, down, left or right (0 to 3: no bit above
// the lowest two is set in any of them).
inline bool AllWays(const uint8_t* d, int count) {
    uint8_t bits = 0;
    for (int i = 0; i < count; ++i) bits = uint8_t(bits | d[i]);
    return bits <= 3;
}

// Shot owners.
constexpr uint8_t OwnerRed = 0;
constexpr uint8_t OwnerBlue = 1;

// Which player a movement, a mine or a shot owner concerns.
enum class Player : uint8_t { Blue, Red };

// Start positions and the death count that ends the match.
constexpr int16_t BlueStartX = 10;
constexpr int16_t BlueStartY = 10;
constexpr int16_t RedStartX = 300;
constexpr int16_t RedStartY = 10;
constexpr uint8_t DeathEnd = 130;

// Table capacities.
constexpr uint8_t MaxInsects = 150;
constexpr uint8_t MaxSquares = 150;
constexpr uint8_t MaxShots = 24;
constexpr uint8_t MaxSplatter = 150;

// The blue player (W, S, A, D and R; starts on the left).
extern int16_t BlueX, BlueY;
extern uint8_t BlueFacing;
extern uint8_t BlueAnim;      // also reset by the keyboard handler
extern uint8_t BlueDeath;              // 0 alive; 1 in the frame of death, then +1 a frame
extern int16_t BlueKills;
extern uint8_t BlueMineActive;
extern int16_t BlueMineX, BlueMineY;
extern uint8_t BlueMineTimer;

// The red player (cursor keys and Ctrl; starts on the right).
extern int16_t RedX, RedY;
extern uint8_t RedFacing;
extern uint8_t RedAnim;
extern uint8_t RedDeath;
extern int16_t RedKills;
extern uint8_t RedMineActive;
extern int16_t RedMineX, RedMineY;
extern uint8_t RedMineTimer;

// Key flags, 1 while the key is held; written at interrupt time.
extern uint8_t BlueKeyUp, BlueKeyDown, BlueKeyLeft, BlueKeyRight, BlueKeyMine;
extern uint8_t RedKeyUp, RedKeyDown, RedKeyLeft, RedKeyRight, RedKeyMine;

// The keyboard handler in force before the match, and whether the match has ended
// (the handler then passes each interrupt on to the saved one).
extern pc::FarPtr SavedKeyboardVector;
extern uint8_t MatchEnded;

// Insects: entries 0 .. InsectCount - 1 are live, in order.
extern uint8_t InsectCount;
extern int16_t InsectX[MaxInsects], InsectY[MaxInsects];
extern uint8_t InsectAnim[MaxInsects];
extern uint8_t InsectDir[MaxInsects];

// Hatching squares.
extern uint8_t SquareCount;
extern int16_t SquareX[MaxSquares], SquareY[MaxSquares];
extern uint8_t SquareAge[MaxSquares];

// Shots.
extern uint8_t ShotCount;
extern int16_t ShotX[MaxShots], ShotY[MaxShots];
extern uint8_t ShotDir[MaxShots];
extern uint8_t ShotOwner[MaxShots];

// Splatter particles.
extern uint8_t SplatterCount;
extern int16_t SplatterX[MaxSplatter], SplatterY[MaxSplatter];
extern uint8_t SplatterDir[MaxSplatter];

// Per-step flags of the shot and splatter passes.
extern uint8_t ShotAlive;
extern uint8_t SplatterMoved;

// Order-keeping removals: entry k (0 for the first) goes, every later entry moves down one
// place with all its fields. An index at or past the count changes nothing.
void RemoveShot(uint8_t k);
void RemoveSquare(uint8_t k);

// Sets every value PlayMatch gives at the start of a match except the animation counters
// (cleared after the arena is built) and the 1p mode absence of the blue player.
void ResetMatchState();
