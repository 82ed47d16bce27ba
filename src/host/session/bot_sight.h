// What the computer player sees of a match: the players, insects, hatching squares, mines
// and shots found in one frame's picture, by the colours only each kind of sprite shows and
// by the places those colours take in its pictures, and the arena's blocks. It reads the
// picture and nothing else.
#pragma once
#include <cstdint>

namespace host::bot {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kPixels = kWidth * kHeight;
constexpr int kBox = 10;      // players, insects and squares
constexpr int kSmallBox = 6;  // mines and shots

// Ways as insects and shots are coded: 0 up, 1 down, 2 left, 3 right.
enum Way : int8_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kNoWay = -1 };

constexpr int kMaxInsects = 150;
constexpr int kMaxSquares = 150;
constexpr int kMaxMines = 8;
constexpr int kMaxShots = 32;

struct SeenThing {
    int16_t x = 0, y = 0;   // top-left corner of its box
    int8_t way = kNoWay;    // insects and shots: where it heads
    uint8_t stage = 0;      // squares: the picture shown, 1 to 5 (five frames of age each)
};

struct Sight {
    bool match = false;   // a match's picture: no panel of the menus over the arena
    bool split = false;   // the middle wall of vs mode stands
    bool player_seen[2] = {false, false};   // 0 blue, 1 red
    int16_t player_x[2] = {0, 0}, player_y[2] = {0, 0};
    int insect_count = 0;
    SeenThing insects[kMaxInsects];
    int square_count = 0;
    SeenThing squares[kMaxSquares];
    int mine_count = 0;
    SeenThing mines[kMaxMines];
    int shot_count = 0;
    SeenThing shots[kMaxShots];
};

// Reads one frame (kPixels palette indices).
void Look(const uint8_t* pixels, Sight& sight);

// Whether the picture is a match's: false for the menus, the options and the results,
// whose panel covers the arena's top wall.
bool MatchPicture(const uint8_t* pixels);

// How a pixel stops a player who samples it: the blocks' edge (which lets a player slide
// past a corner), anything else that is not floor, or floor.
enum Passage : uint8_t { kFloor = 0, kEdge = 1, kSolid = 2 };
// The arena's blocks of a match picture into kPixels passages (sprites are floor here).
void LookAtBlocks(const uint8_t* pixels, uint8_t* passages);

}  // namespace host::bot
