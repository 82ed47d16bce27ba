#include "match/splatter.h"

#include <cstddef>

#include "graphics/video.h"
#include "match/last_frame.h"
#include "match/state.h"
#include "platform/clock.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define KORVELT_SPLATTER_VECTORS 1
#include <immintrin.h>
#endif

bool SplatterVectorsAvailable() {
#ifdef KORVELT_SPLATTER_VECTORS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

bool SplatterVectors = SplatterVectorsAvailable();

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

#ifdef KORVELT_SPLATTER_VECTORS
// GCC 12's 512-bit intrinsics without a mask start from a vector it calls uninitialized and
// then warns of it, wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// IsFloor as 256 bits, bit c of the lot set where colour c is floor: word c / 32, bit c % 32.
struct FloorBits {
    uint32_t word[16] = {};
    constexpr FloorBits() {
        for (int c = 0; c < 256; ++c) word[c >> 5] |= uint32_t(FloorColours.of[c]) << (c & 31);
    }
};
alignas(64) constexpr FloorBits FloorWords{};

// The seed up to one draw for each particle of a full table on.
constexpr pc::SeedJumps<MaxSplatter> Jumps{};

// Which of the lanes' colours (the low byte of each) are floor.
[[gnu::target("avx512f")]] inline __mmask16 FloorLanes(__mmask16 lanes, __m512i colours, __m512i floor_words) {
    const __m512i word = _mm512_permutexvar_epi32(_mm512_srli_epi32(colours, 5), floor_words);
    const __m512i bit = _mm512_srlv_epi32(word, _mm512_and_si512(colours, _mm512_set1_epi32(31)));
    return _mm512_mask_test_epi32_mask(lanes, bit, _mm512_set1_epi32(1));
}

// MoveSplatterInside, sixteen particles at a time. The particles' turns do not touch one
// another: each reads only its own entry and the last frame shown, which the pass does not
// write, and writes the one stain colour into the arena, which the pass does not read. So
// the sixteen are stepped at once, and the stains are written after all the steps, the
// same bytes made the same colour. Every particle draws once, so particle i's end draw is
// made on the seed i + 1 steps on from RandSeed, and the sixteen draws are made at once.
// The kept ones move down in order as in MoveSplatterInside: what is written lies below
// the next sixteen to be read. A colour is read as the low byte of four read from its place:
// the screen lies inside the PC's memory, with more of it after the screen's last byte.
[[gnu::target("avx512f,avx512bw,avx512vl,popcnt")]] uint8_t MoveSplatterVectors(uint8_t count, uint8_t moved) {
    const uint8_t* video = VideoMemory();
    const __m512i floor_words = _mm512_load_si512(FloorWords.word);
    const __m512i bytes = _mm512_setr_epi32(-ScreenWidth, ScreenWidth, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i dxs = _mm512_setr_epi32(0, 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i dys = _mm512_setr_epi32(-1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i low_byte = _mm512_set1_epi32(0xFF);
    const uint32_t start = pc::RandSeed;
    // The seeds of the first sixteen end draws, one to sixteen steps on; then sixteen more each time.
    __m512i seeds = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_set1_epi32(int(start)), _mm512_loadu_si512(Jumps.multiplier + 1)),
                                     _mm512_loadu_si512(Jumps.addend + 1));
    const __m512i sixteen_multiplier = _mm512_set1_epi32(int(Jumps.multiplier[16]));
    const __m512i sixteen_addend = _mm512_set1_epi32(int(Jumps.addend[16]));
    const __m512i ends_first = _mm512_set1_epi32(int(pc::DrawRun<10, 1>::first));
    const __m512i ends_seeds = _mm512_set1_epi32(int(pc::DrawRun<10, 1>::seeds));
    // The places to stain, gathered in order; room for two a particle and one block's spare lanes.
    int32_t stains[2 * MaxSplatter + 16];
    int stain_count = 0;
    int kept = 0;
    for (int i = 0; i < count; i += 16) {
        const int n = count - i < 16 ? count - i : 16;
        const __mmask16 lanes = __mmask16((1u << n) - 1);
        __m512i x = _mm512_cvtepi16_epi32(_mm256_maskz_loadu_epi16(lanes, Splatter.SplatterX + i));
        __m512i y = _mm512_cvtepi16_epi32(_mm256_maskz_loadu_epi16(lanes, Splatter.SplatterY + i));
        const __m512i d = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, Splatter.SplatterDir + i));
        const __m512i step = _mm512_permutexvar_epi32(d, bytes);
        const __m512i at = _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(y, 8), _mm512_slli_epi32(y, 6)), x);
        const __m512i one = _mm512_add_epi32(at, step);
        const __m512i two = _mm512_add_epi32(one, step);
        // Both pixels ahead lie on the screen: both are read at once, and the second counts
        // only where the first step was taken.
        const __m512i first_colours = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, one, video, 1);
        const __m512i second_colours = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, two, video, 1);
        const __mmask16 first = FloorLanes(lanes, _mm512_and_si512(first_colours, low_byte), floor_words);
        const __mmask16 second = FloorLanes(first, _mm512_and_si512(second_colours, low_byte), floor_words);
        _mm512_storeu_si512(stains + stain_count, _mm512_maskz_compress_epi32(first, one));
        stain_count += _mm_popcnt_u32(first);
        _mm512_storeu_si512(stains + stain_count, _mm512_maskz_compress_epi32(second, two));
        stain_count += _mm_popcnt_u32(second);
        const __m512i dx = _mm512_permutexvar_epi32(d, dxs);
        const __m512i dy = _mm512_permutexvar_epi32(d, dys);
        x = _mm512_mask_add_epi32(x, first, x, dx);
        x = _mm512_mask_add_epi32(x, second, x, dx);
        y = _mm512_mask_add_epi32(y, first, y, dy);
        y = _mm512_mask_add_epi32(y, second, y, dy);
        // Kept: both steps taken (moved) and the end draw not 1.
        const __mmask16 ends = _mm512_cmplt_epu32_mask(_mm512_sub_epi32(seeds, ends_first), ends_seeds);
        const __mmask16 keep = __mmask16(second & ~ends);
        const int staying = _mm_popcnt_u32(keep);
        const __mmask16 out = __mmask16((1u << staying) - 1);
        _mm256_mask_storeu_epi16(Splatter.SplatterX + kept, out, _mm512_cvtepi32_epi16(_mm512_maskz_compress_epi32(keep, x)));
        _mm256_mask_storeu_epi16(Splatter.SplatterY + kept, out, _mm512_cvtepi32_epi16(_mm512_maskz_compress_epi32(keep, y)));
        _mm_mask_storeu_epi8(Splatter.SplatterDir + kept, out, _mm512_cvtepi32_epi8(_mm512_maskz_compress_epi32(keep, d)));
        kept += staying;
        moved = uint8_t((second >> (n - 1)) & 1);
        if (i + n == count && ((keep >> (n - 1)) & 1) == 0) {
            // The one-at-a-time pass writes each particle to the next free place before it
            // knows whether it stays: past the kept ones lies the last particle, unless it stayed.
            const __mmask16 last = __mmask16(1u << (n - 1));   // its lane, summed alone
            Splatter.SplatterX[kept] = int16_t(_mm512_mask_reduce_add_epi32(last, x));
            Splatter.SplatterY[kept] = int16_t(_mm512_mask_reduce_add_epi32(last, y));
            Splatter.SplatterDir[kept] = uint8_t(_mm512_mask_reduce_add_epi32(last, d));
        }
        seeds = _mm512_add_epi32(_mm512_mullo_epi32(seeds, sixteen_multiplier), sixteen_addend);
    }
    uint8_t* arena = ArenaBuffer;
#pragma GCC unroll 8
    for (int k = 0; k < stain_count; ++k) arena[stains[k]] = StainColour;
    pc::RandSeed = Jumps.After(count, start);
    Splatter.SplatterCount = uint8_t(kept);
    return moved;
}
#pragma GCC diagnostic pop
#endif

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
#ifdef KORVELT_SPLATTER_VECTORS
        if (SplatterVectors) {
            Splatter.SplatterMoved = MoveSplatterVectors(count, Splatter.SplatterMoved);
            return;
        }
#endif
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
