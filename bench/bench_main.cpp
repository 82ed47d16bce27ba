// Runs every benchmark, then prints each figure with its floor, their ratio and the target,
// and ends with MET (exit 0) or MISSED (exit 1). A ratio figure times its floor and itself
// in turn within one loop and takes the median of the pairs (bench/paired.h), so it means
// the same on any machine. The usual Google Benchmark flags apply (--benchmark_filter, and
// --benchmark_repetitions, whose runs' medians stand); a figure that could not be measured
// for want of a display is reported and left out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "paired.h"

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
                skipped_[name] = run.error_message;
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
    const std::map<std::string, std::string>& skipped() const { return skipped_; }
    bool AnyRun() const { return !runs_.empty() || !skipped_.empty(); }

private:
    struct Runs {
        std::vector<double> seconds, floors, ratios;
        std::map<std::string, std::vector<double>> counters;
    };
    std::map<std::string, Runs> runs_;
    std::map<std::string, Figure> figures_;
    std::map<std::string, std::string> skipped_;
};

std::string Time(double seconds) {
    char text[32];
    if (seconds >= 1e-3) std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    return text;
}

std::string Ratio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", ratio);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int missed = 0;
    int later = 0;
    // status: "met", "MISSED", or the later work a target waits for; only MISSED counts.
    auto line = [&](const std::string& what, const std::string& time, const std::string& floor,
                    const std::string& ratio, const std::string& target, const std::string& status) {
        std::printf("  %-50s %-10s %-10s %-8s %-20s %s\n", what.c_str(), time.c_str(), floor.c_str(),
                    ratio.c_str(), target.c_str(), status.c_str());
        if (status == "MISSED") ++missed;
    };
    auto ratio_line = [&](const char* name, const std::string& what, double most, const char* waits_for = nullptr) {
        const Figure* f = reporter.Get(name);
        if (f == nullptr) return f;
        std::string status = f->ratio <= most ? "met" : "MISSED";
        if (status == "MISSED" && waits_for != nullptr) {
            status = std::string("missed, not counted: ") + waits_for;
            ++later;
        }
        line(what, Time(f->seconds), Time(f->floor_seconds), Ratio(f->ratio),
             most > 0 ? "at most " + Ratio(most) + " floor" : "none", most > 0 ? status : "");
        return f;
    };
    constexpr double BlockSeconds = 512.0 / 22025.0;   // one sound block, about 23 ms

    std::printf("\nKORVELT figures: each ratio is the median of pairs timed in turn, floor then figure\n");
    std::printf("  %-50s %-10s %-10s %-8s %-20s %s\n", "figure", "time", "floor", "ratio", "target", "");
    ratio_line("BM_MatchFrameFull", "match frame, full: 150 insects+squares, 24 shots", 4.0);
    if (const Figure* passes = reporter.Get("BM_MatchFramePasses")) {
        for (const char* pass : {"insects", "shots", "hatching", "draw", "restore", "show", "splatter"}) {
            const std::string name = pass;
            line("  its pass: " + name, Time(passes->Counter(name + "_us") * 1e-6), "",
                 Ratio(passes->Counter(name + "_x")), "none", "");
        }
    }
    ratio_line("BM_MatchFrameFullSoundTaken", "the same, the card's output taken (to a WAV)", 0);
    ratio_line("BM_MatchFrameEmpty", "match frame, empty arena", 4.0);
    ratio_line("BM_MatchFrameBothTablesFull", "match frame, 150 insects and 150 squares", 0);
    ratio_line("BM_KillSquareSearch", "a kill's square search, half nearly blocked", 0);
    for (const auto& [name, what] : {std::pair{"BM_SoundInterrupt16", "SoundInterrupt, 8 voices, 16-bit"},
                                     std::pair{"BM_SoundInterrupt8", "SoundInterrupt, 8 voices, 8-bit"}}) {
        const Figure* irq = ratio_line(name, what, 10.0);
        if (irq == nullptr) continue;
        const double share = irq->seconds / BlockSeconds * 100.0;
        char value[32];
        std::snprintf(value, sizeof value, "%.3f%%", share);
        line("  the same, share of a 23 ms block", value, "", "", "under 1%", share < 1.0 ? "met" : "MISSED");
    }
    // Online play's correction of a wrong guess: it must fit well inside one frame.
    if (const Figure* r = reporter.Get("BM_Rollback12")) {
        line("rollback, restore and 12 frames re-run", Time(r->seconds), "", "", "under 1 ms",
             r->seconds < 0.001 ? "met" : "MISSED");
        char value[32];
        std::snprintf(value, sizeof value, "%.1f%%", r->Counter("share_pct"));
        line("  the same, share of a 10 ms frame", value, "", "", "under 10%", r->Counter("share_pct") < 10 ? "met" : "MISSED");
        line("  the same, the longest of 400", Time(r->Counter("longest_us") * 1e-6), "", "", "none", "");
    }
    for (const auto& [name, what] : {std::pair{"BM_StartupInProcess", "start-up to the first menu frame, in process"},
                                     std::pair{"BM_StartupBinary", "start-up, the binary to its menu and exit"}}) {
        if (const Figure* s = reporter.Get(name))
            line(what, Time(s->seconds), "", "", "under 50 ms", s->seconds < 0.050 ? "met" : "MISSED");
    }
    if (const Figure* s = reporter.Get("BM_StartupManyMaps"))
        line("start-up, 20,000 maps, the stored one absent", Time(s->seconds), "", "", "under 0.5 s",
             s->seconds < 0.5 ? "met" : "MISSED");
    if (const Figure* w = ratio_line("BM_WindowConvertUpload", "window: palette conversion + texture upload", 2.0)) {
        line("  the same, whole", Time(w->seconds), "", "", "under 1 ms", w->seconds < 0.001 ? "met" : "MISSED");
    }
    ratio_line("BM_WindowPresent", "window: the same + clear, copy, present", 0);
    // The guest's key against the host's own, pressed at once: the network's part. The key
    // goes to the host and is taken at its next point, as a local key is; the interval it
    // opens goes back once complete, a frame later. So: the delay both ways and a frame, and
    // at most one more frame for the host to serve the connection.
    for (const auto& [name, what, most_s] :
         {std::tuple{"BM_NetGuestKey/delay0", "guest's key, added latency, loopback, 10 ms frames", 0.020},
          std::tuple{"BM_NetGuestKey/delay50", "the same, 50 ms added each way", 0.120}}) {
        if (const Figure* n = reporter.Get(name))
            line(what, Time(n->seconds), "", "", "under " + Time(most_s), n->seconds < most_s ? "met" : "MISSED");
    }
    if (const Figure* a = reporter.Get("BM_AudioUnderLoad")) {
        char value[48];
        std::snprintf(value, sizeof value, "%.0f", a->Counter("missing"));
        line("window match, every core busy: samples missing", value, "", "", "0",
             a->Counter("missing") == 0 ? "met" : "MISSED");
        std::snprintf(value, sizeof value, "%.1f ms", a->Counter("key_sound_ms"));
        line("  a key to the card's first sample (median)", value, "", "", "under 60 ms",
             a->Counter("key_sound_ms") < 60 ? "met" : "MISSED");
        std::snprintf(value, sizeof value, "%.1f ms", a->Counter("key_sound_max_ms"));
        line("  the same, the longest", value, "", "", "none", "");
        std::snprintf(value, sizeof value, "%.1f ms", a->Counter("key_device_ms"));
        line("  a key to the device taking it (median)", value, "", "", "none", "");
    }
    for (const auto& [name, why] : reporter.skipped()) {
        // Only the window's figures may go unmeasured: they need a display.
        const bool needs_display = name.rfind("BM_Window", 0) == 0 ||
                                   (name == "BM_AudioUnderLoad" && why == "no display");
        line(name, "", "", "", "", needs_display ? "skipped: " + why : "MISSED");
        if (!needs_display) std::printf("    %s\n", why.c_str());
    }
    if (later > 0) std::printf("  (%d target%s above wait%s for later work and %s not counted)\n", later,
                               later == 1 ? "" : "s", later == 1 ? "s" : "", later == 1 ? "is" : "are");
    if (!reporter.AnyRun()) {
        std::printf("MISSED: no benchmark ran\n");
        return 1;
    }
    std::printf("%s\n", missed == 0 ? "MET" : "MISSED");
    return missed == 0 ? 0 : 1;
}
