#include "match/insects.h"

#include <cstddef>
#include <cstring>

#include "match/last_frame.h"
#include "match/options.h"
#include "match/splatter.h"
#include "match/state.h"
#include "platform/clock.h"
#include "sound/cues.h"

namespace {

constexpr uint8_t InsectKillTag = 5;   // "MORTO" when an insect kills a player
constexpr uint8_t CreaTag = 8;         // "CREA" when a pair of squares is placed

// A square can lie at (x, y): floor at its four corners and at (x + 4, y + 5).
bool PlaceIsFree(int16_t x, int16_t y) {
    // With the box on the screen, the five are read straight and all looked up at once,
    // without a branch between them: one guess, at the end.
    if (x >= 0 && y >= 0 && x <= ScreenWidth - 10 && y <= ScreenHeight - 10) {
        const uint8_t* at = VideoMemory() + ScreenWidth * y + x;
        const uint8_t* floor = FloorColours.of;
        return (floor[at[0]] & floor[at[9]] & floor[at[9 * ScreenWidth + 9]] & floor[at[9 * ScreenWidth]] &
                floor[at[5 * ScreenWidth + 4]]) != 0;
    }
    return FloorAt(x, y) && FloorAt(int16_t(x + 9), y) && FloorAt(int16_t(x + 9), int16_t(y + 9)) &&
           FloorAt(x, int16_t(y + 9)) && FloorAt(int16_t(x + 4), int16_t(y + 5));
}

// Some place of the half (x from x_base + 0..159, y from 0..199) is free.
bool HalfHasFreePlace(int16_t x_base) {
    for (int16_t y = 0; y < 200; ++y) {
        for (int16_t x = x_base; x < x_base + 160; ++x) {
            if (PlaceIsFree(x, y)) return true;
        }
    }
    return false;
}

// Draws positions for a new square until one has floor at all five samples, and appends it.
// x is drawn from x_base + 0..159, y from 0..199. The last frame shown does not change while
// the search runs, so once SquareTries draws have missed, one look over the whole half tells
// whether the search can end at all: a half without a free place gets no square, one with a
// place is searched on until the draws find it.
void NewSquare(int16_t x_base) {
    if (Insects.SquareCount >= MaxSquares) return;   // the table is full: no place for another
    uint32_t seed = pc::RandSeed;   // put back before the search ends
    for (uint32_t tries = 1; tries <= MaxSquareTries; ++tries) {
        // The two draws of a try: x's seed one step on, y's two, both from the seed before.
        const int16_t x = int16_t(x_base + pc::RandomOf(160, seed * pc::kRandMultiplier + 1));
        seed = pc::TwoSteps(seed);
        const int16_t y = int16_t(pc::RandomOf(200, seed));
        if (PlaceIsFree(x, y)) {
            pc::RandSeed = seed;
            Insects.SquareX[Insects.SquareCount] = x;
            Insects.SquareY[Insects.SquareCount] = y;
            Insects.SquareAge[Insects.SquareCount] = 0;
            ++Insects.SquareCount;
            return;
        }
        if (tries == SquareTries && !HalfHasFreePlace(x_base)) break;
    }
    pc::RandSeed = seed;
}

// Kill test of an insect at (ix, iy) heading d against the box of a player at (px, py):
// contact on the side it heads for, overlapping across.
bool Touches(int16_t ix, int16_t iy, uint8_t d, int16_t px, int16_t py) {
    switch (d) {
        case DirUp: return int16_t(iy - 1) == int16_t(py + 9) && Abs16(int16_t(ix - px)) < 10;
        case DirDown: return int16_t(iy + 10) == py && Abs16(int16_t(ix - px)) < 10;
        case DirLeft: return int16_t(ix - 1) == int16_t(px + 9) && Abs16(int16_t(iy - py)) < 10;
        case DirRight: return int16_t(ix + 10) == px && Abs16(int16_t(iy - py)) < 10;
        default: return false;
    }
}

// Where an insect heading d looks and where it goes: the byte offsets from its box's top left
// corner of the three pixels ahead, and its step in x and y; eight bytes, so that the heading
// indexes the table by itself. Up, down, left, right.
struct Way {
    int16_t ahead[3];
    int8_t dx, dy;
};
constexpr Way Ways[4] = {
    {{-ScreenWidth, -ScreenWidth + 4, -ScreenWidth + 9}, 0, -1},
    {{10 * ScreenWidth, 10 * ScreenWidth + 4, 10 * ScreenWidth + 9}, 0, 1},
    {{-1, 5 * ScreenWidth - 1, 9 * ScreenWidth - 1}, -1, 0},
    {{10, 5 * ScreenWidth + 10, 9 * ScreenWidth + 10}, 1, 0},
};

// The three pixels ahead of an insect heading d are all floor.
bool WayIsFree(int16_t ix, int16_t iy, uint8_t d) {
    // With the box and the pixels round it on the screen, the three are read straight.
    if (ix >= 1 && iy >= 1 && ix <= ScreenWidth - 11 && iy <= ScreenHeight - 11 && d <= DirRight) {
        const uint8_t* at = VideoMemory() + ScreenWidth * iy + ix;
        const int16_t* ahead = Ways[d].ahead;
        // All three looked up at once, without a branch between them: one guess, at the end.
        const uint8_t* floor = FloorColours.of;
        return (floor[at[ahead[0]]] & floor[at[ahead[1]]] & floor[at[ahead[2]]]) != 0;
    }
    switch (d) {
        case DirUp: {
            const int16_t y = int16_t(iy - 1);
            return FloorAt(ix, y) && FloorAt(int16_t(ix + 4), y) && FloorAt(int16_t(ix + 9), y);
        }
        case DirDown: {
            const int16_t y = int16_t(iy + 10);
            return FloorAt(ix, y) && FloorAt(int16_t(ix + 4), y) && FloorAt(int16_t(ix + 9), y);
        }
        case DirLeft: {
            const int16_t x = int16_t(ix - 1);
            return FloorAt(x, iy) && FloorAt(x, int16_t(iy + 5)) && FloorAt(x, int16_t(iy + 9));
        }
        case DirRight: {
            const int16_t x = int16_t(ix + 10);
            return FloorAt(x, iy) && FloorAt(x, int16_t(iy + 5)) && FloorAt(x, int16_t(iy + 9));
        }
        default: return false;
    }
}

}  // namespace

void HatchingDraw() {
    // A rate below 1 draws from an empty range: always 0, the seed still advancing.
    const uint16_t r = pc::Random(InsectRate > 0 ? uint16_t(InsectRate) : uint16_t(0));
    const int total = Insects.SquareCount + Insects.InsectCount;
    if ((r == 1 && total < 149) || total == 0) {
        PlayCue(CreaSound, CreaTag);
        NewSquareLeft();
        NewSquareRight();
    }
}

void NewSquareLeft() { NewSquare(0); }

void NewSquareRight() { NewSquare(160); }

namespace {

// Whether the player whose box is at (px, py) is within 10 of the insect at (ix, iy) on both
// axes, as Within tests it: what Touches needs first. No branch, so that the compiler can
// test many insects in one vector instruction.
inline uint8_t NearOnBothAxes(int16_t ix, int16_t iy, int16_t px, int16_t py) {
    const uint16_t dx = uint16_t(ix - px);
    const uint16_t dy = uint16_t(iy - py);
    return uint8_t(((uint16_t(dx + 10) <= 20) | (dx == 0x8000)) & ((uint16_t(dy + 10) <= 20) | (dy == 0x8000)));
}

// The same where no difference can be -32768: with the insect on the screen and the player
// above -32000 on both axes, it never is.
inline uint8_t NearOnBothAxesPlainly(int16_t ix, int16_t iy, int16_t px, int16_t py) {
    return uint8_t((uint16_t(ix - px + 10) <= 20) & (uint16_t(iy - py + 10) <= 20));
}

// Players at places where NearOnBothAxesPlainly holds for insects on the screen.
constexpr int16_t PlainLow = -32000;

// The kill tests of the insect at (ix, iy) heading d, for each living player near it. Both
// may draw (the cues), so the seed goes back to RandSeed first; gives the seed after.
uint32_t KillTests(int16_t ix, int16_t iy, uint8_t d, uint32_t seed) {
    pc::RandSeed = seed;
    for (Player& p : Match.Players) {
        if (p.Death == 0 && Within(int16_t(ix - p.X), 10) && Within(int16_t(iy - p.Y), 10) && Touches(ix, iy, d, p.X, p.Y)) {
            PlayCue(MortoSound, InsectKillTag);
            MakeSplatter(p.X, p.Y, d);
            p.Death = 1;
        }
    }
    return pc::RandSeed;
}

// MoveInsects' turns when every insect's box and the pixels round it lie on the screen and
// every heading is one of the four ways: the three pixels ahead are read straight, with no
// test of the place. An insect moves only in its own turn, so each is where it starts when
// its turn comes, and a new heading is one of the four ways too. The animation counts have
// been advanced already. SomeNear: some insect has a player near it, and near says which;
// without, no insect takes the kill tests. Out of line, so that the loop's values are not
// crowded out of the registers by MoveInsects' other path.
template <bool SomeNear>
[[gnu::noinline]] void MoveInsectsInside(uint8_t count, const uint8_t* near) {
    const uint8_t* video = VideoMemory();
    // The two tables on the stack, reached without a register of their own.
    FloorTable floor = FloorColours;
    Way ways[4];
    for (int k = 0; k < 4; ++k) ways[k] = Ways[k];
    uint32_t seed = pc::RandSeed;   // put back before anything else may draw
    for (size_t i = 0; i < count; ++i) {
        size_t d = Insects.InsectDir[i];
        if (pc::RandomIs<20, 5>(seed)) {
            d = pc::Random(4, seed);
            Insects.InsectDir[i] = uint8_t(d);
        }
        // Touches needs the player near on both axes: most insects are passed over at once.
        // The kill tests leave the insects as they are, so the place is read after them: no
        // value waits in a register across the call.
        if (SomeNear && near[i] != 0) seed = KillTests(Insects.InsectX[i], Insects.InsectY[i], uint8_t(d), seed);
        const int16_t ix = Insects.InsectX[i];
        const int16_t iy = Insects.InsectY[i];
        const Way& way = ways[d];
        const uint8_t* at = video + (ScreenWidth * iy + ix);
        // All three looked up at once, without a branch between them: one guess, at the end.
        if ((floor.of[at[way.ahead[0]]] & floor.of[at[way.ahead[1]]] & floor.of[at[way.ahead[2]]]) != 0) {
            Insects.InsectX[i] = int16_t(ix + way.dx);
            Insects.InsectY[i] = int16_t(iy + way.dy);
        } else {
            // Up, down or left when heading left or right: never right.
            Insects.InsectDir[i] = uint8_t(pc::Random(uint16_t(4 - (d >> 1)), seed));
        }
    }
    pc::RandSeed = seed;
}

}  // namespace

void MoveInsects() {
    const uint8_t count = Insects.InsectCount;
    // Which insects have a player near them, looked at for all of them at once: each insect
    // moves only in its own turn, after its kill tests, and the players stand still, so
    // every insect is at the same place at its turn as here. The others cannot touch one.
    uint8_t near[MaxInsects];
    const int16_t bx = Match.Players[Blue].X, by = Match.Players[Blue].Y, rx = Match.Players[Red].X, ry = Match.Players[Red].Y;
    if (AllPlacesWithin(Insects.InsectX, Insects.InsectY, count, 1, ScreenWidth - 11, 1, ScreenHeight - 11) &&
        AllWays(Insects.InsectDir, count) && bx > PlainLow && by > PlainLow && rx > PlainLow && ry > PlainLow) {
        uint8_t some_near = 0;
        for (int i = 0; i < count; ++i) {
            near[i] = uint8_t(NearOnBothAxesPlainly(Insects.InsectX[i], Insects.InsectY[i], bx, by) |
                              NearOnBothAxesPlainly(Insects.InsectX[i], Insects.InsectY[i], rx, ry));
            some_near = uint8_t(some_near | near[i]);
        }
        // Nothing in the pass reads the counts: all of them advance at once.
        for (int i = 0; i < count; ++i) ++Insects.InsectAnim[i];
        if (some_near != 0) {
            MoveInsectsInside<true>(count, near);
        } else {
            MoveInsectsInside<false>(count, near);
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        near[i] = uint8_t(NearOnBothAxes(Insects.InsectX[i], Insects.InsectY[i], bx, by) | NearOnBothAxes(Insects.InsectX[i], Insects.InsectY[i], rx, ry));
    }
    uint32_t seed = pc::RandSeed;   // put back before anything else may draw
    for (uint8_t i = 0; i < count; ++i) {
        if (pc::Random(20, seed) == 5) Insects.InsectDir[i] = uint8_t(pc::Random(4, seed));
        ++Insects.InsectAnim[i];
        const uint8_t d = Insects.InsectDir[i];
        const int16_t ix = Insects.InsectX[i];
        const int16_t iy = Insects.InsectY[i];

        // Touches needs the player near on both axes: most insects are passed over at once.
        if (near[i] != 0) seed = KillTests(ix, iy, d, seed);

        if (WayIsFree(ix, iy, d)) {
            // Up, down, left, and right for every other value; by table, as the headings
            // follow no pattern a guess could learn. The coordinate not moved keeps its value.
            const Way& way = Ways[d < 4 ? d : 3];
            Insects.InsectX[i] = int16_t(ix + way.dx);
            Insects.InsectY[i] = int16_t(iy + way.dy);
        } else {
            // Blocked heading left or right: up, down or left, never right.
            Insects.InsectDir[i] = uint8_t(d == DirUp || d == DirDown ? pc::Random(4, seed) : pc::Random(3, seed));
        }
    }
    pc::RandSeed = seed;
}

void RemoveInsect(uint8_t k) {
    if (k >= Insects.InsectCount) return;
    // Each field's later entries move down one place in one block move.
    const size_t later = size_t(Insects.InsectCount - k - 1);
    std::memmove(&Insects.InsectX[k], &Insects.InsectX[k + 1], later * sizeof Insects.InsectX[0]);
    std::memmove(&Insects.InsectY[k], &Insects.InsectY[k + 1], later * sizeof Insects.InsectY[0]);
    std::memmove(&Insects.InsectAnim[k], &Insects.InsectAnim[k + 1], later * sizeof Insects.InsectAnim[0]);
    std::memmove(&Insects.InsectDir[k], &Insects.InsectDir[k + 1], later * sizeof Insects.InsectDir[0]);
    --Insects.InsectCount;
}
