#include "match/mines.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "graphics/video.h"
#include "match/insects.h"
#include "match/last_frame.h"
#include "match/options.h"
#include "match/shot_step.h"
#include "match/splatter.h"
#include "sound/cues.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KORVELT_COMPRESS_MOVES 1
#include <immintrin.h>
#endif

bool CompressMovesAvailable() {
#ifdef KORVELT_COMPRESS_MOVES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

bool CompressMoves = CompressMovesAvailable();

namespace {

constexpr uint8_t SparoTagBlue = 6;
constexpr uint8_t SparoTagRed = 7;
constexpr uint8_t MortoTagUp = 1;   // + direction: 1 up, 2 down, 3 left, 4 right

// |v| < 8 for v taken as 16 bits, where -32768 is its own absolute value. Unsigned
// comparisons and no branch, so that the compiler can test many insects in one vector
// instruction.
inline uint16_t Near(uint16_t v) { return uint16_t((uint16_t(v + 7) < 15) | (v == 0x8000)); }

// Whether the window covers the 10x10 box at (x, y).
inline uint16_t Covers(uint16_t ax, uint16_t ay, int16_t x, int16_t y) {
    return uint16_t(Near(uint16_t(ax - uint16_t(x))) & Near(uint16_t(ay - uint16_t(y))));
}

// A shot at (sx, sy) flying d is about to step onto the 6x6 mine at (mx, my).
bool TouchesMine(uint8_t d, int16_t sx, int16_t sy, int16_t mx, int16_t my) {
    switch (d) {
        case DirUp: return int16_t(sy - 1) == int16_t(my + 5) && Abs16(int16_t(sx - mx)) < 6;
        case DirDown: return int16_t(sy + 6) == my && Abs16(int16_t(sx - mx)) < 6;
        case DirLeft: return int16_t(sx - 1) == int16_t(mx + 5) && Abs16(int16_t(sy - my)) < 6;
        default: return int16_t(sx + 6) == mx && Abs16(int16_t(sy - my)) < 6;
    }
}

// A wall sample of the last frame shown. Outside the screen there is nothing to fly into:
// such a sample stops the shot as a block does.
bool StopsShot(int16_t x, int16_t y) {
    const int pixel = LastFramePixel(x, y);
    return pixel == OffScreen || pixel == BlockColour;
}

// The two wall samples just ahead of a shot, by way: x and y from the shot's, for each.
constexpr int8_t Samples[4][4] = {{0, -1, 5, -1}, {0, 6, 5, 6}, {-1, 0, -1, 5}, {6, 0, 6, 5}};

// With the shot and a pixel round it on the screen, both samples are on it: they read
// straight, where only a block stops the shot.
inline bool Straight(int16_t sx, int16_t sy) {
    return sx >= 1 && sy >= 1 && sx <= ScreenWidth - 7 && sy <= ScreenHeight - 7;
}

}  // namespace

bool MeetsBlock(uint8_t d, int16_t sx, int16_t sy) {
    const int8_t* s = Samples[Way(d)];
    if (Straight(sx, sy)) {
        const uint8_t* at = VideoMemory() + ScreenWidth * sy + sx;
        return (at[ScreenWidth * s[1] + s[0]] == BlockColour) | (at[ScreenWidth * s[3] + s[2]] == BlockColour);
    }
    return StopsShot(int16_t(sx + s[0]), int16_t(sy + s[1])) || StopsShot(int16_t(sx + s[2]), int16_t(sy + s[3]));
}

namespace {

void AddShot(int16_t x, int16_t y, uint8_t d, uint8_t owner) {
    if (Shots.ShotCount >= MaxShots) return;
    Shots.ShotX[Shots.ShotCount] = x;
    Shots.ShotY[Shots.ShotCount] = y;
    Shots.ShotDir[Shots.ShotCount] = d;
    Shots.ShotOwner[Shots.ShotCount] = owner;
    ++Shots.ShotCount;
}

void KillPlayer(uint8_t d, int16_t x, int16_t y, uint8_t& death) {
    PlayCue(MortoSound, uint8_t(MortoTagUp + d));
    MakeSplatter(x, y, d);
    Shots.ShotAlive = 0;
    death = 1;
}

constexpr int InsectBlock = 16;

// Whether the window covers any of a block of insects. A routine of its own: inlined, the
// loop would be unrolled into single tests before it could become vector ones.
[[gnu::noinline]] bool CoversAny(const int16_t* xs, const int16_t* ys, uint16_t ax, uint16_t ay) {
    uint16_t any = 0;
    for (int j = 0; j < InsectBlock; ++j) any = uint16_t(any | Covers(ax, ay, xs[j], ys[j]));
    return any != 0;
}

// The first insect from k on that the shot's window w covers, or
// InsectCount. Almost every test fails, so whole blocks of insects are
// passed over first, and only the block that holds a hit is tested one by one.
uint8_t FirstInsectHit(Window w, uint8_t k) {
    const uint16_t ax = w.ax, ay = w.ay;
    const int count = Insects.InsectCount;
    int i = k;
    while (i + InsectBlock <= count && !CoversAny(&Insects.InsectX[i], &Insects.InsectY[i], ax, ay)) i += InsectBlock;
    // Fewer than a block left: the block that ends with the last insect holds them all.
    if (i < count && i + InsectBlock > count && count >= InsectBlock &&
        !CoversAny(&Insects.InsectX[count - InsectBlock], &Insects.InsectY[count - InsectBlock], ax, ay)) {
        return uint8_t(count);
    }
    while (i < count && Covers(ax, ay, Insects.InsectX[i], Insects.InsectY[i]) == 0) ++i;
    return uint8_t(i);
}

// For the frame's passes over the shots, the insects each shot's three steps may meet, as a
// bit for each place in the insect table, place i at bit i % 32 of word i / 32, so that the
// bits taken in turn give them in table order: every insect whose box lies in the shot's
// reach (see MarkReaches). Only insects die while the shots fly, so what a step can meet is
// always among them. Made and dropped within the passes; the words that hold the table's
// places are set.
constexpr int InsectWords = (MaxInsects + 31) / 32;
struct InsectLists {
    uint32_t listed = 0;   // the shots that have a list; the others look at the whole table
    uint32_t met[MaxShots][InsectWords];
};
InsectLists Lists;

// While the frame's passes run, an insect that dies stays in the table, marked gone, and the
// table is closed up once when they are over (CloseUpInsects), as the removals one by one
// would have left it: so every place stays as the passes found it, and a list or a look
// over the table passes the gone over. Outside the passes a death removes the insect at once.
struct GoneInsects {
    bool marking = false;
    uint8_t count = 0;               // the dead, in the order they died
    uint8_t in_order[MaxInsects];
    uint8_t gone[MaxInsects];        // 1 for each of them, by place
    uint8_t died[MaxInsects];        // for each of them, its place in in_order
};
GoneInsects Gone;

bool IsGone(uint8_t k) { return Gone.marking && Gone.gone[k] != 0; }

void StartMarkingGone() {
    Gone.marking = true;
    Gone.count = 0;
    std::memset(Gone.gone, 0, Insects.InsectCount);
}

#ifdef KORVELT_COMPRESS_MOVES
// The insects from first on that are not gone moved down in order, 32 of each field at a
// time: each 32 are read, those not gone gathered at the front of a register and written
// from the next free place on, exactly as many as there are. What is written lies below the
// next 32 to be read, and nothing is read or written past count.
[[gnu::target("avx512bw,avx512vl,avx512vbmi2,popcnt")]] void CompressInsects(int first, int count) {
    int kept = first;
    for (int i = first; i < count; i += 32) {
        const int n = count - i < 32 ? count - i : 32;
        const __mmask32 lanes = n == 32 ? ~__mmask32(0) : (__mmask32(1) << n) - 1;
        const __m256i gone = _mm256_maskz_loadu_epi8(lanes, Gone.gone + i);
        const __mmask32 stay = lanes & ~_mm256_test_epi8_mask(gone, gone);
        const int moved = _mm_popcnt_u32(stay);
        const __mmask32 out = moved == 32 ? ~__mmask32(0) : (__mmask32(1) << moved) - 1;
        const __m512i x = _mm512_maskz_compress_epi16(stay, _mm512_maskz_loadu_epi16(lanes, Insects.InsectX + i));
        const __m512i y = _mm512_maskz_compress_epi16(stay, _mm512_maskz_loadu_epi16(lanes, Insects.InsectY + i));
        const __m256i anim = _mm256_maskz_compress_epi8(stay, _mm256_maskz_loadu_epi8(lanes, Insects.InsectAnim + i));
        const __m256i dir = _mm256_maskz_compress_epi8(stay, _mm256_maskz_loadu_epi8(lanes, Insects.InsectDir + i));
        _mm512_mask_storeu_epi16(Insects.InsectX + kept, out, x);
        _mm512_mask_storeu_epi16(Insects.InsectY + kept, out, y);
        _mm256_mask_storeu_epi8(Insects.InsectAnim + kept, out, anim);
        _mm256_mask_storeu_epi8(Insects.InsectDir + kept, out, dir);
        kept += moved;
    }
}
#endif

// The table as the removals of the gone, one after another in the order they died, leave it:
// the others moved down in order, and past the new count what each removal left in its
// table's last place, where nothing moved in after it: the then last insect's entry, whether
// it went or stayed. A removal with c insects leaves place c - 1 so, and the later ones end
// below it.
void CloseUpInsects() {
    Gone.marking = false;
    if (Gone.count == 0) return;
    const int count = Insects.InsectCount;
    struct Entry {
        int16_t x, y;
        uint8_t anim, dir;
    } left[MaxInsects];
    int last = count - 1;   // the last insect still there before each removal
    int first = count;
    for (int j = 0; j < Gone.count; ++j) {
        left[j] = {Insects.InsectX[last], Insects.InsectY[last], Insects.InsectAnim[last], Insects.InsectDir[last]};
        const uint8_t k = Gone.in_order[j];
        first = k < first ? k : first;
        // Gone by the j-th removal: gone, and died no later than it.
        while (last >= 0 && Gone.gone[last] != 0 && Gone.died[last] <= j) --last;
    }
#ifdef KORVELT_COMPRESS_MOVES
    if (CompressMoves) {
        CompressInsects(first, count);
    } else
#endif
    {
        int kept = first;
        for (int i = first; i < count; ++i) {
            Insects.InsectX[kept] = Insects.InsectX[i];
            Insects.InsectY[kept] = Insects.InsectY[i];
            Insects.InsectAnim[kept] = Insects.InsectAnim[i];
            Insects.InsectDir[kept] = Insects.InsectDir[i];
            kept += 1 - Gone.gone[i];
        }
    }
    for (int j = 0; j < Gone.count; ++j) {
        const int at = count - 1 - j;
        Insects.InsectX[at] = left[j].x;
        Insects.InsectY[at] = left[j].y;
        Insects.InsectAnim[at] = left[j].anim;
        Insects.InsectDir[at] = left[j].dir;
    }
    Insects.InsectCount = uint8_t(count - Gone.count);
}

// The insect at k dies by a shot flying d.
void KillInsect(uint8_t d, uint8_t k, uint8_t owner) {
    PlayCue(MortoSound, uint8_t(MortoTagUp + d));
    MakeSplatter(Insects.InsectX[k], Insects.InsectY[k], d);
    if (Gone.marking) {
        Gone.gone[k] = 1;
        Gone.died[k] = Gone.count;
        Gone.in_order[Gone.count++] = k;
    } else {
        RemoveInsect(k);
    }
    // A kill counts for the mine's owner and sends a new square into the other player's
    // half: the right one for a blue kill, the left one for a red kill.
    const PlayerId killer = PlayerOf(owner);
    ++Match.Players[killer].Kills;
    if (GameMode == VsMode) (killer == Blue ? NewSquareRight : NewSquareLeft)();
    Shots.ShotAlive = 0;
}

// Every insect in the shot's window dies; the one that moves into a freed place is tested
// next (while the passes mark the gone, the one after it, the dead being passed over).
void HitInsects(uint8_t d, Window w, uint8_t owner) {
    uint8_t k = FirstInsectHit(w, 0);
    while (k < Insects.InsectCount) {
        if (IsGone(k)) {
            k = FirstInsectHit(w, uint8_t(k + 1));
            continue;
        }
        KillInsect(d, k, owner);
        k = FirstInsectHit(w, Gone.marking ? uint8_t(k + 1) : k);
    }
}

// The same for the shot j, which has a list: only the insects in it can be in the window,
// and they are tested in table order, those gone passed over.
void HitListedInsects(uint8_t d, Window w, uint8_t owner, uint8_t j) {
    const int words = (Insects.InsectCount + 31) / 32;
    for (int word = 0; word < words; ++word) {
        for (uint32_t met = Lists.met[j][word]; met != 0; met &= met - 1) {
            const uint8_t k = uint8_t(32 * word + __builtin_ctz(met));
            if (IsGone(k)) continue;
            if (Covers(w.ax, w.ay, Insects.InsectX[k], Insects.InsectY[k]) != 0) KillInsect(d, k, owner);
        }
    }
}

// A mine that may be touched: active and near the shot on both axes, as TouchesMine needs.
inline bool MineNear(int16_t sx, int16_t sy, uint8_t active, int16_t mx, int16_t my) {
    return active == 1 && Within(int16_t(sx - mx), 6) && Within(int16_t(sy - my), 6);
}

void TouchMine(uint8_t d, int16_t sx, int16_t sy, uint8_t active, int16_t mx, int16_t my, uint8_t& timer) {
    if (MineNear(sx, sy, active, mx, my) && TouchesMine(d, sx, sy, mx, my)) {
        Shots.ShotAlive = 0;
        timer = MineBurstAge - 1;
    }
}

// StrikeShot's tests; a shot with a list (list below MaxShots, its index) looks only at the
// insects in it.
[[gnu::noinline]] void Strike(uint8_t d, int16_t sx, int16_t sy, Window w, uint8_t owner, bool insects,
                              uint8_t list) {
    for (Player& p : Match.Players) {
        if (p.Death == 0 && Covers(w.ax, w.ay, p.X, p.Y)) KillPlayer(d, p.X, p.Y, p.Death);
    }
    if (insects && list < MaxShots) HitListedInsects(d, w, owner, list);
    else if (insects) HitInsects(d, w, owner);
    for (Player& p : Match.Players) TouchMine(d, sx, sy, p.MineActive, p.MineX, p.MineY, p.MineTimer);
}

}  // namespace

// insects is 0 where no insect can be in the window, which spares the look at the table.
void StrikeShot(uint8_t d, int16_t sx, int16_t sy, Window w, uint8_t owner, bool insects) {
    Strike(d, sx, sy, w, owner, insects, MaxShots);
}

namespace {

// Whether a step of the shot at (sx, sy) flying d may strike something: the first condition
// of each of StrikeShot's tests. Where none holds, StrikeShot would change nothing.
bool StepMayStrike(uint8_t d, int16_t sx, int16_t sy, bool insects) {
    const Window w = ShotWindow(d, sx, sy);
    const Player& blue = Match.Players[Blue];
    const Player& red = Match.Players[Red];
    return (blue.Death == 0 && Covers(w.ax, w.ay, blue.X, blue.Y)) || (red.Death == 0 && Covers(w.ax, w.ay, red.X, red.Y)) ||
           insects || MineNear(sx, sy, blue.MineActive, blue.MineX, blue.MineY) ||
           MineNear(sx, sy, red.MineActive, red.MineX, red.MineY);
}

// What a shot flying each way needs for its three steps in the frame, from its first place:
// - reach: where a box's top-left pixel may lie for one of the three windows to cover it
//   (a window covers the boxes within 7 of it both ways, and the three lie in a line two
//   pixels longer along the flight), the first column and row and how many;
// - flight: where the first place may lie for all three to read their wall samples
//   straight, the first column and row and how many more;
// - the two samples' byte offsets, a step's and a step's pixels.
struct ShotWay {
    int16_t reach_x, reach_y, reach_columns, reach_rows;
    int16_t flight_x, flight_y, flight_columns, flight_rows;
    int16_t ahead[2], step;
    int8_t dx, dy;
};
constexpr int Abs(int v) { return v < 0 ? -v : v; }
constexpr int Least(int a, int b) { return a < b ? a : b; }
constexpr std::array<ShotWay, 4> Ways = [] {
    std::array<ShotWay, 4> ways{};
    for (uint8_t way = 0; way < 4; ++way) {
        ShotWay& w = ways[way];
        const Window window = ShotWindow(way, 0, 0);   // the window's offsets from the shot
        const int last_x = 2 * StepX[way], last_y = 2 * StepY[way];   // the third place's
        w.reach_x = int16_t(Least(last_x, 0) + int16_t(window.ax) - 7);
        w.reach_y = int16_t(Least(last_y, 0) + int16_t(window.ay) - 7);
        w.reach_columns = int16_t(15 + Abs(last_x));
        w.reach_rows = int16_t(15 + Abs(last_y));
        w.flight_x = int16_t(1 - Least(last_x, 0));
        w.flight_y = int16_t(1 - Least(last_y, 0));
        w.flight_columns = int16_t(ScreenWidth - 8 - Abs(last_x));
        w.flight_rows = int16_t(ScreenHeight - 8 - Abs(last_y));
        for (int k = 0; k < 2; ++k) w.ahead[k] = int16_t(ScreenWidth * Samples[way][2 * k + 1] + Samples[way][2 * k]);
        w.step = int16_t(StepX[way] + ScreenWidth * StepY[way]);
        w.dx = StepX[way];
        w.dy = StepY[way];
    }
    return ways;
}();
// MarkReach's spans by the way's flight.
static_assert([] {
    for (const ShotWay& w : Ways) {
        if (w.reach_columns != (w.dx == 0 ? 15 : 17) || w.reach_rows != (w.dx == 0 ? 17 : 15)) return false;
    }
    return true;
}());

// For each column and each row where a box's top-left pixel may lie, the frame's shots (a
// bit each, by index) whose reach takes it in: a box may meet the shots of both its column
// and its row. Entry ReachPad + x for x from -ReachPad on. Only a shot whose reach lies
// wholly in the tables is marked; it is then so near the screen that no 16-bit difference
// of its place and a box's in the tables wraps, and a box past a table's end can meet it
// only through a wrap. Such a box takes the last entry, which holds every shot.
constexpr int ReachPad = 32;
constexpr int ReachColumns = ReachPad + ScreenWidth + ReachPad;
constexpr int ReachRows = ReachPad + ScreenHeight + ReachPad;
alignas(16) uint32_t ShotsInColumn[ReachColumns + 1];
alignas(16) uint32_t ShotsInRow[ReachRows + 1];

// The entry of place x in a table of size entries and the one for the rest.
inline unsigned ReachEntry(int16_t x, unsigned size) {
    const unsigned at = uint16_t(x + ReachPad);
    return at < size ? at : size;
}

// The bit in the N entries from at (N 15 or 17), in runs of four that overlap. The runs all
// get the same bit, so that reading all before writing any leaves the entries as one run
// after another would.
template <int N>
inline void MarkSpan(uint32_t* at, uint32_t bit) {
    static_assert(N == 15 || N == 17, "a reach is 15 or 17 long");
#ifdef __SSE2__
    constexpr int Runs = N == 15 ? 4 : 5;
    constexpr int Starts[5] = {0, 4, N - 8, N - 4, 8};
    const __m128i b = _mm_set1_epi32(int(bit));
    __m128i v[Runs];
    for (int k = 0; k < Runs; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + Starts[k]));
    for (int k = 0; k < Runs; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + Starts[k]), _mm_or_si128(v[k], b));
#else
    for (int k = 0; k < N; ++k) at[k] |= bit;
#endif
}

template <int N>
inline void ClearSpan(uint32_t* at) {
#ifdef __SSE2__
    constexpr int Runs = N == 15 ? 4 : 5;
    constexpr int Starts[5] = {0, 4, N - 8, N - 4, 8};
    for (int k = 0; k < Runs; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + Starts[k]), _mm_setzero_si128());
#else
    for (int k = 0; k < N; ++k) at[k] = 0;
#endif
}

// The reach's columns and rows marked, or cleared: a shot flying up or down reaches 15
// columns and 17 rows, one flying left or right 17 columns and 15 rows.
inline void MarkReach(const ShotWay& w, uint32_t* columns, uint32_t* rows, uint32_t bit) {
    if (w.dx == 0) {
        MarkSpan<15>(columns, bit);
        MarkSpan<17>(rows, bit);
    } else {
        MarkSpan<17>(columns, bit);
        MarkSpan<15>(rows, bit);
    }
}

inline void ClearReach(const ShotWay& w, uint32_t* columns, uint32_t* rows) {
    if (w.dx == 0) {
        ClearSpan<15>(columns);
        ClearSpan<17>(rows);
    } else {
        ClearSpan<17>(columns);
        ClearSpan<15>(rows);
    }
}

// The shots whose reach takes in a box at (x, y).
inline uint32_t ShotsReaching(int16_t x, int16_t y) {
    return ShotsInColumn[ReachEntry(x, ReachColumns)] & ShotsInRow[ReachEntry(y, ReachRows)];
}

#ifdef __SSE2__
// The shots that reach the k-th of eight boxes whose entries are x and y.
template <int k>
inline uint32_t Reached(__m128i x, __m128i y) {
    return ShotsInColumn[_mm_extract_epi16(x, k)] & ShotsInRow[_mm_extract_epi16(y, k)];
}
#endif

// The shots that an insect may meet, and for each insect those it may meet, in reaching.
// The entries are found for eight insects at a time.
uint32_t ShotsReachingInsects(uint32_t* reaching) {
    uint32_t reached = 0;
    const int count = Insects.InsectCount;
    int i = 0;
#ifdef __SSE2__
    const __m128i pad = _mm_set1_epi16(ReachPad);
    const __m128i columns = _mm_set1_epi16(ReachColumns), rows = _mm_set1_epi16(ReachRows);
    for (; i + 8 <= count; i += 8) {
        __m128i x = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&Insects.InsectX[i])), pad);
        __m128i y = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&Insects.InsectY[i])), pad);
        // The lesser of the entry and the last one, taken as unsigned: x less what it
        // exceeds the last by.
        x = _mm_sub_epi16(x, _mm_subs_epu16(x, columns));
        y = _mm_sub_epi16(y, _mm_subs_epu16(y, rows));
        uint32_t* r = reaching + i;
        r[0] = Reached<0>(x, y), r[1] = Reached<1>(x, y), r[2] = Reached<2>(x, y), r[3] = Reached<3>(x, y);
        r[4] = Reached<4>(x, y), r[5] = Reached<5>(x, y), r[6] = Reached<6>(x, y), r[7] = Reached<7>(x, y);
        reached |= (r[0] | r[1]) | (r[2] | r[3]) | (r[4] | r[5]) | (r[6] | r[7]);
    }
#endif
    for (; i < count; ++i) {
        reaching[i] = ShotsReaching(Insects.InsectX[i], Insects.InsectY[i]);
        reached |= reaching[i];
    }
    return reached;
}

// The lists of the shots in listed, from what each insect may meet.
void MakeLists(uint32_t listed, const uint32_t* reaching) {
    Lists.listed = listed;
    if (listed == 0) return;
    const int count = Insects.InsectCount;
    for (uint32_t shots = listed; shots != 0; shots &= shots - 1) {
        for (int word = 0; word < (count + 31) / 32; ++word) Lists.met[__builtin_ctz(shots)][word] = 0;
    }
    for (int i = 0; i < count; ++i) {
        for (uint32_t shots = reaching[i] & listed; shots != 0; shots &= shots - 1)
            Lists.met[__builtin_ctz(shots)][i / 32] |= uint32_t(1) << (i % 32);
    }
}

// The pass (0, 1 or 2) in which the shot at j, flying way, meets a block, or 3 when it flies
// all three steps, which then move it: the three wall tests of a shot that nothing else
// can stop. Where all three places read their samples straight, each step's are a step's
// bytes on from the last.
inline uint8_t FlyClear(uint8_t j, const ShotWay& w) {
    const int16_t sx = Shots.ShotX[j], sy = Shots.ShotY[j];
    uint8_t pass = 0;
    if (uint16_t(sx - w.flight_x) <= uint16_t(w.flight_columns) && uint16_t(sy - w.flight_y) <= uint16_t(w.flight_rows)) {
        const uint8_t* at = VideoMemory() + ScreenWidth * sy + sx;
        const int a0 = w.ahead[0], a1 = w.ahead[1], step = w.step;
        const auto stops = [&](int k) {
            return (at[k * step + a0] == BlockColour) | (at[k * step + a1] == BlockColour);
        };
        pass = stops(0) ? 0 : stops(1) ? 1 : stops(2) ? 2 : 3;
    } else {
        const uint8_t d = Shots.ShotDir[j];
        while (pass < 3 && !MeetsBlock(d, int16_t(sx + pass * w.dx), int16_t(sy + pass * w.dy))) ++pass;
    }
    if (pass != 0) {
        Shots.ShotX[j] = int16_t(sx + pass * w.dx);
        Shots.ShotY[j] = int16_t(sy + pass * w.dy);
    }
    return pass;
}

// Each shot's way in ways, and where its reach starts in the tables in column_at and row_at;
// the shots whose reach lies wholly in them.
uint32_t PlaceReaches(uint8_t count, uint8_t* ways, uint16_t* column_at, uint16_t* row_at) {
    uint32_t placed = 0;
    for (uint8_t j = 0; j < count; ++j) {
        ways[j] = Way(Shots.ShotDir[j]);
        const ShotWay& w = Ways[ways[j]];
        const unsigned column = unsigned(Shots.ShotX[j] + w.reach_x + ReachPad);
        const unsigned row = unsigned(Shots.ShotY[j] + w.reach_y + ReachPad);
        column_at[j] = uint16_t(column);
        row_at[j] = uint16_t(row);
        if (column <= unsigned(ReachColumns - w.reach_columns) && row <= unsigned(ReachRows - w.reach_rows))
            placed |= uint32_t(1) << j;
    }
    return placed;
}

// The shots in marked mark their reaches in the tables.
void MarkReaches(uint8_t count, uint32_t marked, const uint8_t* ways, const uint16_t* column_at, const uint16_t* row_at) {
    for (uint8_t j = 0; j < count; ++j) {
        if ((marked >> j & 1) == 0) continue;
        MarkReach(Ways[ways[j]], &ShotsInColumn[column_at[j]], &ShotsInRow[row_at[j]], uint32_t(1) << j);
    }
    ShotsInColumn[ReachColumns] = ShotsInRow[ReachRows] = ~uint32_t(0);
}

// Clears what MarkReaches marked, for the next frame.
void ClearReaches(uint8_t count, uint32_t marked, const uint8_t* ways, const uint16_t* column_at,
                  const uint16_t* row_at) {
    for (uint8_t j = 0; j < count; ++j) {
        if ((marked >> j & 1) == 0) continue;
        const ShotWay& w = Ways[ways[j]];
        ClearReach(w, &ShotsInColumn[column_at[j]], &ShotsInRow[row_at[j]]);
    }
}

// What the look before the passes finds: the shots that an insect may meet (each shot in
// Lists.listed looks at its list alone), and those that a player or a mine may.
struct Reaches {
    uint32_t insects, others;
};

// The look by the tables: the marked shots' reaches marked in them, each insect's entries
// read, and the tables cleared again.
Reaches ReachesByTables(uint8_t count, uint32_t marked, const uint8_t* ways, const uint16_t* column_at,
                        const uint16_t* row_at) {
    MarkReaches(count, marked, ways, column_at, row_at);
    uint32_t reaching[MaxInsects];
    const uint32_t insects = ShotsReachingInsects(reaching) | ~marked;
    uint32_t others = 0;
    // A step touches a mine only where the mine's top-left pixel is in its window's box
    // reach: just ahead of the shot and less than 6 off its line.
    for (const Player& p : Match.Players) {
        if (p.Death == 0) others |= ShotsReaching(p.X, p.Y);
        if (p.MineActive == 1) others |= ShotsReaching(p.MineX, p.MineY);
    }
    ClearReaches(count, marked, ways, column_at, row_at);
    MakeLists(insects & marked, reaching);
    return {insects, others};
}

#ifdef KORVELT_COMPRESS_MOVES
// The insects' entries in the tables (ReachEntry), 32 of them, from first: an entry past the
// insects, which no reach takes in, as one beyond the last.
struct InsectEntries {
    __m512i columns, rows;
};

// The insects of the block among entries that shot j reaches: those in its columns and its
// rows, an entry past a table's end (the last entry, which holds every shot) in all of them.
// Off: some insect takes such an entry.
template <bool Off>
[[gnu::target("avx512bw,avx512vl")]] inline __mmask32 InsectsReached(const InsectEntries& e, __m512i column,
                                                                                       __m512i columns, __m512i row, __m512i rows) {
    __mmask32 in_columns = _mm512_cmplt_epu16_mask(_mm512_sub_epi16(e.columns, column), columns);
    if constexpr (Off) {
        in_columns |= _mm512_cmpeq_epi16_mask(e.columns, _mm512_set1_epi16(ReachColumns));
        const __mmask32 in_rows = _mm512_cmplt_epu16_mask(_mm512_sub_epi16(e.rows, row), rows) |
                                  _mm512_cmpeq_epi16_mask(e.rows, _mm512_set1_epi16(ReachRows));
        return in_columns & in_rows;
    } else {
        return _mm512_mask_cmplt_epu16_mask(in_columns, _mm512_sub_epi16(e.rows, row), rows);
    }
}

// The lists of the shots in marked, each by its reach, 32 insects a word: the shots with an
// insect in theirs.
template <bool Off>
[[gnu::target("avx512bw,avx512vl")]] uint32_t ListInsectsReached(uint32_t marked, const uint8_t* ways, const uint16_t* column_at,
                                                                const uint16_t* row_at, const InsectEntries* entries, int blocks) {
    uint32_t listed = 0;
    for (uint32_t shots = marked; shots != 0; shots &= shots - 1) {
        const int j = __builtin_ctz(shots);
        const ShotWay& w = Ways[ways[j]];
        const __m512i column = _mm512_set1_epi16(int16_t(column_at[j])), columns = _mm512_set1_epi16(w.reach_columns);
        const __m512i row = _mm512_set1_epi16(int16_t(row_at[j])), rows = _mm512_set1_epi16(w.reach_rows);
        __mmask32 any = 0;
        for (int b = 0; b < blocks; ++b) {
            const __mmask32 met = InsectsReached<Off>(entries[b], column, columns, row, rows);
            Lists.met[j][b] = met;
            any |= met;
        }
        listed |= uint32_t(any != 0) << j;
    }
    return listed;
}

// The marked shots that reach a box at (x, y), by ShotsReaching's rule, all at once: the
// shots' columns and rows by lane.
[[gnu::target("avx512bw,avx512vl")]] inline __mmask32 ShotsReachingBox(int16_t x, int16_t y, __m512i column_at, __m512i columns,
                                                                       __m512i row_at, __m512i rows) {
    const unsigned ex = ReachEntry(x, ReachColumns), ey = ReachEntry(y, ReachRows);
    const __mmask32 in_columns = ex == ReachColumns ? ~__mmask32(0)
                                                    : _mm512_cmplt_epu16_mask(_mm512_sub_epi16(_mm512_set1_epi16(int16_t(ex)), column_at), columns);
    const __mmask32 in_rows =
        ey == ReachRows ? ~__mmask32(0) : _mm512_cmplt_epu16_mask(_mm512_sub_epi16(_mm512_set1_epi16(int16_t(ey)), row_at), rows);
    return in_columns & in_rows;
}

// Ways' reaches by way, in the first four words, for a lane's way to pick: where a reach
// starts from the shot's place, in the tables; the last start for which it lies in them;
// and its columns and rows.
struct ReachesByWay {
    alignas(64) int16_t column[32], row[32], last_column[32], last_row[32], columns[32], rows[32];
};
constexpr ReachesByWay WayReaches = [] {
    ReachesByWay starts{};
    for (size_t way = 0; way < 4; ++way) {
        starts.column[way] = int16_t(Ways[way].reach_x + ReachPad);
        starts.row[way] = int16_t(Ways[way].reach_y + ReachPad);
        starts.last_column[way] = int16_t(ReachColumns - Ways[way].reach_columns);
        starts.last_row[way] = int16_t(ReachRows - Ways[way].reach_rows);
        starts.columns[way] = Ways[way].reach_columns;
        starts.rows[way] = Ways[way].reach_rows;
    }
    return starts;
}();

// PlaceReaches for all the shots at once, a lane each: the same sums in 16 bits. A reach
// starts 20 to 24 on from a 16-bit place, so a sum lies between -32748 and 32791: one below
// 0 keeps its 16 bits at 32788 or more, past the last start as its unsigned value is.
[[gnu::target("avx512bw,avx512vl")]] uint32_t PlaceReachesAtOnce(uint8_t count, uint8_t* ways, uint16_t* column_at, uint16_t* row_at) {
    const __mmask32 lanes = (__mmask32(2) << (count - 1)) - 1;
    const __m512i way = _mm512_min_epu16(_mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(lanes, Shots.ShotDir)), _mm512_set1_epi16(3));
    _mm512_mask_cvtepi16_storeu_epi8(ways, lanes, way);
    const __m512i column = _mm512_add_epi16(_mm512_maskz_loadu_epi16(lanes, Shots.ShotX),
                                            _mm512_permutexvar_epi16(way, _mm512_load_si512(WayReaches.column)));
    const __m512i row = _mm512_add_epi16(_mm512_maskz_loadu_epi16(lanes, Shots.ShotY),
                                         _mm512_permutexvar_epi16(way, _mm512_load_si512(WayReaches.row)));
    _mm512_mask_storeu_epi16(column_at, lanes, column);
    _mm512_mask_storeu_epi16(row_at, lanes, row);
    const __m512i last_column = _mm512_permutexvar_epi16(way, _mm512_load_si512(WayReaches.last_column));
    const __m512i last_row = _mm512_permutexvar_epi16(way, _mm512_load_si512(WayReaches.last_row));
    return _mm512_mask_cmple_epu16_mask(_mm512_mask_cmple_epu16_mask(lanes, column, last_column), row, last_row);
}

// The look by masks, where the processor has the compressing moves, finds what the tables
// find without them: for each marked shot, the insects whose entries lie in its reach are
// the bits of two compares on 32 insects at a time, which are its list's words as they are;
// each player and mine is compared with all the shots at once. The entries are the tables'
// own, so an insect or a box is found exactly where the tables would have it.
[[gnu::target("avx512bw,avx512vl")]] Reaches ReachesByMasks(uint8_t count, uint32_t marked, const uint8_t* ways,
                                                                              const uint16_t* column_at, const uint16_t* row_at) {
    constexpr int MostBlocks = (MaxInsects + 31) / 32;
    InsectEntries entries[MostBlocks];
    const int insect_count = Insects.InsectCount;
    const int blocks = (insect_count + 31) / 32;
    const __m512i pad = _mm512_set1_epi16(ReachPad);
    const __m512i last_column = _mm512_set1_epi16(ReachColumns), last_row = _mm512_set1_epi16(ReachRows);
    __mmask32 off = 0;
    for (int b = 0; b < blocks; ++b) {
        const int n = insect_count - 32 * b < 32 ? insect_count - 32 * b : 32;
        const __mmask32 lanes = n == 32 ? ~__mmask32(0) : (__mmask32(1) << n) - 1;
        const __m512i x = _mm512_add_epi16(_mm512_maskz_loadu_epi16(lanes, Insects.InsectX + 32 * b), pad);
        const __m512i y = _mm512_add_epi16(_mm512_maskz_loadu_epi16(lanes, Insects.InsectY + 32 * b), pad);
        // The lesser of the entry and the last one, as unsigned; beyond the insects, one
        // past the last, which is in no shot's columns.
        entries[b].columns = _mm512_mask_blend_epi16(lanes, _mm512_set1_epi16(ReachColumns + 1), _mm512_min_epu16(x, last_column));
        entries[b].rows = _mm512_min_epu16(y, last_row);
        off |= _mm512_cmpeq_epi16_mask(entries[b].columns, last_column) | _mm512_cmpeq_epi16_mask(entries[b].rows, last_row);
    }
    const uint32_t reached = off != 0 ? ListInsectsReached<true>(marked, ways, column_at, row_at, entries, blocks)
                                      : ListInsectsReached<false>(marked, ways, column_at, row_at, entries, blocks);
    Lists.listed = reached;
    // The shots by lane: where each reach starts, and its columns and rows.
    const __mmask32 shot_lanes = (__mmask32(2) << (count - 1)) - 1;
    const __m512i way = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(shot_lanes, ways));
    const __m512i columns = _mm512_permutexvar_epi16(way, _mm512_load_si512(WayReaches.columns));
    const __m512i rows = _mm512_permutexvar_epi16(way, _mm512_load_si512(WayReaches.rows));
    const __m512i column_starts = _mm512_maskz_loadu_epi16(shot_lanes, column_at);
    const __m512i row_starts = _mm512_maskz_loadu_epi16(shot_lanes, row_at);
    __mmask32 others = 0;
    for (const Player& p : Match.Players) {
        if (p.Death == 0) others |= ShotsReachingBox(p.X, p.Y, column_starts, columns, row_starts, rows);
        if (p.MineActive == 1) others |= ShotsReachingBox(p.MineX, p.MineY, column_starts, columns, row_starts, rows);
    }
    return {reached | ~marked, uint32_t(others) & marked};
}
#endif

// The shots not in tested fly their three wall tests, each setting the pass it ends in;
// how many of them fly on.
uint8_t FlyClearShots(uint8_t count, uint32_t tested, const uint8_t* ways, uint8_t* ends) {
    uint8_t flying = 0;
    // By their bits, in table order: no guess at which shots are tested.
    for (uint32_t clear = ~tested & ((uint32_t(2) << (count - 1)) - 1); clear != 0; clear &= clear - 1) {
        const uint8_t j = uint8_t(__builtin_ctz(clear));
        ends[j] = FlyClear(j, Ways[ways[j]]);
        flying = uint8_t(flying + (ends[j] == 3));
    }
    return flying;
}

// The shots in tested make the three passes, in table order, each shot that ends setting
// the pass it ends in; how many of them fly on. insects marks those that look at the insect
// table.
[[gnu::noinline]] uint8_t StepTestedShots(uint32_t tested, uint32_t insects, uint8_t* ends) {
    uint8_t order[MaxShots];   // the shots still flying
    uint8_t flying = 0;
    for (uint32_t shots = tested; shots != 0; shots &= shots - 1) {
        const uint8_t j = uint8_t(__builtin_ctz(shots));
        order[flying++] = j;
        ends[j] = 3;
    }
    for (uint8_t pass = 0; pass < 3; ++pass) {
        uint8_t kept = 0;
        for (uint8_t k = 0; k < flying; ++k) {
            const uint8_t j = order[k];
            const uint8_t d = Shots.ShotDir[j];
            const int16_t sx = Shots.ShotX[j];
            const int16_t sy = Shots.ShotY[j];
            const bool near = (insects >> j & 1) != 0;
            Shots.ShotAlive = 1;
            if (StepMayStrike(d, sx, sy, near))
                Strike(d, sx, sy, ShotWindow(d, sx, sy), Shots.ShotOwner[j], near, (Lists.listed >> j & 1) ? j : MaxShots);
            if (Shots.ShotAlive == 0 || MeetsBlock(d, sx, sy)) {
                ends[j] = pass;
                Lists.listed &= ~(uint32_t(1) << j);   // an ended shot's list is no longer kept
                continue;
            }
            Shots.ShotX[j] = int16_t(sx + StepX[Way(d)]);
            Shots.ShotY[j] = int16_t(sy + StepY[Way(d)]);
            order[kept++] = j;
        }
        flying = kept;
    }
    return flying;
}

}  // namespace

void LayMine(PlayerId player) {
    PlayCue(MinaSound, 0);
    Player& p = Match.Players[player];
    p.MineX = int16_t(p.X + 2);
    p.MineY = int16_t(p.Y + 2);
    p.MineActive = 1;
    p.MineTimer = 0;
}

void BurstMine(PlayerId player) {
    PlayCue(SparoSound, player == Blue ? SparoTagBlue : SparoTagRed);
    Player& p = Match.Players[player];
    p.MineActive = 0;
    for (uint8_t d = DirUp; d <= DirRight; ++d) AddShot(p.MineX, p.MineY, d, OwnerOf(player));
}

void AdvanceMineTimers() {
    for (const PlayerId player : {Blue, Red}) {
        Player& p = Match.Players[player];
        if (p.MineActive == 1 && ++p.MineTimer == MineBurstAge) BurstMine(player);
    }
}

// What each shot's three steps may meet is found before the first pass. While the shots fly,
// players only die, insects only go and mines stay where they are, so what a step cannot
// meet at the start of the frame it cannot meet at its turn either. A shot that nothing but
// a wall can meet ("clear") neither makes nor feels any event: its fate is its three wall
// tests in a row. The others make every event of the frame, in the order of three passes
// over them alone. The table is closed up once at the end, each shot that ended taken out.
void StepShotsThrice() {
    const uint8_t count = Shots.ShotCount;
    if (count == 0) return;
    uint8_t ways[MaxShots];
    uint16_t column_at[MaxShots], row_at[MaxShots];
    // The shots whose reach lies in the tables; the others look at everything at every step.
#ifdef KORVELT_COMPRESS_MOVES
    const uint32_t marked = CompressMoves ? PlaceReachesAtOnce(count, ways, column_at, row_at) : PlaceReaches(count, ways, column_at, row_at);
#else
    const uint32_t marked = PlaceReaches(count, ways, column_at, row_at);
#endif
    // The shots that an insect may meet, and those that a player or a mine may. The marked
    // shots that may meet an insect look only at those they may meet, in their lists.
#ifdef KORVELT_COMPRESS_MOVES
    const Reaches reaches =
        CompressMoves ? ReachesByMasks(count, marked, ways, column_at, row_at) : ReachesByTables(count, marked, ways, column_at, row_at);
#else
    const Reaches reaches = ReachesByTables(count, marked, ways, column_at, row_at);
#endif
    const uint32_t insects = reaches.insects;
    const uint32_t tested = (insects | reaches.others) & ((uint32_t(2) << (count - 1)) - 1);
    // The pass in which each shot ends, 3 for one that flies on.
    uint8_t ends[MaxShots];
    uint8_t survivors = FlyClearShots(count, tested, ways, ends);
    if (tested != 0) {
        StartMarkingGone();
        survivors = uint8_t(survivors + StepTestedShots(tested, insects, ends));
        CloseUpInsects();
        Lists.listed = 0;
    }
    if (survivors == count) {
        // No shot ended: the last is handled last in every pass.
        if ((tested >> (count - 1) & 1) == 0) Shots.ShotAlive = 1;
        return;
    }
    // Each pass starts with the shots that end in it or later, the table's last of them
    // handled last. ShotAlive is as the last shot handled left it: a clear shot leaves 1.
    uint8_t at_start[3] = {0, 0, 0};   // how many shots each pass starts with
    uint8_t last[3] = {0, 0, 0};       // the last of them
    for (uint8_t j = 0; j < count; ++j) {
        for (uint8_t pass = 0; pass < 3; ++pass) {
            const bool starts = pass <= ends[j];
            at_start[pass] = uint8_t(at_start[pass] + starts);
            last[pass] = starts ? j : last[pass];
        }
    }
    const uint8_t final_pass = at_start[2] != 0 ? 2 : at_start[1] != 0 ? 1 : 0;
    if ((tested >> last[final_pass] & 1) == 0) Shots.ShotAlive = 1;
    // Past the new count the table keeps what the passes' removals leave there: a removal
    // closes up the table and leaves a copy of its last entry behind, and in pass p that is
    // the pass's last shot, p steps on from where it started.
    struct Left {
        int16_t x, y;
        uint8_t d, owner;
    } left[3];
    for (uint8_t pass = 0; pass < 3; ++pass) {
        const uint8_t j = last[pass];
        const int back = ends[j] - pass;   // the steps it made after
        const int way = Way(Shots.ShotDir[j]);
        left[pass] = {int16_t(Shots.ShotX[j] - back * StepX[way]), int16_t(Shots.ShotY[j] - back * StepY[way]), Shots.ShotDir[j],
                      Shots.ShotOwner[j]};
    }
    uint8_t kept = 0;
    // Every shot is copied to the next free place, and only one that flies on takes it: what
    // an ended one writes there is written over by the next that is kept or by what the
    // removals left, which fill every place from kept on.
    for (uint8_t j = 0; j < count; ++j) {
        Shots.ShotX[kept] = Shots.ShotX[j];
        Shots.ShotY[kept] = Shots.ShotY[j];
        Shots.ShotDir[kept] = Shots.ShotDir[j];
        Shots.ShotOwner[kept] = Shots.ShotOwner[j];
        kept = uint8_t(kept + (ends[j] == 3));
    }
    for (uint8_t pass = 0; pass < 3; ++pass) {
        const uint8_t ends_before = pass < 2 ? at_start[pass + 1] : kept;
        for (uint8_t k = ends_before; k < at_start[pass]; ++k) {
            Shots.ShotX[k] = left[pass].x;
            Shots.ShotY[k] = left[pass].y;
            Shots.ShotDir[k] = left[pass].d;
            Shots.ShotOwner[k] = left[pass].owner;
        }
    }
    Shots.ShotCount = kept;
}
