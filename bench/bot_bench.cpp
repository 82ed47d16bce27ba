// The computer player's figures: the normal level against the scripted random walker and
// the hard level against the easy one, 200 seeded vs matches each on the thirteen maps in
// turn, and what the bot costs per frame. The matches are the tests' (tests/support).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "match/options.h"
#include "support/bot_arena.h"

namespace {

constexpr int kMatches = 200;

std::vector<std::string> MapNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/maps")) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Match i: its own time of day, the maps in turn, the bot red in even matches.
void Play(benchmark::State& state, support::ArenaPlayer bot, support::ArenaPlayer other) {
    bench::GameCopy game;
    const std::vector<std::string> maps = MapNames(game.path());
    std::vector<support::ArenaMatch> matches;
    for (int i = 0; i < kMatches; ++i) {
        support::ArenaMatch m;
        m.seed = uint32_t(i) * 43201u + 17u;
        m.mode = VsMode;
        m.map = maps[size_t(i) % maps.size()];
        (i % 2 == 0 ? m.red : m.blue) = bot;
        (i % 2 == 0 ? m.blue : m.red) = other;
        matches.push_back(m);
    }
    std::vector<support::ArenaResult> results;
    for (auto _ : state) {
        bench::QuietOutput quiet;
        results = support::PlayArena(game.path(), matches);
    }
    int won = 0, lost = 0, drawn = 0;
    double seconds[2] = {0, 0}, longest[2] = {0, 0};
    long frames[2] = {0, 0}, match_frames = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        const support::ArenaResult& r = results[i];
        const int side = i % 2 == 0 ? 1 : 0;
        if (r.winner < 0) ++drawn;
        else if (r.winner == side) ++won;
        else ++lost;
        // [0]: the bot measured, [1]: the other side when it is a bot.
        for (int k = 0; k < 2; ++k) {
            const int p = k == 0 ? side : 1 - side;
            seconds[k] += r.bot_seconds[p];
            frames[k] += r.bot_frames[p];
            longest[k] = std::max(longest[k], r.bot_longest[p]);
        }
        match_frames += r.frames;
    }
    state.counters["matches"] = double(results.size());
    state.counters["won"] = won;
    state.counters["lost"] = lost;
    state.counters["drawn"] = drawn;
    state.counters["share_pct"] = won + lost > 0 ? 100.0 * won / double(won + lost) : 0;
    state.counters["lower_pct"] = 100.0 * support::WilsonLower(won, won + lost);
    state.counters["frames"] = double(match_frames) / std::max<size_t>(1, results.size());
    // Of a 10 ms frame, the window's.
    constexpr double kFrameSeconds = 0.010;
    state.counters["bot_pct"] = frames[0] > 0 ? 100.0 * seconds[0] / double(frames[0]) / kFrameSeconds : 0;
    state.counters["bot_longest_us"] = longest[0] * 1e6;
    state.counters["other_pct"] = frames[1] > 0 ? 100.0 * seconds[1] / double(frames[1]) / kFrameSeconds : 0;
    state.counters["other_longest_us"] = longest[1] * 1e6;
}

void BM_BotNormalAgainstWalker(benchmark::State& state) {
    Play(state, support::BotAt(host::BotLevel::Normal), support::Walker());
}
void BM_BotHardAgainstEasy(benchmark::State& state) {
    Play(state, support::BotAt(host::BotLevel::Hard), support::BotAt(host::BotLevel::Easy));
}

}  // namespace

BENCHMARK(BM_BotNormalAgainstWalker)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BotHardAgainstEasy)->Iterations(1)->Unit(benchmark::kSecond);
