// A match frame against the floor under it, the two whole-screen copies every frame makes,
// timed in turn with it: the frame as a match plays it, its passes alone, and the frame with
// other tables; and a kill's search for a square in a half with almost no room.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "match/insects.h"
#include "match/mines.h"
#include "match/splatter.h"
#include "paired.h"
#include "platform/video.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/arena.h"
#include "match/frame.h"
#include "match/match_loop.h"
#include "match/state.h"
#include "platform/clock.h"
#include "platform/sound_blaster.h"
#include "shell/settings.h"
#include "sound/cues.h"

namespace {

// The match's objects and the random seed, so each timed frame starts from the same state.
struct MatchSnapshot {
    MatchState match;
    InsectTables insects;
    ShotTable shots;
    SplatterTable splatter;
    uint32_t seed;
};

MatchSnapshot Take() { return {Match, Insects, Shots, Splatter, pc::RandSeed}; }

void Put(const MatchSnapshot& s) {
    Match = s.match;
    Insects = s.insects;
    Shots = s.shots;
    Splatter = s.splatter;
    pc::RandSeed = s.seed;
}

// Everything a timed frame starts from: the match, the last frame shown and the arena with
// its stains. Put back before every frame, so that each one measured is the same frame.
struct FrameStart {
    MatchSnapshot match{};
    std::vector<uint8_t> video = std::vector<uint8_t>(ScreenSize);
    std::vector<uint8_t> arena = std::vector<uint8_t>(ScreenSize);

    void Take() {
        match = ::Take();
        std::memcpy(video.data(), pc::VideoMemory(), ScreenSize);
        std::memcpy(arena.data(), ArenaBuffer, ScreenSize);
    }
    void PutBack() const {
        Put(match);
        std::memcpy(pc::VideoMemory(), video.data(), ScreenSize);
        std::memcpy(ArenaBuffer, arena.data(), ScreenSize);
    }
};

// The floor: the two whole-screen copies of a frame, arena to frame and frame to display,
// and nothing else.
void TwoCopies() {
    RestoreBackground();
    std::memcpy(pc::VideoMemory(), ScreenBuffer, ScreenSize);
    benchmark::ClobberMemory();
}

// A w x h box of plain floor in the arena at (x, y).
bool FloorBox(int x, int y, int w, int h) {
    if (x < 0 || y < 0 || x + w > ScreenWidth || y + h > ScreenHeight) return false;
    for (int dx = 0; dx < w; ++dx)
        for (int dy = 0; dy < h; ++dy)
            if (ArenaBuffer[320 * (y + dy) + x + dx] != FloorColour) return false;
    return true;
}

// The same, away from both players' start corners.
bool FreeBox(int x, int y, int w, int h) {
    if (y < 40 && (x < 50 || x + w > 270)) return false;
    return FloorBox(x, y, w, h);
}

void RandomFreeBox(int16_t& x, int16_t& y) {
    do {
        x = int16_t(pc::Random(310));
        y = int16_t(pc::Random(190));
    } while (!FreeBox(x, y, 10, 10));
}

// A shot at (sx, sy) can hit nothing at (x, y) in this frame: its window reaches 8 pixels,
// it steps 2 pixels before its last test and an insect or a player moves 1 first.
bool Apart(int sx, int sy, int x, int y) { return std::abs(sx - x) >= 14 || std::abs(sy - y) >= 14; }

// The earlier set-up's shot: flying d, it flies its three steps over floor and hits
// nothing, so that only the path where a wall alone can meet a shot is timed.
bool ClearShotPlace(int x, int y, uint8_t d) {
    const bool fits = d == DirUp     ? FreeBox(x, y - 3, 6, 9)
                      : d == DirDown ? FreeBox(x, y, 6, 9)
                      : d == DirLeft ? FreeBox(x - 3, y, 9, 6)
                                     : FreeBox(x, y, 9, 6);
    if (!fits) return false;
    for (uint8_t i = 0; i < Insects.InsectCount; ++i)
        if (!Apart(x, y, Insects.InsectX[i], Insects.InsectY[i])) return false;
    return Apart(x, y, Match.Players[Blue].X, Match.Players[Blue].Y) && Apart(x, y, Match.Players[Red].X, Match.Players[Red].Y) && Apart(x, y, Match.Players[Blue].MineX, Match.Players[Blue].MineY) &&
           Apart(x, y, Match.Players[Red].MineX, Match.Players[Red].MineY);
}

// A shot as a match has them: anywhere on free floor, where it may meet an insect, a mine
// or a wall in the frame. Only the players are kept out of reach: a death is another frame.
bool PlayedShotPlace(int x, int y) {
    return FreeBox(x, y, 6, 6) && Apart(x, y, Match.Players[Blue].X, Match.Players[Blue].Y) && Apart(x, y, Match.Players[Red].X, Match.Players[Red].Y);
}

// An insect within 10 of a player on both axes: it takes the kill tests.
bool NearPlayer(int x, int y) {
    return (std::abs(x - Match.Players[Blue].X) <= 10 && std::abs(y - Match.Players[Blue].Y) <= 10) ||
           (std::abs(x - Match.Players[Red].X) <= 10 && std::abs(y - Match.Players[Red].Y) <= 10);
}

// Places beside a player, heading away from it: near on both axes, so the kill tests run,
// and out of reach in the frame.
struct Beside {
    int8_t dx, dy;
    uint8_t dir;
};
constexpr Beside BesidePlaces[] = {{10, 3, DirRight}, {-10, 3, DirLeft}, {2, 10, DirDown}, {2, -10, DirUp}};
constexpr int InsectsBesideEach = 2;

bool AllVoicesPlay() {
    for (int v = 0; v < VoiceCount; ++v)
        if (!Voices.VoiceActive[v]) return false;
    return true;
}

// The card started as the program starts it, its five sounds loaded and all eight voices
// playing looped sounds, so the mixer mixes eight in every block (a cue finds no free voice
// and leaves them as they are).
bool StartCard() {
    {
        bench::QuietOutput quiet;   // the start-up report
        MixerInit();
        SoundOn = 1;
        StartSoundCard();
        if (SoundOn == 1) LoadSounds();
    }
    if (SoundOn != 1) return false;
    Sound* const sounds[] = {MortoSound, CreaSound, SparoSound, MenuSound, MinaSound};
    for (int v = 0; v < VoiceCount; ++v) StartSound(sounds[v % 5], uint8_t(v), true);
    return AllVoicesPlay();
}

// How the timed frame is set up.
struct FrameSetUp {
    uint8_t insects = 0, squares = 0;
    bool shots_and_splatter = false;
    // As a match plays: the game speed of the shipped settings, the card's output taken,
    // shots anywhere on free floor and insects beside the players. Otherwise the earlier
    // set-up: speed 0, no output taken, shots and insects clear of everything.
    bool as_played = true;
};

// The loaded game of the start-up, an arena of the stored map in vs mode, the players at
// their start walking (blue right and down, red left and down) with a mine each.
void SetUpMatch(bool as_played) {
    AllocateScreenBuffers();
    LoadSprites();
    ReadSettings();   // the shipped settings of the game's copy, its game speed among them
    SetGraphicsMode();
    GameMode = VsMode;
    if (!as_played) GameSpeed = 0;
    ResetMatchState();
    BuildArena();
    Match.Players[Blue].Anim = Match.Players[Red].Anim = 0;
    Match.Players[Blue].KeyRight = Match.Players[Blue].KeyDown = 1;
    Match.Players[Red].KeyLeft = Match.Players[Red].KeyDown = 1;
    Match.Players[Blue].MineActive = Match.Players[Red].MineActive = 1;
    Match.Players[Blue].MineX = 12; Match.Players[Blue].MineY = 22; Match.Players[Blue].MineTimer = 5;
    Match.Players[Red].MineX = 302; Match.Players[Red].MineY = 22; Match.Players[Red].MineTimer = 5;
    pc::RandSeed = 12345;
}

// Insects and squares, 24 shots and 150 splatter particles. The first square is one frame
// from hatching, so one hatches in every frame measured.
void FillTables(const FrameSetUp& set_up) {
    uint8_t placed = 0;
    if (set_up.as_played) {
        const int16_t players[2][2] = {{Match.Players[Blue].X, Match.Players[Blue].Y}, {Match.Players[Red].X, Match.Players[Red].Y}};
        for (const auto& player : players) {
            int beside = 0;
            for (const Beside& b : BesidePlaces) {
                const int x = player[0] + b.dx, y = player[1] + b.dy;
                if (beside == InsectsBesideEach || placed == set_up.insects || !FloorBox(x, y, 10, 10)) continue;
                Insects.InsectX[placed] = int16_t(x);
                Insects.InsectY[placed] = int16_t(y);
                Insects.InsectAnim[placed] = uint8_t(placed % 6);
                Insects.InsectDir[placed] = b.dir;
                ++placed;
                ++beside;
            }
        }
    }
    for (uint8_t i = placed; i < set_up.insects; ++i) {
        RandomFreeBox(Insects.InsectX[i], Insects.InsectY[i]);
        Insects.InsectAnim[i] = uint8_t(i % 6);
        Insects.InsectDir[i] = uint8_t(i % 4);
    }
    Insects.InsectCount = set_up.insects;
    for (uint8_t i = 0; i < set_up.squares; ++i) {
        RandomFreeBox(Insects.SquareX[i], Insects.SquareY[i]);
        Insects.SquareAge[i] = uint8_t(i == 0 ? HatchAge - 1 : i % (HatchAge - 1));
    }
    Insects.SquareCount = set_up.squares;
    if (!set_up.shots_and_splatter) return;
    for (uint8_t i = 0; i < MaxShots; ++i) {
        const uint8_t d = uint8_t(i % 4);
        int16_t x, y;
        do {
            x = int16_t(pc::Random(314));
            y = int16_t(pc::Random(194));
        } while (set_up.as_played ? !PlayedShotPlace(x, y) : !ClearShotPlace(x, y, d));
        Shots.ShotX[i] = x;
        Shots.ShotY[i] = y;
        Shots.ShotDir[i] = d;
        Shots.ShotOwner[i] = uint8_t(i % 2);
    }
    Shots.ShotCount = MaxShots;
    for (uint8_t i = 0; i < MaxSplatter; ++i) {
        RandomFreeBox(Splatter.SplatterX[i], Splatter.SplatterY[i]);
        Splatter.SplatterDir[i] = uint8_t(i % 4);
    }
    Splatter.SplatterCount = MaxSplatter;
}

// What one frame from the start does, and what went other than meant in it ("" for
// nothing): the players live through it (a death is another frame), and the earlier
// set-up's shots and insects all live through it too.
struct FrameOutcome {
    std::string fault;
    int shots_hit = 0;
    int insects_near = 0;
};

FrameOutcome TryFrame(const FrameStart& start, const FrameSetUp& set_up) {
    FrameOutcome out;
    start.PutBack();
    for (uint8_t i = 0; i < Insects.InsectCount; ++i) out.insects_near += NearPlayer(Insects.InsectX[i], Insects.InsectY[i]) ? 1 : 0;
    PlayFrame();
    out.shots_hit = start.match.shots.ShotCount - Shots.ShotCount;
    if (Match.Players[Blue].Death != 0 || Match.Players[Red].Death != 0) out.fault = "a player died in the frame";
    else if (!AllVoicesPlay()) out.fault = "fewer than eight voices play";
    else if (!set_up.as_played && out.shots_hit > 0) out.fault = "a shot ended in the frame";
    else if (!set_up.as_played && Insects.InsectCount < start.match.insects.InsectCount) out.fault = "an insect died in the frame";
    else if (set_up.as_played && set_up.shots_and_splatter && out.shots_hit == 0) out.fault = "no shot hit";
    else if (set_up.as_played && set_up.insects > 0 && out.insects_near == 0) out.fault = "no insect near a player";
    return out;
}

// A match in vs mode with the card playing eight voices, set up as asked: 10 ms of virtual
// time pass at each ShowScreen, as with the window's least frame time, and the game speed's
// delay after it, so the card plays and its interrupt mixes as it does in a match.
// body(start, machine) times frames from the start taken after the last frame shown is
// drawn; the machine's TakeSound stands in for the audio device between them.
template <typename Body>
void WithFrameStart(benchmark::State& state, const FrameSetUp& set_up, Body&& body) {
    ResetSoundState();
    bench::MachineOptions options;
    options.sound_card = true;
    options.frame_ms = 10;
    options.take_sound = set_up.as_played;
    bench::Machine machine(options);
    if (!StartCard()) {
        state.SkipWithError("the sound card did not start with eight voices");
        ResetSoundState();
        return;
    }
    SetUpMatch(set_up.as_played);
    FillTables(set_up);
    DrawFrame();   // the last frame shown, which the first timed frame tests against
    FrameStart start;
    start.Take();
    if (const FrameOutcome first = TryFrame(start, set_up); !first.fault.empty()) {
        state.SkipWithError(first.fault.c_str());
    } else {
        state.counters["shots_hit"] = first.shots_hit;
        state.counters["insects_near"] = first.insects_near;
        state.counters["game_speed"] = GameSpeed;
        body(start, machine);
        if (!AllVoicesPlay()) state.SkipWithError("fewer than eight voices played");
    }
    ReleaseScreenBuffers();
    ResetSoundState();
}

// Whole frames of such a match, each from the start put back (untimed): the tables full
// again, whatever the frame before ended.
void RunFrames(benchmark::State& state, const FrameSetUp& set_up) {
    WithFrameStart(state, set_up, [&](const FrameStart& start, bench::Machine& machine) {
        constexpr bench::PairShape shape{101, 100};
        const uint32_t blocks_before = pc::SoundBlasterInspect().blocks_done;
        const auto prepare = [&] {
            start.PutBack();
            machine.TakeSound();
        };
        for (auto _ : state) {
            bench::Report(state, bench::TimeCallPairs(TwoCopies, prepare,
                                                      [] { benchmark::DoNotOptimize(PlayFrame()); }, shape));
        }
        const double frames = double(shape.pairs) * shape.calls * double(state.iterations());
        state.counters["interrupts"] = double(pc::SoundBlasterInspect().blocks_done - blocks_before) / frames;
        state.counters["insects"] = double(start.match.insects.InsectCount);
        state.counters["squares"] = double(start.match.insects.SquareCount);
    });
}

// The frame's passes one by one, each timed against the floor from the state the frame's
// earlier passes leave (run untimed before it), so that a change to one pass can be
// measured on its own. The players' moves and the mine timers are left out: they cost next
// to nothing. ShowScreen is also timed alone: the screen's copy and the card's 10 ms; and
// the game speed's delay, the card's time after it.
struct FramePass {
    const char* name;
    void (*run)();
};
constexpr FramePass FramePasses[] = {
    {"insects", [] { MoveInsects(); }},
    {"shots", [] { StepShotsThrice(); }},
    {"hatching", [] { HatchingDraw(); }},
    {"draw", [] { DrawFrame(); }},
    {"splatter", [] { MoveSplatter(); }},
    {"delay", [] { pc::Delay(GameSpeed); }},
};

void BM_MatchFramePasses(benchmark::State& state) {
    WithFrameStart(state, {125, 25, true, true}, [&](const FrameStart& start, bench::Machine& machine) {
        const auto before = [&](size_t pass) {
            start.PutBack();
            for (size_t p = 0; p < pass; ++p) FramePasses[p].run();
            machine.TakeSound();
        };
        const auto count = [&](const std::string& name, const bench::PairedTimes& t) {
            state.counters[name + "_us"] = t.figure_seconds * 1e6;
            state.counters[name + "_x"] = t.ratio;
        };
        for (auto _ : state) {
            for (size_t pass = 0; pass < std::size(FramePasses); ++pass) {
                count(FramePasses[pass].name,
                      bench::TimeCallPairs(TwoCopies, [&] { before(pass); }, FramePasses[pass].run, {51, 100}));
            }
            const size_t draw = 3;
            count("restore", bench::TimeCallPairs(TwoCopies, [&] { before(draw); }, RestoreBackground, {51, 100}));
            count("show", bench::TimeCallPairs(TwoCopies, [&] { before(draw); }, ShowScreen, {51, 100}));
            state.SetIterationTime(1);
        }
    });
}

// The most a match holds: the hatching draw stops at 150 squares and insects together, and
// a kill only trades an insect for a square.
void BM_MatchFrameAsPlayed(benchmark::State& state) { RunFrames(state, {125, 25, true, true}); }
void BM_MatchFrameEmpty(benchmark::State& state) { RunFrames(state, {0, 0, false, true}); }
// Both tables at their 150, more than a match can reach: how the frame grows past it.
void BM_MatchFrameBothTablesFull(benchmark::State& state) { RunFrames(state, {MaxInsects, MaxSquares, true, true}); }
// The earlier set-up, for comparison: every shot clear of everything, the insects away
// from the players, speed 0 and no output taken.
void BM_MatchFrameClear(benchmark::State& state) { RunFrames(state, {125, 25, true, false}); }

// A kill in vs mode sends a square into the other half. Here the last frame shown has that
// half blocked but for one free 10x10 place: the draws miss a thousand times, one look over
// the half finds the place, and the draws go on until they hit it.
void BM_KillSquareSearch(benchmark::State& state) {
    bench::Machine machine;
    SetUpMatch(false);
    DrawFrame();
    constexpr int PlaceX = 240, PlaceY = 100;
    uint8_t* video = pc::VideoMemory();
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 160; x < ScreenWidth; ++x) {
            const bool place = x >= PlaceX && x < PlaceX + 10 && y >= PlaceY && y < PlaceY + 10;
            video[320 * y + x] = place ? FloorColour : BlockColour;
        }
    }
    const std::vector<uint8_t> shown(video, video + ScreenSize);
    // The floor's copies overwrite the display: each search gets the blocked half back first.
    auto prepare = [&] {
        Insects.SquareCount = 0;
        std::memcpy(video, shown.data(), ScreenSize);
    };
    prepare();
    NewSquareRight();
    if (Insects.SquareCount != 1 || Insects.SquareX[0] != PlaceX || Insects.SquareY[0] != PlaceY) {
        state.SkipWithError("the search did not find the one free place");
    } else {
        for (auto _ : state) {
            bench::Report(state, bench::TimeCallPairs(TwoCopies, prepare, [] { NewSquareRight(); }, {31, 20}));
        }
    }
    ReleaseScreenBuffers();
}

}  // namespace

BENCHMARK(BM_MatchFrameAsPlayed)->Iterations(1)->UseManualTime();
BENCHMARK(BM_MatchFramePasses)->Iterations(1)->UseManualTime();
BENCHMARK(BM_MatchFrameBothTablesFull)->Iterations(1)->UseManualTime();
BENCHMARK(BM_MatchFrameEmpty)->Iterations(1)->UseManualTime();
BENCHMARK(BM_MatchFrameClear)->Iterations(1)->UseManualTime();
BENCHMARK(BM_KillSquareSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
