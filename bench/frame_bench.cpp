// A match frame against the floor under it: the two whole-screen copies every frame makes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_machine.h"
#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/arena.h"
#include "match/frame.h"
#include "match/match_loop.h"
#include "match/state.h"
#include "platform/clock.h"
#include "shell/settings.h"
#include "sound/cues.h"

namespace {

// Every table and player value of a match, so each timed frame starts from the same state.
struct MatchSnapshot {
    int16_t blue_x, blue_y, red_x, red_y;
    uint8_t blue_facing, red_facing, blue_anim, red_anim, blue_death, red_death;
    uint8_t blue_mine_active, red_mine_active, blue_mine_timer, red_mine_timer;
    int16_t blue_mine_x, blue_mine_y, red_mine_x, red_mine_y, blue_kills, red_kills;
    uint8_t insect_count, square_count, shot_count, splatter_count;
    int16_t insect_x[MaxInsects], insect_y[MaxInsects];
    uint8_t insect_anim[MaxInsects], insect_dir[MaxInsects];
    int16_t square_x[MaxSquares], square_y[MaxSquares];
    uint8_t square_age[MaxSquares];
    int16_t shot_x[MaxShots], shot_y[MaxShots];
    uint8_t shot_dir[MaxShots], shot_owner[MaxShots];
    int16_t splatter_x[MaxSplatter], splatter_y[MaxSplatter];
    uint8_t splatter_dir[MaxSplatter];
    uint32_t seed;
};

MatchSnapshot Take() {
    MatchSnapshot s{};
    s.blue_x = BlueX; s.blue_y = BlueY; s.red_x = RedX; s.red_y = RedY;
    s.blue_facing = BlueFacing; s.red_facing = RedFacing;
    s.blue_anim = BlueAnim; s.red_anim = RedAnim;
    s.blue_death = BlueDeath; s.red_death = RedDeath;
    s.blue_mine_active = BlueMineActive; s.red_mine_active = RedMineActive;
    s.blue_mine_timer = BlueMineTimer; s.red_mine_timer = RedMineTimer;
    s.blue_mine_x = BlueMineX; s.blue_mine_y = BlueMineY;
    s.red_mine_x = RedMineX; s.red_mine_y = RedMineY;
    s.blue_kills = BlueKills; s.red_kills = RedKills;
    s.insect_count = InsectCount; s.square_count = SquareCount;
    s.shot_count = ShotCount; s.splatter_count = SplatterCount;
    std::memcpy(s.insect_x, InsectX, sizeof InsectX);
    std::memcpy(s.insect_y, InsectY, sizeof InsectY);
    std::memcpy(s.insect_anim, InsectAnim, sizeof InsectAnim);
    std::memcpy(s.insect_dir, InsectDir, sizeof InsectDir);
    std::memcpy(s.square_x, SquareX, sizeof SquareX);
    std::memcpy(s.square_y, SquareY, sizeof SquareY);
    std::memcpy(s.square_age, SquareAge, sizeof SquareAge);
    std::memcpy(s.shot_x, ShotX, sizeof ShotX);
    std::memcpy(s.shot_y, ShotY, sizeof ShotY);
    std::memcpy(s.shot_dir, ShotDir, sizeof ShotDir);
    std::memcpy(s.shot_owner, ShotOwner, sizeof ShotOwner);
    std::memcpy(s.splatter_x, SplatterX, sizeof SplatterX);
    std::memcpy(s.splatter_y, SplatterY, sizeof SplatterY);
    std::memcpy(s.splatter_dir, SplatterDir, sizeof SplatterDir);
    s.seed = pc::RandSeed;
    return s;
}

void Put(const MatchSnapshot& s) {
    BlueX = s.blue_x; BlueY = s.blue_y; RedX = s.red_x; RedY = s.red_y;
    BlueFacing = s.blue_facing; RedFacing = s.red_facing;
    BlueAnim = s.blue_anim; RedAnim = s.red_anim;
    BlueDeath = s.blue_death; RedDeath = s.red_death;
    BlueMineActive = s.blue_mine_active; RedMineActive = s.red_mine_active;
    BlueMineTimer = s.blue_mine_timer; RedMineTimer = s.red_mine_timer;
    BlueMineX = s.blue_mine_x; BlueMineY = s.blue_mine_y;
    RedMineX = s.red_mine_x; RedMineY = s.red_mine_y;
    BlueKills = s.blue_kills; RedKills = s.red_kills;
    InsectCount = s.insect_count; SquareCount = s.square_count;
    ShotCount = s.shot_count; SplatterCount = s.splatter_count;
    std::memcpy(InsectX, s.insect_x, sizeof InsectX);
    std::memcpy(InsectY, s.insect_y, sizeof InsectY);
    std::memcpy(InsectAnim, s.insect_anim, sizeof InsectAnim);
    std::memcpy(InsectDir, s.insect_dir, sizeof InsectDir);
    std::memcpy(SquareX, s.square_x, sizeof SquareX);
    std::memcpy(SquareY, s.square_y, sizeof SquareY);
    std::memcpy(SquareAge, s.square_age, sizeof SquareAge);
    std::memcpy(ShotX, s.shot_x, sizeof ShotX);
    std::memcpy(ShotY, s.shot_y, sizeof ShotY);
    std::memcpy(ShotDir, s.shot_dir, sizeof ShotDir);
    std::memcpy(ShotOwner, s.shot_owner, sizeof ShotOwner);
    std::memcpy(SplatterX, s.splatter_x, sizeof SplatterX);
    std::memcpy(SplatterY, s.splatter_y, sizeof SplatterY);
    std::memcpy(SplatterDir, s.splatter_dir, sizeof SplatterDir);
    pc::RandSeed = s.seed;
}

// A 10x10 box of plain floor in the arena, away from both players' start corners.
bool FreeBox(int16_t x, int16_t y) {
    if (x < 0 || y < 0 || x + 10 > ScreenWidth || y + 10 > ScreenHeight) return false;
    if (y < 40 && (x < 50 || x > 260)) return false;
    for (int dx = 0; dx < 10; ++dx)
        for (int dy = 0; dy < 10; ++dy)
            if (ArenaBuffer[320 * (y + dy) + x + dx] != FloorColour) return false;
    return true;
}

void RandomFreeBox(int16_t& x, int16_t& y) {
    do {
        x = int16_t(pc::Random(310));
        y = int16_t(pc::Random(190));
    } while (!FreeBox(x, y));
}

// The loaded game of the start-up, an arena of the stored map in the open mode, the players
// at their start walking (blue right and down, red left and down) with a mine each.
void SetUpMatch() {
    SoundOn = 0;
    AllocateScreenBuffers();
    LoadSprites();
    ReadSettings();
    SetGraphicsMode();
    GameMode = AgoniaMode;
    GameSpeed = 0;
    ResetMatchState();
    BuildArena();
    BlueAnim = RedAnim = 0;
    BlueKeyRight = BlueKeyDown = 1;
    RedKeyLeft = RedKeyDown = 1;
    BlueMineActive = RedMineActive = 1;
    BlueMineX = 12; BlueMineY = 22; BlueMineTimer = 5;
    RedMineX = 302; RedMineY = 22; RedMineTimer = 5;
    pc::RandSeed = 12345;
}

// Insects and squares, 24 shots in every direction and 150 splatter particles. The
// squares' ages run on from 0, so that once the first frame has aged them, one hatches in
// every frame measured.
void FillTables(uint8_t insects, uint8_t squares) {
    for (uint8_t i = 0; i < insects; ++i) {
        RandomFreeBox(InsectX[i], InsectY[i]);
        InsectAnim[i] = uint8_t(i % 6);
        InsectDir[i] = uint8_t(i % 4);
    }
    InsectCount = insects;
    for (uint8_t i = 0; i < squares; ++i) {
        RandomFreeBox(SquareX[i], SquareY[i]);
        SquareAge[i] = uint8_t(i % (HatchAge - 1));
    }
    SquareCount = squares;
    for (uint8_t i = 0; i < MaxShots; ++i) {
        RandomFreeBox(ShotX[i], ShotY[i]);
        ShotDir[i] = uint8_t(i % 4);
        ShotOwner[i] = uint8_t(i % 2);
    }
    ShotCount = MaxShots;
    for (uint8_t i = 0; i < MaxSplatter; ++i) {
        RandomFreeBox(SplatterX[i], SplatterY[i]);
        SplatterDir[i] = uint8_t(i % 4);
    }
    SplatterCount = MaxSplatter;
}

void RunFrames(benchmark::State& state, uint8_t insects, uint8_t squares, bool shots_and_splatter) {
    bench::Machine machine;
    SetUpMatch();
    if (shots_and_splatter) FillTables(insects, squares);
    DrawFrame();   // the last frame shown, which the first timed frame tests against
    const MatchSnapshot start = Take();
    uint64_t alive = 0;
    for (auto _ : state) {
        Put(start);
        benchmark::DoNotOptimize(PlayFrame());
        alive += uint64_t(BlueDeath == 0) + uint64_t(RedDeath == 0);
    }
    // Both players must still be walking, or the frame measured is not the one meant.
    if (alive != 2 * uint64_t(state.iterations())) state.SkipWithError("a player died in the frame");
    state.counters["insects"] = double(start.insect_count);
    state.counters["squares"] = double(start.square_count);
    ReleaseScreenBuffers();
}

// The most a match holds: the hatching draw stops at 150 squares and insects together, and
// a kill only trades an insect for a square.
void BM_MatchFrameFull(benchmark::State& state) { RunFrames(state, 125, 25, true); }
void BM_MatchFrameEmpty(benchmark::State& state) { RunFrames(state, 0, 0, false); }
// Both tables at their 150, more than a match can reach: how the frame grows past it.
void BM_MatchFrameBothTablesFull(benchmark::State& state) { RunFrames(state, MaxInsects, MaxSquares, true); }

// RestoreBackground and ShowScreen alone: the floor every frame stands on.
void BM_TwoCopyFloor(benchmark::State& state) {
    bench::Machine machine;
    SoundOn = 0;
    AllocateScreenBuffers();
    LoadSprites();
    ReadSettings();
    SetGraphicsMode();
    BuildArena();
    for (auto _ : state) {
        RestoreBackground();
        ShowScreen();
    }
    ReleaseScreenBuffers();
}

}  // namespace

BENCHMARK(BM_TwoCopyFloor)->ComputeStatistics("min", bench::Least);
BENCHMARK(BM_MatchFrameFull)->ComputeStatistics("min", bench::Least);
BENCHMARK(BM_MatchFrameEmpty)->ComputeStatistics("min", bench::Least);
BENCHMARK(BM_MatchFrameBothTablesFull)->ComputeStatistics("min", bench::Least);
