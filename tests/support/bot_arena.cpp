#include "support/bot_arena.h"

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <random>

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/match_loop.h"
#include "match/options.h"
#include "match/state.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "shell/settings.h"

namespace support {

namespace {

constexpr uint32_t kHundredthsPerDay = 24u * 60 * 60 * 100;
// Each player's keys as the match reads them: up, down, left, right, mine.
constexpr uint8_t kKeys[2][5] = {{0x11, 0x1F, 0x1E, 0x20, 0x13}, {0x48, 0x50, 0x4B, 0x4D, 0x1D}};
constexpr uint8_t kBreak = 0x80;
constexpr uint8_t kEsc = 0x01;

class RandomWalker {
public:
    RandomWalker(int player, uint32_t seed) : player_(player), rng_(seed) {}

    void Act(std::vector<uint8_t>& out) {
        if (mine_down_) {
            out.push_back(uint8_t(kKeys[player_][4] | kBreak));
            mine_down_ = false;
        }
        if (--wait_ > 0) return;
        wait_ = 1 + Below(40);
        const int way = Below(5) - 1;
        if (way != held_) {
            if (held_ >= 0) out.push_back(uint8_t(kKeys[player_][held_] | kBreak));
            if (way >= 0) out.push_back(kKeys[player_][way]);
            held_ = way;
        }
        if (Below(3) == 0) {
            out.push_back(kKeys[player_][4]);
            mine_down_ = true;
        }
    }

private:
    int Below(int n) { return int(rng_() % uint32_t(n)); }
    int player_;
    std::mt19937 rng_;
    int wait_ = 1;
    int held_ = -1;
    bool mine_down_ = false;
};

// The bots' cost is the thread's processor time: time the machine gave to other work while
// a bot ran is not the bot's.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class ArenaHost : public pc::Host {
public:
    void Begin(const ArenaMatch& match) {
        most_frames_ = match.most_frames;
        frames_ = 0;
        // The last match's Esc is still the port's byte: it goes up at the new one's first
        // point, before the match reads the port.
        release_esc_ = esc_;
        esc_ = false;
        const ArenaPlayer* sides[2] = {&match.blue, &match.red};
        for (int p = 0; p < 2; ++p) {
            bots_[p].reset();
            walkers_[p].reset();
            if (sides[p]->walker) walkers_[p] = std::make_unique<RandomWalker>(p, match.seed * 2654435761u + uint32_t(p));
            else bots_[p] = std::make_unique<host::Bot>(p, sides[p]->level);
        }
        // The seed is the time of day when the match reads it, at its start.
        day_start_ = (match.seed + kHundredthsPerDay - uint32_t(now_us_ / 10000 % kHundredthsPerDay)) % kHundredthsPerDay;
        for (int p = 0; p < 2; ++p) {
            bot_seconds[p] = bot_longest[p] = frame_seconds_[p] = 0;
            bot_frames[p] = 0;
        }
    }
    void Spent(int p, double seconds) {
        bot_seconds[p] += seconds;
        frame_seconds_[p] += seconds;
    }
    int frames() const { return frames_; }
    double bot_seconds[2] = {0, 0};
    int bot_frames[2] = {0, 0};
    double bot_longest[2] = {0, 0};
    ArenaWatch watch;

    uint64_t NowMicros() override { return now_us_; }
    uint32_t TimeOfDayHundredths() override { return uint32_t((day_start_ + now_us_ / 10000) % kHundredthsPerDay); }
    void Delay(uint32_t ms) override { now_us_ += uint64_t(ms) * 1000; }
    void InputPoint(pc::InputPointKind kind) override {
        if (kind == pc::InputPointKind::KeyWait) pc::PressClose();   // no console read is due
        if (kind != pc::InputPointKind::Frame) return;
        std::vector<uint8_t> bytes;
        if (release_esc_) {
            bytes.push_back(uint8_t(kEsc | kBreak));
            release_esc_ = false;
            for (auto& bot : bots_) {
                if (bot) bot->Heard({uint8_t(kEsc | kBreak)});
            }
        }
        for (int p = 0; p < 2; ++p) {
            if (!bots_[p]) continue;
            const double start = ThreadSeconds();
            bots_[p]->Act(bytes);
            Spent(p, ThreadSeconds() - start);
            ++bot_frames[p];
            bot_longest[p] = std::max(bot_longest[p], frame_seconds_[p]);
        }
        for (auto& walker : walkers_) {
            if (walker) walker->Act(bytes);
        }
        // Past its length the match ends with Esc, the last byte the port holds.
        if (frames_ > most_frames_ && !esc_) {
            bytes.push_back(kEsc);
            esc_ = true;
            for (auto& bot : bots_) {
                if (bot) bot->Heard({kEsc});
            }
        }
        for (uint8_t b : bytes) pc::FeedKeyboard(b);
        if (watch && pixels_ != nullptr) watch(pixels_, frames_ - 1, bots_[0].get(), bots_[1].get());
    }
    void FrameShown(const pc::DisplayView& view, uint32_t) override {
        ++frames_;
        pixels_ = view.mode == pc::DisplayMode::Graphics ? view.pixels : nullptr;
        for (int p = 0; p < 2; ++p) {
            if (!bots_[p]) continue;
            const double start = ThreadSeconds();
            frame_seconds_[p] = 0;
            bots_[p]->See(pixels_);
            Spent(p, ThreadSeconds() - start);
        }
    }
    void DisplayChanged(const pc::DisplayView&) override {}
    void AudioOut(const pc::AudioBlock&) override {}
    bool TakesAudio() override { return false; }
    void ProgramEnding(int) override {}

private:
    uint64_t now_us_ = 0;
    uint32_t day_start_ = 0;
    int most_frames_ = 0;
    int frames_ = 0;
    const uint8_t* pixels_ = nullptr;
    double frame_seconds_[2] = {0, 0};   // each bot's time in the frame under way
    bool esc_ = false;
    bool release_esc_ = false;
    std::unique_ptr<host::Bot> bots_[2];
    std::unique_ptr<RandomWalker> walkers_[2];
};

ArenaHost* arena_host = nullptr;
const std::vector<ArenaMatch>* arena_matches = nullptr;
std::vector<ArenaResult>* arena_results = nullptr;

void PlayAll() {
    AllocateScreenBuffers();
    LoadSprites();
    ReadSettings();
    SetGraphicsMode();
    GameSpeed = 0;
    for (const ArenaMatch& match : *arena_matches) {
        if (!match.map.empty()) FindStoredMap(match.map);
        GameMode = match.mode;
        arena_host->Begin(match);
        PlayMatch();
        ArenaResult r;
        r.blue_dead = Match.Players[Blue].Death != 0;
        r.red_dead = Match.Players[Red].Death != 0;
        if (r.blue_dead != r.red_dead) r.winner = r.blue_dead ? 1 : 0;
        r.frames = arena_host->frames();
        r.blue_kills = Match.Players[Blue].Kills;
        r.red_kills = Match.Players[Red].Kills;
        for (int p = 0; p < 2; ++p) {
            r.bot_seconds[p] = arena_host->bot_seconds[p];
            r.bot_frames[p] = arena_host->bot_frames[p];
            r.bot_longest[p] = arena_host->bot_longest[p];
        }
        arena_results->push_back(r);
    }
    ReleaseScreenBuffers();
}

}  // namespace

std::string ArenaClock(uint32_t seed) {
    const uint32_t h = seed % kHundredthsPerDay;
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", h / 360000, h / 6000 % 60, h / 100 % 60, h % 100);
    return text;
}

std::vector<ArenaResult> PlayArena(const std::string& game_dir, const std::vector<ArenaMatch>& matches,
                                   const ArenaWatch& watch) {
    ArenaHost host;
    host.watch = watch;
    pc::MachineConfig config;
    config.game_dir = game_dir;
    config.card.present = false;
    config.xms_present = false;
    pc::Boot(config, &host);
    std::vector<ArenaResult> results;
    arena_host = &host;
    arena_matches = &matches;
    arena_results = &results;
    try {
        PlayAll();
    } catch (const pc::ProgramExit&) {
    }
    arena_host = nullptr;
    pc::Shutdown();
    return results;
}

double WilsonLower(int won, int decided) {
    if (decided == 0) return 0;
    const double z = 1.959964, n = decided, p = won / n;
    const double centre = p + z * z / (2 * n);
    const double spread = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
    return (centre - spread) / (1 + z * z / n);
}

}  // namespace support
