// The state of one match: the players, their mines, the key flags, the four ordered
// tables and the interrupt bookkeeping, in four fixed-size objects set up by PlayMatch.
#pragma once
#include <cstdint>

#include "platform/memory.h"

// Colours with a meaning for the collision rules (read from the last frame shown).
constexpr uint8_t FloorColour = 145;   // plain floor
constexpr uint8_t StainColour = 4;     // splatter stain, floor as well
constexpr uint8_t BlockColour = 25;    // stops shots, nudges a player round a corner

// Player facing codes (Player::Facing).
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

// The two players, by their place in Match.Players: blue first, as every rule takes them.
enum PlayerId : uint8_t { Blue = 0, Red = 1 };
constexpr uint8_t PlayerCount = 2;

// The owner code a player's shots carry, and the player of an owner code.
constexpr uint8_t OwnerOf(PlayerId player) { return player == Blue ? OwnerBlue : OwnerRed; }
constexpr PlayerId PlayerOf(uint8_t owner) { return owner == OwnerBlue ? Blue : Red; }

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

// One player: blue steers with W, S, A, D and lays mines with R and starts on the left; red
// steers with the cursor keys and Ctrl and starts on the right.
struct Player {
    int16_t X, Y;
    uint8_t Facing;
    uint8_t Anim;          // also reset by the keyboard handler
    uint8_t Death;         // 0 alive; 1 in the frame of death, then +1 a frame
    int16_t Kills;
    uint8_t MineActive;
    int16_t MineX, MineY;
    uint8_t MineTimer;
    // Key flags, 1 while the key is held; written at interrupt time.
    uint8_t KeyUp, KeyDown, KeyLeft, KeyRight, KeyMine;
};

// The match: the players, and the interrupt bookkeeping.
struct MatchState {
    Player Players[PlayerCount];
    // The keyboard handler in force before the match, and whether the match has ended
    // (the handler then passes each interrupt on to the saved one).
    pc::FarPtr SavedKeyboardVector;
    uint8_t MatchEnded = 1;
    // 0 while the frame last shown is the one the match starts with, 1 once a frame has
    // been played: what follows a frame's picture depends on it (match_loop.cpp).
    uint8_t FramePlayed;
};

// Insects and the hatching squares they hatch from: entries 0 .. count - 1 are live, in order.
struct InsectTables {
    uint8_t InsectCount;
    int16_t InsectX[MaxInsects], InsectY[MaxInsects];
    uint8_t InsectAnim[MaxInsects];
    uint8_t InsectDir[MaxInsects];

    uint8_t SquareCount;
    int16_t SquareX[MaxSquares], SquareY[MaxSquares];
    uint8_t SquareAge[MaxSquares];
};

// Shots, and the flag of the shot being stepped.
struct ShotTable {
    uint8_t ShotCount;
    int16_t ShotX[MaxShots], ShotY[MaxShots];
    uint8_t ShotDir[MaxShots];
    uint8_t ShotOwner[MaxShots];
    uint8_t ShotAlive;
};

// Splatter particles, and the flag of the particle being moved.
struct SplatterTable {
    uint8_t SplatterCount;
    int16_t SplatterX[MaxSplatter], SplatterY[MaxSplatter];
    uint8_t SplatterDir[MaxSplatter];
    uint8_t SplatterMoved;
};

extern MatchState Match;
extern InsectTables Insects;
extern ShotTable Shots;
extern SplatterTable Splatter;

// Order-keeping removals: entry k (0 for the first) goes, every later entry moves down one
// place with all its fields. An index at or past the count changes nothing.
void RemoveShot(uint8_t k);
void RemoveSquare(uint8_t k);

// Sets every value PlayMatch gives at the start of a match except the animation counters
// (cleared after the arena is built) and the 1p mode absence of the blue player.
void ResetMatchState();
