// Many matches in a row in every game mode, with both players' keys pressed at random:
// the real binary played headless by a generated script, and the match loop over the
// virtual PC with its tables watched at every frame.
//
// KORVELT_SOAK_MATCHES sets the matches per mode (a few by default), KORVELT_SOAK_SEED the
// seed (a new one each run otherwise). The seed is printed, and a failure names it, so that
// the same matches can be played again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/match_loop.h"
#include "match/state.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "shell/results.h"
#include "shell/settings.h"
#include "sound/cues.h"
#include "sound/driver.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultMatches = 6;
constexpr int kInsectRate = 8;   // squares come often, so the tables fill
// A death ends the match 129 frames later: no death-ended match is shorter than this.
constexpr int kShortestDeathMatch = 130;

int EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return int(fallback);
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value <= 0 || value > 100000) {
        ADD_FAILURE() << name << " must be a positive number, not '" << text << "'";
        return int(fallback);
    }
    return int(value);
}

int MatchesPerMode() { return EnvNumber("KORVELT_SOAK_MATCHES", kDefaultMatches); }

uint32_t SoakSeed() {
    const char* text = std::getenv("KORVELT_SOAK_SEED");
    if (text != nullptr && *text != '\0') return uint32_t(std::strtoul(text, nullptr, 0));
    return std::random_device{}();
}

struct Mode {
    uint8_t code;
    const char* name;
};

const Mode kModes[] = {{VsMode, "VsMode"}, {AgoniaMode, "Agonia"}, {OnePlayerMode, "OnePlayer"}};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

std::string ModeName(const testing::TestParamInfo<Mode>& info) { return info.param.name; }

// Each mode plays its own matches.
uint32_t SeedFor(uint32_t seed, const Mode& mode) { return seed * 3u + mode.code; }

std::string Reproduce(uint32_t seed) {
    return "seed " + std::to_string(seed) + " (KORVELT_SOAK_SEED=" + std::to_string(seed) +
           " plays these matches again)";
}

// ---- the generated script ----------------------------------------------------------

// The players' keys as the script names them; the red player's cursor keys come both
// grey and from the keypad, its mine key as either Ctrl.
const char* const kPlayerKeys[] = {"W",  "S",   "A",   "D",   "R",   "Up",    "Down", "Left",
                                   "Right", "KP8", "KP2", "KP4", "KP6", "LCtrl", "RCtrl"};

struct Soak {
    std::string script;
    // Planned frames of each match before Esc (a death may end it sooner).
    std::vector<int> planned;
};

// Matches from the menu with its cursor on "play". In a match every command waits for
// virtual time, which the frames' delays advance: a match that ended early by a death
// lets the rest of its waits pass at once on the results screen, which takes no key but
// Enter. Every key is let go before Esc, so that no Ctrl is held when Enter comes.
Soak GenerateSoak(uint32_t seed, int matches, int speed_ms, int map_count) {
    std::mt19937 rng(seed);
    auto below = [&rng](int n) { return int(rng() % uint32_t(n)); };
    Soak soak;
    std::ostringstream s;
    auto wait_frames = [&](int frames) { s << "wait " << frames * speed_ms << "\n"; };
    s << "tap Space\n" << "wait 1\n";   // "Press any key..."
    for (int m = 0; m < matches; ++m) {
        s << "# match " << m + 1 << "\n";
        if (map_count > 1 && below(4) == 0) s << "tap Down\ntap Enter\ntap Up\nwait 1\n";
        s << "tap Enter\n";
        // Mostly short matches that Esc ends, some long enough for the players to die.
        const int length = below(10) < 6 ? 1 + below(200) : 200 + below(1300);
        soak.planned.push_back(length);
        std::set<std::string> held;
        for (int frame = 0; frame < length;) {
            const int span = std::min(length - frame, 1 + below(40));
            wait_frames(span);
            frame += span;
            for (int changes = below(4); changes > 0; --changes) {
                const std::string key = kPlayerKeys[below(int(std::size(kPlayerKeys)))];
                if (held.erase(key) != 0) {
                    s << "release " << key << "\n";
                } else {
                    held.insert(key);
                    s << "press " << key << "\n";
                }
            }
        }
        for (const std::string& key : held) s << "release " << key << "\n";
        wait_frames(1);
        s << "press Esc\n";
        wait_frames(1);
        s << "release Esc\n";
        wait_frames(1);
        s << "tap Enter\n";   // leaves the results
        wait_frames(1);
    }
    // "exit", and a wait that keeps the script alive while the program shuts down.
    s << "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";
    soak.script = s.str();
    return soak;
}

std::vector<std::string> BuiltMapNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(support::BuiltGameDir() + "/maps")) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Game {
    support::TempDir dir;
    std::string clock;
};

void PrepareGame(const Game& game, const std::string& map, uint8_t mode, int speed_ms) {
    support::CopyBuiltGame(game.dir);
    game.dir.Write("options.dat", map + "\r\n" + std::to_string(mode) + "\r\nscarlet\r\nindigo\r\n" +
                                      std::to_string(speed_ms) + "\r\n" +
                                      std::to_string(kInsectRate) + "\r\n");
}

// Peak resident size may differ this much between runs without anything growing.
constexpr long kRssSlackKb = 4096;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The address sanitizer holds freed blocks back for a while, which grows the resident size
// of any program that allocates at all: for the runs whose memory is compared it hands
// them back at once (bounds are still checked).
std::pair<std::string, std::string> MeasuredMemoryEnvironment() {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string value = options != nullptr ? options : "";
    if (kAddressSanitizer) value += std::string(value.empty() ? "" : ":") + "quarantine_size_mb=0";
    return {"ASAN_OPTIONS", value};
}

// The menu frames on the way from "play" to "exit": three Downs of two key values each,
// and Enter.
constexpr int kExitMenuFrames = 7;

int CommonLeadingLines(const std::string& a, const std::string& b) {
    int lines = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
        if (a[i] == '\n') ++lines;
    }
    return lines;
}

int CountLines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// ---- the binary, headless ----------------------------------------------------------

class SoakRun : public testing::TestWithParam<Mode> {};

TEST_P(SoakRun, EveryMatchEndsTheReplayShowsTheSameFramesAndMemoryStaysFlat) {
    const Mode mode = GetParam();
    const uint32_t base_seed = SoakSeed();
    const uint32_t seed = SeedFor(base_seed, mode);
    const int matches = MatchesPerMode();
    std::cout << "soak: " << matches << " matches in " << mode.name << ", " << Reproduce(base_seed) << "\n";
    SCOPED_TRACE(Reproduce(base_seed));

    std::mt19937 rng(seed ^ 0x5A5A5A5Au);
    const std::vector<std::string> maps = BuiltMapNames();
    ASSERT_FALSE(maps.empty());
    const std::string map = maps[rng() % maps.size()];
    const int speed_ms = 1 + int(rng() % 10);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02u:%02u:%02u.%02u", unsigned(rng() % 24), unsigned(rng() % 60),
                  unsigned(rng() % 60), unsigned(rng() % 100));
    const Soak full = GenerateSoak(seed, matches, speed_ms, int(maps.size()));
    // The same first quarter of the matches, then "exit".
    const int fewer = std::max(1, matches / 4);
    const Soak part = GenerateSoak(seed, fewer, speed_ms, int(maps.size()));

    auto play = [&](const Soak& soak, std::string* frames, bool measured) {
        Game game;
        PrepareGame(game, map, mode.code, speed_ms);
        const std::string log = game.dir.path() + "/frames.log";
        std::map<std::string, std::string> env = {{"KORVELT_CLOCK", clock}, {"KORVELT_FRAMES", log}};
        if (measured) env.insert(MeasuredMemoryEnvironment());
        const support::RunResult run = support::RunHeadless(game.dir.path(), soak.script, env);
        *frames = game.dir.Read("frames.log");
        return run;
    };

    std::string first_frames, replay_frames, part_frames;
    const support::RunResult first = play(full, &first_frames, false);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // Every match ran: each lasted its planned frames, or at least as long as a death takes.
    int least_frames = 1;
    for (const int planned : full.planned) least_frames += std::min(planned, kShortestDeathMatch);
    EXPECT_GE(CountLines(first_frames), least_frames);

    const support::RunResult replay = play(full, &replay_frames, true);
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_TRUE(first_frames == replay_frames) << "the replay's frame log differs";

    const support::RunResult shorter = play(part, &part_frames, true);
    ASSERT_EQ(shorter.exit_code, 0) << shorter.err;
    // The shorter run is the longer one's beginning, frame for frame, up to its way to "exit".
    EXPECT_GE(CommonLeadingLines(first_frames, part_frames), CountLines(part_frames) - kExitMenuFrames);
    // Four times the matches take no more memory.
    std::cout << "soak: peak resident " << shorter.max_rss_kb << " KiB after " << fewer << " matches, "
              << replay.max_rss_kb << " KiB after " << matches << "\n";
    EXPECT_LE(replay.max_rss_kb, shorter.max_rss_kb + kRssSlackKb);
}

INSTANTIATE_TEST_SUITE_P(Modes, SoakRun, testing::ValuesIn(kModes), ModeName);

// ---- the match loop over the virtual PC ---------------------------------------------

// Set-1 codes of the players' keys; E0h marks the grey cursor keys and the right Ctrl.
constexpr uint8_t kExtended = 0xE0;
constexpr uint8_t kRelease = 0x80;
constexpr uint8_t kEscCode = 0x01;
constexpr uint8_t kEnterCode = 0x1C;
struct ScanKey {
    bool extended;
    uint8_t code;
};
constexpr ScanKey kScanKeys[] = {
    {false, 0x11}, {false, 0x1F}, {false, 0x1E}, {false, 0x20}, {false, 0x13},   // W S A D R
    {true, 0x48},  {true, 0x50},  {true, 0x4B},  {true, 0x4D},                   // grey arrows
    {false, 0x48}, {false, 0x50}, {false, 0x4B}, {false, 0x4D},                  // keypad
    {false, 0x1D}, {true, 0x1D},                                                 // Ctrl
};

// What one mode's matches came to.
struct SoakTally {
    int matches = 0;
    int ended_by_death = 0;
    int ended_by_esc = 0;
    int most_insects_and_squares = 0;
    int most_shots = 0;
    int most_splatter = 0;
    int frames = 0;
    std::string first_fault;   // the first broken rule, with its match and frame
    int faults = 0;
};

// Presses random keys of both players for random spans of frames during a match, lets
// every key go and holds Esc once the match has run its planned frames, and answers the
// results screen with Enter. Every frame shown is checked against the match's rules.
class SoakHost : public support::FakeHost {
public:
    SoakHost(uint32_t seed, uint8_t mode) : rng_(seed), mode_(mode) {}

    // Each match at its own speed and hatching range; the quick ones crowd the tables.
    void BeginMatch() {
        static constexpr int16_t kRates[] = {2, 3, 4, kInsectRate, kInsectRate};
        InsectRate = kRates[below(int(std::size(kRates)))];
        GameSpeed = uint8_t(below(11));
        in_match_ = true;
        frame_ = 0;
        planned_ = below(10) < 6 ? 1 + below(200) : 200 + below(1300);
        next_change_ = 1 + below(40);
        std::fill(std::begin(held_), std::end(held_), false);
        esc_pressed_ = false;
    }

    // Back from PlayMatch: how did it end, and did it end in time?
    void EndMatch() {
        in_match_ = false;
        ++tally.matches;
        const bool death = Match.Players[Blue].Death == DeathEnd || Match.Players[Red].Death == DeathEnd;
        if (death) {
            ++tally.ended_by_death;
        } else if (esc_pressed_) {
            ++tally.ended_by_esc;
        } else {
            Fault("the match ended with neither a death nor Esc");
        }
        // Esc is pressed in the frame after the keys go, and seen at the end of the next one.
        if (frame_ > planned_ + 3) Fault("the match ran past its Esc");
        for (bool& held : held_) held = false;
    }

    void FrameShown(const pc::DisplayView&, uint32_t) override {
        ++tally.frames;
        if (!in_match_) return;
        ++frame_;
        CheckTables();
        if (frame_ > planned_) {
            if (frame_ == planned_ + 1) {
                ReleaseAll();
            } else if (!esc_pressed_) {
                pending_keys.push_back(kEscCode);
                esc_pressed_ = true;
            }
            return;
        }
        if (frame_ < next_change_) return;
        next_change_ = frame_ + 1 + below(40);
        for (int changes = below(4); changes > 0; --changes) Toggle(size_t(below(int(std::size(kScanKeys)))));
    }

    // The results screen waits for Enter: that is the only console read during the soak.
    void InputPoint(pc::InputPointKind kind) override {
        if (kind == pc::InputPointKind::KeyWait) Queue({kEnterCode, uint8_t(kEnterCode | kRelease)});
        FakeHost::InputPoint(kind);
    }

    void AudioOut(const pc::AudioBlock& block) override { samples += block.count; }

    SoakTally tally;
    uint64_t samples = 0;

private:
    int below(int n) { return int(rng_() % uint32_t(n)); }

    void Fault(const std::string& what) {
        if (tally.faults++ == 0) {
            tally.first_fault = "match " + std::to_string(tally.matches + (in_match_ ? 1 : 0)) + ", frame " +
                                std::to_string(frame_) + ": " + what;
        }
    }

    void Toggle(size_t k) {
        const ScanKey key = kScanKeys[k];
        if (key.extended) pending_keys.push_back(kExtended);
        pending_keys.push_back(held_[k] ? uint8_t(key.code | kRelease) : key.code);
        held_[k] = !held_[k];
    }

    void ReleaseAll() {
        for (size_t k = 0; k < std::size(kScanKeys); ++k) {
            if (held_[k]) Toggle(k);
        }
    }

    static bool OnScreen(int16_t x, int16_t y) {
        return x >= 0 && x <= ScreenWidth - 10 && y >= 0 && y <= ScreenHeight - 10;
    }

    void CheckTables() {
        const int live = Insects.InsectCount + Insects.SquareCount;
        tally.most_insects_and_squares = std::max(tally.most_insects_and_squares, live);
        tally.most_shots = std::max(tally.most_shots, int(Shots.ShotCount));
        tally.most_splatter = std::max(tally.most_splatter, int(Splatter.SplatterCount));
        if (live > MaxInsects) Fault("insects and squares number " + std::to_string(live));
        if (Shots.ShotCount > MaxShots) Fault("shots number " + std::to_string(Shots.ShotCount));
        if (Splatter.SplatterCount > MaxSplatter) Fault("splatter numbers " + std::to_string(Splatter.SplatterCount));
        for (int i = 0; i < std::min<int>(Insects.InsectCount, MaxInsects); ++i) {
            if (!OnScreen(Insects.InsectX[i], Insects.InsectY[i])) Fault("an insect left the arena");
        }
        for (int i = 0; i < std::min<int>(Insects.SquareCount, MaxSquares); ++i) {
            if (!OnScreen(Insects.SquareX[i], Insects.SquareY[i])) Fault("a square lies outside the arena");
        }
        if (Match.Players[Blue].Death == 0 && !OnScreen(Match.Players[Blue].X, Match.Players[Blue].Y)) Fault("the blue player left the arena");
        if (Match.Players[Red].Death == 0 && !OnScreen(Match.Players[Red].X, Match.Players[Red].Y)) Fault("the red player left the arena");
        if (mode_ == OnePlayerMode && (Match.Players[Blue].Death != 1 || Match.Players[Blue].Kills != 0)) {
            Fault("the absent blue player took part");
        }
    }

    std::mt19937 rng_;
    uint8_t mode_;
    bool in_match_ = false;
    int frame_ = 0;
    int planned_ = 0;
    int next_change_ = 0;
    bool held_[std::size(kScanKeys)] = {};
    bool esc_pressed_ = false;
};

SoakHost* soak_host = nullptr;
int soak_matches = 0;
std::vector<uint32_t> heap_after_match;   // MemAvail after each match and its results
uint32_t heap_before = 0;

// The program's start-up up to the menu, then match after match with the results screen
// between them, then its shutdown.
void SoakMatches() {
    MixerInit();
    SoundOn = 1;
    StartSoundCard();
    if (SoundOn == 1) LoadSounds();
    AllocateScreenBuffers();
    LoadSprites();
    ReadSettings();
    ReadHighScores();
    SetGraphicsMode();
    heap_before = pc::MemAvail();
    for (int m = 0; m < soak_matches; ++m) {
        soak_host->BeginMatch();
        PlayMatch();
        soak_host->EndMatch();
        ShowResults();
        heap_after_match.push_back(pc::MemAvail());
    }
    if (SoundOn == 1) {
        StopSoundCard();
        FreeSounds();
    }
    ReleaseScreenBuffers();
}

class SoakLoop : public testing::TestWithParam<Mode> {};

TEST_P(SoakLoop, TablesStayWithinTheirCapacitiesAndTheHeapStaysAsItWas) {
    const Mode mode = GetParam();
    const uint32_t base_seed = SoakSeed();
    const uint32_t seed = SeedFor(base_seed, mode) ^ 0xC0FFEEu;
    soak_matches = MatchesPerMode();
    std::cout << "soak loop: " << soak_matches << " matches in " << mode.name << ", "
              << Reproduce(base_seed) << "\n";
    SCOPED_TRACE(Reproduce(base_seed));

    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::vector<std::string> maps = BuiltMapNames();
    ASSERT_FALSE(maps.empty());
    dir.Write("options.dat", maps[seed % maps.size()] + "\r\n" + std::to_string(mode.code) +
                                         "\r\nscarlet\r\nindigo\r\n" + std::to_string(1 + seed % 10) +
                                         "\r\n" + std::to_string(kInsectRate) + "\r\n");
    SoakHost host(seed, mode.code);
    host.time_of_day_hundredths = seed % (24u * 60 * 60 * 100);   // where the matches' seeds start
    pc::MachineConfig config;   // the default sound card and extended memory
    config.game_dir = dir.path();
    config.environment = {{"BLASTER", "A220 I7 D1 H5 T6"}};
    pc::Boot(config, &host);
    ResetSoundState();
    soak_host = &host;
    heap_after_match.clear();

    const int code = support::ExitCodeOf(SoakMatches);
    soak_host = nullptr;
    ResetSoundState();
    pc::Shutdown();
    ASSERT_EQ(code, -1) << support::last_stderr;

    const SoakTally& t = host.tally;
    EXPECT_EQ(t.faults, 0) << t.first_fault;
    EXPECT_EQ(t.matches, soak_matches);
    EXPECT_EQ(t.ended_by_death + t.ended_by_esc, soak_matches);
    ASSERT_EQ(heap_after_match.size(), size_t(soak_matches));
    for (size_t m = 0; m < heap_after_match.size(); ++m) {
        EXPECT_EQ(heap_after_match[m], heap_before) << "after match " << m + 1;
    }
    // The soak did play: squares hatched, and the sound card ran all along.
    EXPECT_GT(t.most_insects_and_squares, 10);
    EXPECT_GT(host.samples, 0u);
    // A long soak meets both ends of a match and fills the insect and square tables: two
    // squares come only while fewer than 149 are there, so the fullest holds 149 or 150.
    if (soak_matches >= 50) {
        EXPECT_GT(t.ended_by_death, 0);
        EXPECT_GT(t.ended_by_esc, 0);
        EXPECT_GE(t.most_insects_and_squares, MaxInsects - 1);
    }
    std::cout << "soak loop: " << t.frames << " frames, " << t.ended_by_death << " ended by a death, "
              << t.ended_by_esc << " by Esc; most insects and squares " << t.most_insects_and_squares
              << ", shots " << t.most_shots << ", splatter " << t.most_splatter << "\n";
}

INSTANTIATE_TEST_SUITE_P(Modes, SoakLoop, testing::ValuesIn(kModes), ModeName);

}  // namespace
