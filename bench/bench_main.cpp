// Runs every benchmark, then prints each figure with its floor, their ratio and the target,
// and ends with MET (exit 0) or MISSED (exit 1). A ratio figure times its floor and itself
// in turn within one loop and takes the median of the pairs (bench/paired.h), so it means
// the same on any machine. The usual Google Benchmark flags apply (--benchmark_filter, and
// --benchmark_repetitions, whose runs' medians stand).
//
// Every figure can fail: a row whose benchmark could not measure it (no display, no audio
// device, a set-up that went wrong) is MISSED, and so is a benchmark without a row. Only
// --no-window leaves the rows that need a display out, on purpose; --benchmark_filter
// leaves out the rows it does not select.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "paired.h"
#include "rows.h"

namespace bench {
namespace {
bool WindowIsLeftOut = false;
}
void SetWindowLeftOut(bool left_out) { WindowIsLeftOut = left_out; }
bool WindowLeftOut() { return WindowIsLeftOut; }
bool LeaveOutWindow(benchmark::State& state) {
    if (!WindowIsLeftOut) return false;
    state.SkipWithError(kLeftOut);
    return true;
}
}  // namespace bench

namespace {

struct Figure {
    double seconds = 0;         // per call
    double floor_seconds = 0;   // per floor call; 0 without a floor
    double ratio = 0;
    std::map<std::string, double> counters;   // the medians of the runs' counters

    double Counter(const std::string& name) const {
        const auto it = counters.find(name);
        return it == counters.end() ? 0 : it->second;
    }
};

// The console report as usual, and every run kept for the summary: the medians of a
// figure's runs stand.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) continue;
            const std::string name = run.run_name.function_name;
            if (run.error_occurred) {
                failed_[name] = run.error_message;
                continue;
            }
            const bool wall = run.run_name.time_type == "manual_time" || run.run_name.time_type == "real_time";
            Runs& r = runs_[name];
            r.seconds.push_back((wall ? run.real_accumulated_time : run.cpu_accumulated_time) /
                                double(run.iterations));
            for (const auto& [counter, value] : run.counters) r.counters[counter].push_back(value.value);
            const auto floor = run.counters.find("floor_us");
            const auto ratio = run.counters.find("ratio");
            if (floor != run.counters.end() && ratio != run.counters.end()) {
                r.floors.push_back(floor->second.value * 1e-6);
                r.ratios.push_back(ratio->second.value);
            }
        }
    }

    const Figure* Get(const std::string& name) {
        const auto it = runs_.find(name);
        if (it == runs_.end()) return nullptr;
        Figure& f = figures_[name];
        f.seconds = bench::Median(it->second.seconds);
        f.floor_seconds = bench::Median(it->second.floors);
        f.ratio = bench::Median(it->second.ratios);
        for (const auto& [counter, values] : it->second.counters) f.counters[counter] = bench::Median(values);
        return &f;
    }
    // Why the benchmark measured nothing, or nullptr when it did or did not run.
    const std::string* Failure(const std::string& name) const {
        const auto it = failed_.find(name);
        return it == failed_.end() ? nullptr : &it->second;
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& [name, runs] : runs_) names.insert(name);
        for (const auto& [name, why] : failed_) names.insert(name);
        return names;
    }

private:
    struct Runs {
        std::vector<double> seconds, floors, ratios;
        std::map<std::string, std::vector<double>> counters;
    };
    std::map<std::string, Runs> runs_;
    std::map<std::string, Figure> figures_;
    std::map<std::string, std::string> failed_;
};

// What a row shows of its benchmark's figure, and what its target bounds.
enum class Shows {
    Ratio,     // the time, the floor and their ratio; the target bounds the ratio
    Time,      // the time of one call; the target bounds it, in seconds
    Counter,   // one counter, printed with the row's format; the target bounds it
    Pass,      // counters <counter>_us and <counter>_x: a part's time and its ratio
};

constexpr double kNoTarget = -1;

// One line of the summary. A new figure is one more row here: its benchmark's name, what
// it is, what it shows, and its target (at most; kNoTarget for a line that only explains
// the one above it).
struct Row {
    const char* benchmark;
    const char* what;
    Shows shows = Shows::Ratio;
    double most = kNoTarget;
    const char* counter = nullptr;
    const char* format = "%.1f";   // a Counter's value
    bool least = false;            // the target is a floor: at least `most`
};

constexpr double kMs = 1e-3;

const Row kRows[] = {
    {"BM_MatchFrameAsPlayed", "match frame, as played", Shows::Ratio, 4.0},
    {"BM_MatchFramePasses", "  its pass: insects", Shows::Pass, kNoTarget, "insects"},
    {"BM_MatchFramePasses", "  its pass: shots", Shows::Pass, kNoTarget, "shots"},
    {"BM_MatchFramePasses", "  its pass: hatching", Shows::Pass, kNoTarget, "hatching"},
    {"BM_MatchFramePasses", "  its pass: draw", Shows::Pass, kNoTarget, "draw"},
    {"BM_MatchFramePasses", "    of it: restore", Shows::Pass, kNoTarget, "restore"},
    {"BM_MatchFramePasses", "    of it: show, the card's 10 ms", Shows::Pass, kNoTarget, "show"},
    {"BM_MatchFramePasses", "  its pass: splatter", Shows::Pass, kNoTarget, "splatter"},
    {"BM_MatchFramePasses", "  its delay, the card's 10 ms", Shows::Pass, kNoTarget, "delay"},
    {"BM_MatchFrameAsPlayed", "  shots that hit in the frame, of 24", Shows::Counter, kNoTarget, "shots_hit", "%.0f"},
    {"BM_MatchFrameAsPlayed", "  insects near a player", Shows::Counter, kNoTarget, "insects_near", "%.0f"},
    {"BM_MatchFrameAsPlayed", "  sound interrupts a frame", Shows::Counter, kNoTarget, "interrupts", "%.2f"},
    {"BM_MatchFrameBothTablesFull", "the same, 150 insects and 150 squares", Shows::Ratio, 5.0},
    {"BM_MatchFrameEmpty", "the same, the arena empty", Shows::Ratio, 3.0},
    {"BM_MatchFrameClear", "earlier set-up: shots clear of all, speed 0, no output", Shows::Ratio},
    {"BM_KillSquareSearch", "a kill's square search, half nearly blocked", Shows::Ratio, 120.0},
    {"BM_SoundInterrupt16", "SoundInterrupt, 8 voices, 16-bit", Shows::Ratio, 10.0},
    {"BM_SoundInterrupt16", "  the same, % of a 23 ms block", Shows::Counter, 1.0, "block_percent", "%.3f"},
    {"BM_SoundInterrupt8", "SoundInterrupt, 8 voices, 8-bit", Shows::Ratio, 10.0},
    {"BM_SoundInterrupt8", "  the same, % of a 23 ms block", Shows::Counter, 1.0, "block_percent", "%.3f"},
    {"BM_StartupInProcess", "start-up to the first menu frame, in process", Shows::Time, 50 * kMs},
    {"BM_StartupBinary", "start-up, the binary to its menu and exit", Shows::Time, 50 * kMs},
    {"BM_StartupManyMaps", "start-up, 20,000 maps, the stored one absent", Shows::Time, 500 * kMs},
    {"BM_WindowConvertUpload", "window: palette conversion + texture upload", Shows::Ratio, 2.0},
    {"BM_WindowConvertUpload", "  the same, whole", Shows::Time, 1 * kMs},
    {"BM_WindowPresent", "window: the same + clear, copy, present", Shows::Time, 5 * kMs},
    {"BM_MenuCpu", "menu, CPU of the window / an idle SDL loop's", Shows::Counter, 1.2, "ratio", "%.2fx"},
    {"BM_MenuCpu", "  the menu's CPU, % of a core", Shows::Counter, kNoTarget, "menu_percent", "%.2f%%"},
    {"BM_MenuCpu", "  the idle SDL loop's, % of a core", Shows::Counter, kNoTarget, "idle_percent", "%.2f%%"},
    // Online play's correction of a wrong guess: it must fit well inside one frame.
    {"BM_Rollback12", "rollback, restore and 12 frames re-run", Shows::Time, 1 * kMs},
    {"BM_Rollback12", "  the same, share of a 10 ms frame", Shows::Counter, 10, "share_pct", "%.1f%%"},
    {"BM_Rollback12", "  the same, the longest of 400, us", Shows::Counter, kNoTarget, "longest_us"},
    // The guest's key against the host's own, pressed at once: the network's part. The
    // key goes to the host and is taken at its next point, as a local key is; the interval
    // it opens goes back once complete, a frame later. So: the delay both ways and a frame,
    // and at most one more frame for the host to serve the connection.
    {"BM_NetGuestKey/delay0", "menus' stream: guest's key, added latency, loopback", Shows::Time, 20 * kMs},
    {"BM_NetGuestKey/delay50", "the same, 50 ms added each way", Shows::Time, 120 * kMs},
    // A match online (net_match_bench.cpp): each player's own key to its window's next
    // frame, at most a 20 ms frame and 2 ms, through the relay at each distance.
    {"BM_OwnKey/delay0", "own key, host, 0 ms each way (median), ms", Shows::Counter, 22, "host_ms"},
    {"BM_OwnKey/delay0", "  the longest, ms", Shows::Counter, kNoTarget, "host_max_ms"},
    {"BM_OwnKey/delay0", "own key, guest, 0 ms each way (median), ms", Shows::Counter, 22, "guest_ms"},
    {"BM_OwnKey/delay0", "  the longest, ms", Shows::Counter, kNoTarget, "guest_max_ms"},
    {"BM_OwnKey/delay0", "  the frame as the windows presented it (median), ms", Shows::Counter, kNoTarget,
     "frame_ms"},
    {"BM_OwnKey/delay50", "own key, host, 50 ms each way (median), ms", Shows::Counter, 22, "host_ms"},
    {"BM_OwnKey/delay50", "  the longest, ms", Shows::Counter, kNoTarget, "host_max_ms"},
    {"BM_OwnKey/delay50", "own key, guest, 50 ms each way (median), ms", Shows::Counter, 22, "guest_ms"},
    {"BM_OwnKey/delay50", "  the longest, ms", Shows::Counter, kNoTarget, "guest_max_ms"},
    {"BM_OwnKey/delay100", "own key, host, 100 ms each way (median), ms", Shows::Counter, 22, "host_ms"},
    {"BM_OwnKey/delay100", "  the longest, ms", Shows::Counter, kNoTarget, "host_max_ms"},
    {"BM_OwnKey/delay100", "own key, guest, 100 ms each way (median), ms", Shows::Counter, 22, "guest_ms"},
    {"BM_OwnKey/delay100", "  the longest, ms", Shows::Counter, kNoTarget, "guest_max_ms"},
    {"BM_RollbackAt50", "rollback, per second at 50 ms \u00b1 20, both sides' mean", Shows::Counter, kNoTarget,
     "per_second", "%.2f"},
    {"BM_RollbackAt50", "rollback, longest re-run at 50 ms \u00b1 20, frames", Shows::Counter, kNoTarget, "longest",
     "%.0f"},
    {"BM_RollbackManyMatches",
     "rollback, 100 matches at 80 \u00b1 20 ms, 5% loss, 10% reordering, 2% duplication: desyncs", Shows::Counter,
     0, "desyncs", "%.0f"},
    {"BM_RollbackManyMatches", "  guest keys lost", Shows::Counter, 0, "lost_keys", "%.0f"},
    {"BM_RollbackManyMatches", "  matches that did not end well", Shows::Counter, 0, "failed", "%.0f"},
    {"BM_RollbackManyMatches", "  wall time, s", Shows::Counter, kNoTarget, "wall_s", "%.0f"},
    {"BM_AudioUnderLoad", "window match, every core busy: samples missing", Shows::Counter, 0, "missing", "%.0f"},
    {"BM_AudioUnderLoad", "  a key to the card's first sample (median), ms", Shows::Counter, 60, "key_sound_ms"},
    {"BM_AudioUnderLoad", "  the same, the longest, ms", Shows::Counter, kNoTarget, "key_sound_max_ms"},
    {"BM_AudioUnderLoad", "  a key to the device taking it (median), ms", Shows::Counter, 60,
     "key_device_ms"},
    {"BM_AudioUnderLoad", "  the same, the longest, ms", Shows::Counter, kNoTarget, "key_device_max_ms"},
    {"BM_AudioUnderLoad", "  the device queue's lead at those sounds (median), ms", Shows::Counter, kNoTarget,
     "lead_ms"},
    // The computer player: shares of the decided matches won, the draws apart, and its
    // cost per frame, reading the picture and planning, against a 10 ms frame.
    {"BM_BotNormalAgainstWalker", "bot, normal v. random walker, 200 vs: won", Shows::Counter, kNoTarget, "won", "%.0f"},
    {"BM_BotNormalAgainstWalker", "bot,   lost", Shows::Counter, kNoTarget, "lost", "%.0f"},
    {"BM_BotNormalAgainstWalker", "bot,   drawn, apart", Shows::Counter, kNoTarget, "drawn", "%.0f"},
    {"BM_BotNormalAgainstWalker", "bot,   decided won, %", Shows::Counter, kNoTarget, "share_pct"},
    {"BM_BotNormalAgainstWalker", "bot,   95% interval's lower end, %", Shows::Counter, 80, "lower_pct", "%.1f", true},
    {"BM_BotNormalAgainstWalker", "bot, normal's cost per frame, % of 10 ms", Shows::Counter, 10, "bot_pct", "%.2f"},
    {"BM_BotNormalAgainstWalker", "bot,   its longest frame, us", Shows::Counter, kNoTarget, "bot_longest_us", "%.0f"},
    {"BM_BotHardAgainstEasy", "bot, hard v. easy, 200 vs: hard won", Shows::Counter, kNoTarget, "won", "%.0f"},
    {"BM_BotHardAgainstEasy", "bot,   lost", Shows::Counter, kNoTarget, "lost", "%.0f"},
    {"BM_BotHardAgainstEasy", "bot,   drawn, apart", Shows::Counter, kNoTarget, "drawn", "%.0f"},
    {"BM_BotHardAgainstEasy", "bot,   decided won by hard, %", Shows::Counter, 70, "share_pct", "%.1f", true},
    {"BM_BotHardAgainstEasy", "bot, hard's cost per frame, % of 10 ms", Shows::Counter, 10, "bot_pct", "%.2f"},
    {"BM_BotHardAgainstEasy", "bot,   its longest frame, us", Shows::Counter, kNoTarget, "bot_longest_us", "%.0f"},
    {"BM_BotHardAgainstEasy", "bot, easy's cost per frame, % of 10 ms", Shows::Counter, 10, "other_pct", "%.2f"},
};

std::string Time(double seconds) {
    char text[32];
    if (seconds >= 1) std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3) std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    return text;
}

std::string Ratio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", ratio);
    return text;
}

std::string Value(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool FilterGiven(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0) return true;
    return false;
}

// Takes --no-window out of the arguments; whether it was there.
bool TakeNoWindow(int& argc, char** argv) {
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-window") == 0) found = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetWindowLeftOut(TakeNoWindow(argc, argv));
    const bool filtered = FilterGiven(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int missed = 0;
    int left_out = 0;
    auto line = [&](const std::string& what, const std::string& time, const std::string& floor,
                    const std::string& ratio, const std::string& target, const std::string& status) {
        std::printf("  %-54s %-10s %-10s %-8s %-20s %s\n", what.c_str(), time.c_str(), floor.c_str(),
                    ratio.c_str(), target.c_str(), status.c_str());
        if (status.rfind("MISSED", 0) == 0) ++missed;
    };

    std::printf("\nKORVELT figures: each ratio is the median of pairs timed in turn, floor then figure\n");
    std::printf("  %-54s %-10s %-10s %-8s %-20s %s\n", "figure", "time", "floor", "ratio", "target", "");
    std::set<std::string> shown;   // benchmarks that have had their first row
    for (const Row& row : kRows) {
        const bool first = shown.insert(row.benchmark).second;
        if (const std::string* why = reporter.Failure(row.benchmark)) {
            // One line for a benchmark that measured nothing, on its first row.
            if (!first) continue;
            if (bench::WindowLeftOut() && *why == bench::kLeftOut) {
                line(row.what, "", "", "", "", "left out (--no-window)");
                ++left_out;
            } else {
                line(row.what, "", "", "", "", "MISSED: " + *why);
            }
            continue;
        }
        const Figure* f = reporter.Get(row.benchmark);
        if (f == nullptr) {
            // Not selected by the filter; without one, every row must have run.
            if (!filtered && first) line(row.what, "", "", "", "", "MISSED: did not run");
            continue;
        }
        std::string time, floor, ratio, target;
        double value = 0;
        switch (row.shows) {
            case Shows::Ratio:
                time = Time(f->seconds);
                floor = Time(f->floor_seconds);
                ratio = Ratio(f->ratio);
                value = f->ratio;
                target = "at most " + Ratio(row.most) + " floor";
                break;
            case Shows::Time:
                time = Time(f->seconds);
                value = f->seconds;
                target = "at most " + Time(row.most);
                break;
            case Shows::Counter:
                value = f->Counter(row.counter);
                time = Value(row.format, value);
                target = (row.least ? "at least " : "at most ") + Value(row.format, row.most);
                break;
            case Shows::Pass:
                time = Time(f->Counter(std::string(row.counter) + "_us") * 1e-6);
                value = f->Counter(std::string(row.counter) + "_x");
                ratio = Ratio(value);
                target = "at most " + Ratio(row.most) + " floor";
                break;
        }
        if (row.most == kNoTarget) line(row.what, time, floor, ratio, "none", "");
        else line(row.what, time, floor, ratio, target,
                  (row.least ? value >= row.most : value <= row.most) ? "met" : "MISSED");
    }
    // A benchmark the summary has no row for is a figure no one reads: it fails the run
    // until it has one.
    for (const std::string& name : reporter.Names()) {
        if (shown.count(name) == 0) line(name, "", "", "", "", "MISSED: no row in bench_main.cpp");
    }
    if (left_out > 0)
        std::printf("  (%d benchmark%s left out on purpose, not counted)\n", left_out, left_out == 1 ? "" : "s");
    if (reporter.Names().empty()) {
        std::printf("MISSED: no benchmark ran\n");
        return 1;
    }
    std::printf("%s\n", missed == 0 ? "MET" : "MISSED");
    return missed == 0 ? 0 : 1;
}
