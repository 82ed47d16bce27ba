#include "match/mines.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "graphics/video.h"
#include "match/insects.h"
#include "match/last_frame.h"
#include "match/options.h"
#include "match/splatter.h"
#include "sound/cues.h"

namespace {

constexpr uint8_t SparoTagBlue = 6;
constexpr uint8_t SparoTagRed = 7;
constexpr uint8_t MortoTagUp = 1;   // + direction: 1 up, 2 down, 3 left, 4 right

// The hit window of a shot at (sx, sy) flying d: the shot's point less the window's offsets.
// Along the line of flight it sits 3 pixels off for up and left but 1 for down and right.
struct Window {
    uint16_t ax, ay;
};

Window ShotWindow(uint8_t d, int16_t sx, int16_t sy) {
    // Up, down, left, and right for every other value.
    static constexpr uint8_t Back[4][2] = {{2, 3}, {2, 1}, {3, 2}, {1, 2}};
    const uint8_t* back = Back[d < 4 ? d : 3];
    return {uint16_t(sx - back[0]), uint16_t(sy - back[1])};
}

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

// Up, down, left, and right for every other value; by table, as a switch on the direction
// would be a guess at every shot.
inline uint8_t Way(uint8_t d) { return d < 4 ? d : 3; }

bool MeetsBlock(uint8_t d, int16_t sx, int16_t sy) {
    // The two wall samples just ahead of the shot, (x, y) and (x, y).
    static constexpr int8_t Samples[4][4] = {{0, -1, 5, -1}, {0, 6, 5, 6}, {-1, 0, -1, 5}, {6, 0, 6, 5}};
    const int8_t* s = Samples[Way(d)];
    if (sx >= 1 && sy >= 1 && sx <= ScreenWidth - 7 && sy <= ScreenHeight - 7) {
        // With the shot and a pixel round it on the screen, both samples are on it: read
        // straight, where only a block stops the shot.
        // Each sample's byte from the shot's: ScreenWidth * y + x of its offsets.
        struct Bytes { int16_t of[4][2]; };
        static constexpr Bytes Ahead = [] {
            Bytes b{};
            for (int w = 0; w < 4; ++w) {
                for (int k = 0; k < 2; ++k) b.of[w][k] = int16_t(ScreenWidth * Samples[w][2 * k + 1] + Samples[w][2 * k]);
            }
            return b;
        }();
        const int16_t* ahead = Ahead.of[Way(d)];
        const uint8_t* at = VideoMemory() + ScreenWidth * sy + sx;
        return (at[ahead[0]] == BlockColour) | (at[ahead[1]] == BlockColour);
    }
    return StopsShot(int16_t(sx + s[0]), int16_t(sy + s[1])) || StopsShot(int16_t(sx + s[2]), int16_t(sy + s[3]));
}

void AddShot(int16_t x, int16_t y, uint8_t d, uint8_t owner) {
    if (ShotCount >= MaxShots) return;
    ShotX[ShotCount] = x;
    ShotY[ShotCount] = y;
    ShotDir[ShotCount] = d;
    ShotOwner[ShotCount] = owner;
    ++ShotCount;
}

void KillPlayer(uint8_t d, int16_t x, int16_t y, uint8_t& death) {
    PlayCue(MortoSound, uint8_t(MortoTagUp + d));
    MakeSplatter(x, y, d);
    ShotAlive = 0;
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
    const int count = InsectCount;
    int i = k;
    while (i + InsectBlock <= count && !CoversAny(&InsectX[i], &InsectY[i], ax, ay)) i += InsectBlock;
    // Fewer than a block left: the block that ends with the last insect holds them all.
    if (i < count && i + InsectBlock > count && count >= InsectBlock &&
        !CoversAny(&InsectX[count - InsectBlock], &InsectY[count - InsectBlock], ax, ay)) {
        return uint8_t(count);
    }
    while (i < count && Covers(ax, ay, InsectX[i], InsectY[i]) == 0) ++i;
    return uint8_t(i);
}

// Where the insects stand while the shots fly: for each row y, a bit in column x for every
// insect whose top-left pixel is at x and within 7 rows of y (so one look answers for a
// window's 15 rows). The insects neither move nor hatch while the shots step, so the map
// made before the frame's first pass answers for all three; a kill leaves its bits, which at
// most costs one look more.
constexpr int MapReach = 7;   // a window covers the boxes within 7 pixels of it both ways
constexpr int MapSpan = 2 * MapReach + 1;
// Column x is bit (x + MapPad) & 7 of byte (x + MapPad) >> 3: two bytes of no insect on
// either side, so that the three bytes read for a window's 15 columns need no clipping.
constexpr int MapPad = 16;
constexpr int MapBytes = (MapPad + ScreenWidth + MapPad) / 8;
// Column byte by column byte, row y at index y + MapReach: the rows past each edge take the
// bits of insects near it, so that every insect sets the same 15 entries in one run. One
// entry more at the end, so that a 16-byte move from any insect's first entry stays inside.
constexpr int MapRows = ScreenHeight + 2 * MapReach + 1;
uint8_t InsectMap[MapBytes][MapRows];
bool InsectMapWhole = false;   // every insect stands on the screen, so the map holds them all
// The runs set since the map was last cleared: every bit of the map lies in one of them, so
// clearing them clears the map.
uint8_t* MapRuns[MaxInsects];
uint8_t MapRunCount = 0;

void MapInsects() {
    for (uint8_t r = 0; r < MapRunCount; ++r) std::memset(MapRuns[r], 0, 16);
    MapRunCount = 0;
    InsectMapWhole = true;
#ifdef __SSE2__
    // The insect's bit in the 15 entries of a run and 0 in the 16th, which so stays as it is.
    alignas(16) static constexpr uint8_t Runs[8][16] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
        {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0},
        {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0},
        {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0},
        {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 0},
        {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0},
        {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 0},
        {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 0},
    };
#endif
    for (uint8_t i = 0; i < InsectCount; ++i) {
        const int16_t x = InsectX[i];
        const int16_t y = InsectY[i];
        if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) {
            InsectMapWhole = false;
            return;
        }
        const int column = x + MapPad;
        uint8_t* rows = &InsectMap[column >> 3][y];   // rows y - 7 .. y + 7
        MapRuns[MapRunCount++] = rows;
#ifdef __SSE2__
        __m128i* run = reinterpret_cast<__m128i*>(rows);
        const __m128i bits = _mm_load_si128(reinterpret_cast<const __m128i*>(Runs[column & 7]));
        _mm_storeu_si128(run, _mm_or_si128(_mm_loadu_si128(run), bits));
#else
        for (int k = 0; k < MapSpan; ++k) rows[k] = uint8_t(rows[k] | (1 << (column & 7)));
#endif
    }
}

// Whether the window at (ax, ay) may cover an insect. With every insect on the screen and
// the window's row on it too, the 16-bit differences cannot wrap: the window covers exactly
// the boxes whose top-left pixel lies within 7 of it both ways, and the window's row of the
// map shows whether there is one. Otherwise the answer is yes and the table decides.
inline bool InsectsNear(Window w) {
    const int wx = int16_t(w.ax);
    const int wy = int16_t(w.ay);
    if (!InsectMapWhole || wy < 0 || wy >= ScreenHeight || wx < -16000 || wx > 16000) return true;
    // The window's columns wx - 7 .. wx + 7, padded: they can hold an insect only where
    // they meet the screen. Three bytes side by side, the first lowest, hold the 15 from
    // first on; where those bytes do not all lie in the map, the columns lie wholly off the
    // screen (first < 0: all left of column -2; past the end: all right of 319).
    const int first = wx - MapReach + MapPad;
    const int byte = first >> 3;
    if (first < 0 || byte + 2 >= MapBytes) return false;
    const uint8_t* at = &InsectMap[byte][wy + MapReach];
    const uint32_t near = uint32_t(at[0]) | uint32_t(at[MapRows]) << 8 | uint32_t(at[2 * MapRows]) << 16;
    return ((near >> (first & 7)) & ((uint32_t(1) << MapSpan) - 1)) != 0;
}

// Every insect in the shot's window dies; the one that moves into a freed place is tested next.
void HitInsects(uint8_t d, Window w, uint8_t owner) {
    if (!InsectsNear(w)) return;
    for (uint8_t k = FirstInsectHit(w, 0); k < InsectCount; k = FirstInsectHit(w, k)) {
        PlayCue(MortoSound, uint8_t(MortoTagUp + d));
        MakeSplatter(InsectX[k], InsectY[k], d);
        RemoveInsect(k);
        // A kill sends a new square into the other player's half.
        if (owner == OwnerBlue) {
            ++BlueKills;
            if (GameMode == VsMode) NewSquareRight();
        } else {
            ++RedKills;
            if (GameMode == VsMode) NewSquareLeft();
        }
        ShotAlive = 0;
    }
}

// A mine that may be touched: active and near the shot on both axes, as TouchesMine needs.
inline bool MineNear(int16_t sx, int16_t sy, uint8_t active, int16_t mx, int16_t my) {
    return active == 1 && Within(int16_t(sx - mx), 6) && Within(int16_t(sy - my), 6);
}

void TouchMine(uint8_t d, int16_t sx, int16_t sy, uint8_t active, int16_t mx, int16_t my, uint8_t& timer) {
    if (MineNear(sx, sy, active, mx, my) && TouchesMine(d, sx, sy, mx, my)) {
        ShotAlive = 0;
        timer = MineBurstAge - 1;
    }
}

// The tests of one shot's step against the players, the insects and the mines, in turn.
[[gnu::noinline]] void StrikeShot(uint8_t d, int16_t sx, int16_t sy, Window w, uint8_t owner) {
    if (BlueDeath == 0 && Covers(w.ax, w.ay, BlueX, BlueY)) KillPlayer(d, BlueX, BlueY, BlueDeath);
    if (RedDeath == 0 && Covers(w.ax, w.ay, RedX, RedY)) KillPlayer(d, RedX, RedY, RedDeath);
    HitInsects(d, w, owner);
    TouchMine(d, sx, sy, BlueMineActive, BlueMineX, BlueMineY, BlueMineTimer);
    TouchMine(d, sx, sy, RedMineActive, RedMineX, RedMineY, RedMineTimer);
}

// Up, down, left, and right for every other value: one pixel on.
constexpr int8_t StepX[4] = {0, 0, -1, 1};
constexpr int8_t StepY[4] = {-1, 1, 0, 0};

// Whether a step of the shot at (sx, sy) flying d may strike something: the first condition
// of each of StrikeShot's tests. Where none holds, StrikeShot would change nothing.
bool StepMayStrike(uint8_t d, int16_t sx, int16_t sy) {
    const Window w = ShotWindow(d, sx, sy);
    return (BlueDeath == 0 && Covers(w.ax, w.ay, BlueX, BlueY)) ||
           (RedDeath == 0 && Covers(w.ax, w.ay, RedX, RedY)) || InsectsNear(w) ||
           MineNear(sx, sy, BlueMineActive, BlueMineX, BlueMineY) ||
           MineNear(sx, sy, RedMineActive, RedMineX, RedMineY);
}

// Whether no step of the frame's three of the shot at (sx, sy) flying d may strike
// anything, wherever a wall ends its flight. While the shots fly, players only die,
// insects only go and mines stay where they are, so what holds before the first pass holds
// at each step. "No" where it is not plain: the steps are then tested one by one.
// Far from the 16-bit ends, no difference of two places wraps.
constexpr int Plain = 16000;
inline bool PlainPlace(int16_t x, int16_t y) { return x >= -Plain && x <= Plain && y >= -Plain && y <= Plain; }

// The players and the mines all at plain places, and every insect on the map.
bool QuietPossible() {
    return InsectMapWhole && PlainPlace(BlueX, BlueY) && PlainPlace(RedX, RedY) && PlainPlace(BlueMineX, BlueMineY) &&
           PlainPlace(RedMineX, RedMineY);
}

bool QuietForTheFrame(uint8_t d, int16_t sx, int16_t sy) {
    // With the shot at a plain place too (and QuietPossible), StepMayStrike's tests are
    // plain ranges, and the three steps together cover one range two pixels longer along
    // the flight.
    if (!PlainPlace(sx, sy)) return false;
    const int way = Way(d);
    const int x0 = sx, x1 = sx + 2 * StepX[way];   // the shot's first and last place
    const int y0 = sy, y1 = sy + 2 * StepY[way];
    const int sx_lo = x0 < x1 ? x0 : x1, sx_hi = x0 < x1 ? x1 : x0;
    const int sy_lo = y0 < y1 ? y0 : y1, sy_hi = y0 < y1 ? y1 : y0;
    const Window w = ShotWindow(d, 0, 0);   // the window's offsets from the shot
    const int ax_lo = sx_lo + int16_t(w.ax), ax_hi = sx_hi + int16_t(w.ax);
    const int ay_lo = sy_lo + int16_t(w.ay), ay_hi = sy_hi + int16_t(w.ay);
    // Covers: a box within 7 of a window on both axes; MineNear: within 6 of the shot.
    const auto covered = [&](int x, int y) {
        return x >= ax_lo - MapReach && x <= ax_hi + MapReach && y >= ay_lo - MapReach && y <= ay_hi + MapReach;
    };
    const auto mine_near = [&](int x, int y) { return x >= sx_lo - 6 && x <= sx_hi + 6 && y >= sy_lo - 6 && y <= sy_hi + 6; };
    if ((BlueDeath == 0 && covered(BlueX, BlueY)) || (RedDeath == 0 && covered(RedX, RedY))) return false;
    if ((BlueMineActive == 1 && mine_near(BlueMineX, BlueMineY)) || (RedMineActive == 1 && mine_near(RedMineX, RedMineY))) {
        return false;
    }
    // InsectsNear for each window: the rows the windows take, each on the screen, and the
    // columns of all three, at most 17, in three bytes of each row of the map.
    if (ay_lo < 0 || ay_hi >= ScreenHeight) return false;
    const int first = ax_lo - MapReach + MapPad;
    const int span = ax_hi - ax_lo + MapSpan;
    const int byte = first >> 3;
    if (first < 0 || byte + 2 >= MapBytes) return false;
    for (int row = ay_lo; row <= ay_hi; ++row) {
        const uint8_t* at = &InsectMap[byte][row + MapReach];
        const uint32_t near = uint32_t(at[0]) | uint32_t(at[MapRows]) << 8 | uint32_t(at[2 * MapRows]) << 16;
        if (((near >> (first & 7)) & ((uint32_t(1) << span) - 1)) != 0) return false;
    }
    return true;
}

// One pass of StepShots over the insect map as it stands. quiet, beside the shot table,
// marks the shots whose steps need no test but the wall's.
void StepShotPass(uint8_t* quiet) {
    uint8_t j = 0;
    while (j < ShotCount) {
        const uint8_t d = ShotDir[j];
        const int16_t sx = ShotX[j];
        const int16_t sy = ShotY[j];
        ShotAlive = 1;
        if (quiet[j] == 0 && StepMayStrike(d, sx, sy)) StrikeShot(d, sx, sy, ShotWindow(d, sx, sy), ShotOwner[j]);
        if (ShotAlive == 0 || MeetsBlock(d, sx, sy)) {
            RemoveShot(j);   // the shot that moves into j is handled next
            for (uint8_t k = j; k < ShotCount; ++k) quiet[k] = quiet[k + 1];
            continue;
        }
        // The coordinate across the flight keeps its value.
        ShotX[j] = int16_t(sx + StepX[Way(d)]);
        ShotY[j] = int16_t(sy + StepY[Way(d)]);
        ++j;
    }
}

}  // namespace

void LayMine(Player player) {
    PlayCue(MinaSound, 0);
    if (player == Player::Blue) {
        BlueMineX = int16_t(BlueX + 2);
        BlueMineY = int16_t(BlueY + 2);
        BlueMineActive = 1;
        BlueMineTimer = 0;
    } else {
        RedMineX = int16_t(RedX + 2);
        RedMineY = int16_t(RedY + 2);
        RedMineActive = 1;
        RedMineTimer = 0;
    }
}

void BurstMine(Player player) {
    const bool blue = player == Player::Blue;
    PlayCue(SparoSound, blue ? SparoTagBlue : SparoTagRed);
    const int16_t x = blue ? BlueMineX : RedMineX;
    const int16_t y = blue ? BlueMineY : RedMineY;
    if (blue) {
        BlueMineActive = 0;
    } else {
        RedMineActive = 0;
    }
    const uint8_t owner = blue ? OwnerBlue : OwnerRed;
    for (uint8_t d = DirUp; d <= DirRight; ++d) AddShot(x, y, d, owner);
}

void AdvanceMineTimers() {
    if (BlueMineActive == 1 && ++BlueMineTimer == MineBurstAge) BurstMine(Player::Blue);
    if (RedMineActive == 1 && ++RedMineTimer == MineBurstAge) BurstMine(Player::Red);
}


void StepShots() {
    MapInsects();
    uint8_t quiet[MaxShots + 1] = {};   // every step tested
    StepShotPass(quiet);
}

void StepShotsThrice() {
    MapInsects();
    uint8_t quiet[MaxShots + 1] = {};
    if (QuietPossible()) {
        for (uint8_t j = 0; j < ShotCount; ++j) quiet[j] = QuietForTheFrame(ShotDir[j], ShotX[j], ShotY[j]) ? 1 : 0;
    }
    StepShotPass(quiet);
    StepShotPass(quiet);
    StepShotPass(quiet);
}
