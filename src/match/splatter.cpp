#include "match/splatter.h"

#include <cstddef>

#include "graphics/video.h"
#include "match/last_frame.h"
#include "match/state.h"
#include "platform/clock.h"

namespace {

struct Offset { int8_t dx, dy; };

// Start offsets of the ten particles inside the victim's box, by direction: they start on
// the side the blow came from.
constexpr Offset StartOffsets[4][10] = {
    {{0, 6}, {1, 7}, {2, 8}, {3, 9}, {4, 9}, {5, 9}, {6, 9}, {7, 8}, {8, 7}, {9, 6}},   // up
    {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 1}, {8, 2}, {9, 3}},   // down
    {{6, 0}, {7, 1}, {8, 2}, {9, 3}, {9, 4}, {9, 5}, {9, 6}, {8, 7}, {7, 8}, {6, 9}},   // left
    {{3, 0}, {2, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {1, 7}, {2, 8}, {3, 9}},   // right
};

}  // namespace

void MakeSplatter(int16_t x, int16_t y, uint8_t d) {
    const Offset* offsets = StartOffsets[d & 3];
    for (int k = 0; k < 10 && Splatter.SplatterCount < MaxSplatter; ++k) {
        Splatter.SplatterX[Splatter.SplatterCount] = int16_t(x + offsets[k].dx);
        Splatter.SplatterY[Splatter.SplatterCount] = int16_t(y + offsets[k].dy);
        Splatter.SplatterDir[Splatter.SplatterCount] = d;
        ++Splatter.SplatterCount;
    }
}

namespace {

// A heading's step: in bytes of the screen, in x and in y. Up, down, left, right.
struct Step {
    int16_t bytes;
    int8_t dx, dy;
};
constexpr Step Steps[4] = {{-ScreenWidth, 0, -1}, {ScreenWidth, 0, 1}, {-1, -1, 0}, {1, 1, 0}};

// The two steps of a particle at byte at, two pixels or more from every edge: both stay on
// the screen, so the tests of FloorAt and PutPixel all pass and the pixels are read and
// stained straight. A blocked first step leaves the particle where it is, so the second
// tests the same pixel and is blocked too. Gives the steps taken.
inline int StepInside(const uint8_t* video, uint8_t* arena, const FloorTable& floor, ptrdiff_t at, int step) {
    if (floor.of[video[at + step]] == 0) return 0;
    arena[at + step] = StainColour;
    if (floor.of[video[at + 2 * step]] == 0) return 1;
    arena[at + 2 * step] = StainColour;
    return 2;
}

// MoveSplatter's pass when every particle lies two pixels or more from every edge and heads
// one of the four ways: every particle takes StepInside, with no test of the place. Gives
// the last particle's moved flag. Out of line, so that the loop's values are not crowded
// out of the registers by MoveSplatter's other path.
[[gnu::noinline]] uint8_t MoveSplatterInside(uint8_t count, uint8_t moved) {
    const uint8_t* video = VideoMemory();
    uint8_t* arena = ArenaBuffer;
    // The two tables on the stack, reached without a register of their own.
    FloorTable floor = FloorColours;
    Step steps[4];
    for (int k = 0; k < 4; ++k) steps[k] = Steps[k];
    size_t kept = 0;
    uint32_t seed = pc::RandSeed;   // nothing else in the pass draws
    for (size_t i = 0; i < count; ++i) {
        const int x = Splatter.SplatterX[i];
        const int y = Splatter.SplatterY[i];
        const size_t d = Splatter.SplatterDir[i];
        const Step step = steps[d];
        const int taken = StepInside(video, arena, floor, ScreenWidth * ptrdiff_t(y) + x, step.bytes);
        Splatter.SplatterX[kept] = int16_t(x + taken * step.dx);
        Splatter.SplatterY[kept] = int16_t(y + taken * step.dy);
        Splatter.SplatterDir[kept] = uint8_t(d);
        moved = uint8_t(taken >> 1);
        // The end draw is made for every particle, blocked or not.
        const bool ends = pc::RandomIs<10, 1>(seed);
        kept += size_t(moved & uint8_t(!ends));
    }
    pc::RandSeed = seed;
    Splatter.SplatterCount = uint8_t(kept);
    return moved;
}

}  // namespace

void MoveSplatter() {
    // The table ends as if every later entry moved down one place at each removal, and the
    // particles take their turns in the same order: each moves down to its final place once,
    // just before its turn (nothing in a step reads the table's other entries). The two
    // steps are StepSplatter's, on the particle held in locals. Nothing but its own turn
    // moves a particle, so each is where it starts when its turn comes.
    const uint8_t count = Splatter.SplatterCount;
    if (AllPlacesWithin(Splatter.SplatterX, Splatter.SplatterY, count, 2, ScreenWidth - 3, 2, ScreenHeight - 3) &&
        AllWays(Splatter.SplatterDir, count)) {
        Splatter.SplatterMoved = MoveSplatterInside(count, Splatter.SplatterMoved);   // the last particle's
        return;
    }
    const uint8_t* video = VideoMemory();
    uint8_t* arena = ArenaBuffer;
    uint8_t kept = 0;
    uint8_t moved = Splatter.SplatterMoved;
    uint32_t seed = pc::RandSeed;   // nothing else in the pass draws
    for (uint8_t i = 0; i < count; ++i) {
        int16_t x = Splatter.SplatterX[i];
        int16_t y = Splatter.SplatterY[i];
        const uint8_t d = Splatter.SplatterDir[i];
        // Up, down, left, and right for every other value.
        const Step& way = Steps[d < 4 ? d : 3];
        const int16_t dx = way.dx;
        const int16_t dy = way.dy;
        moved = 1;
        if (x >= 2 && y >= 2 && x < ScreenWidth - 2 && y < ScreenHeight - 2) {
            const int steps = StepInside(video, arena, FloorColours, ScreenWidth * ptrdiff_t(y) + x, way.bytes);
            x = int16_t(x + steps * dx);
            y = int16_t(y + steps * dy);
            moved = steps == 2 ? 1 : 0;
        } else {
            for (int step = 0; step < 2; ++step) {
                const int16_t nx = int16_t(x + dx);
                const int16_t ny = int16_t(y + dy);
                if (FloorAt(nx, ny)) {
                    x = nx;
                    y = ny;
                    PutPixel(x, y, StainColour, ArenaBuffer);
                } else {
                    moved = 0;
                }
            }
        }
        Splatter.SplatterX[kept] = x;
        Splatter.SplatterY[kept] = y;
        Splatter.SplatterDir[kept] = d;
        // The end draw is made for every particle, blocked or not.
        if (pc::Random(10, seed) != 1 && moved == 1) ++kept;
    }
    pc::RandSeed = seed;
    Splatter.SplatterMoved = moved;   // the last particle's, as each step leaves it
    Splatter.SplatterCount = kept;
}
