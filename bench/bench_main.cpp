// Runs every benchmark, then prints each figure beside its target: the frame and the sound
// interrupt as ratios to their floors measured in the same run. Exits 1 when a target is
// missed, 0 otherwise (a figure that could not be measured, such as the window's without a
// display, is reported and left out). The usual Google Benchmark flags apply
// (--benchmark_filter, --benchmark_repetitions); each figure is the best of the
// repetitions, five unless asked otherwise.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Figure {
    double seconds = 0;   // per iteration
    bool measured = false;
};

// The console report as usual, and every figure kept for the summary. Times are CPU time
// (steady on a shared machine) except where a benchmark gives its own or wall time.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Figure> figures;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single runs, and the least of repeated ones.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min") continue;
            const std::string name = run.run_name.function_name;
            if (run.error_occurred) {
                skipped_[name] = run.error_message;
                continue;
            }
            const bool wall = run.run_name.time_type == "manual_time" || run.run_name.time_type == "real_time";
            const double per_iteration =
                (wall ? run.real_accumulated_time : run.cpu_accumulated_time) / double(run.iterations);
            // With repetitions the best one stands: what is left over is the machine's noise.
            Figure& figure = figures[name];
            if (!figure.measured || per_iteration < figure.seconds) figure = Figure{per_iteration, true};
        }
    }
    const std::map<std::string, std::string>& skipped() const { return skipped_; }

private:
    std::map<std::string, std::string> skipped_;
};

std::string Time(double seconds) {
    char text[32];
    if (seconds >= 1e-3) std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Five repetitions unless asked otherwise, reported as their statistics.
    std::vector<char*> args(argv, argv + argc);
    bool repetitions_given = false;
    for (int i = 1; i < argc; ++i)
        repetitions_given = repetitions_given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    std::string repetitions = "--benchmark_repetitions=5";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    if (!repetitions_given) {
        args.push_back(repetitions.data());
        args.push_back(aggregates.data());
    }
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& f = reporter.figures;
    auto get = [&](const char* name) -> const Figure* {
        const auto it = f.find(name);
        return it == f.end() ? nullptr : &it->second;
    };
    int missed = 0;
    auto line = [&](const char* what, const std::string& value, const std::string& target, bool ok) {
        std::printf("  %-44s %-26s %-22s %s\n", what, value.c_str(), target.c_str(), ok ? "ok" : "MISSED");
        if (!ok) ++missed;
    };
    constexpr double BlockSeconds = 512.0 / 22025.0;   // one sound block, about 23 ms

    std::printf("\nKORVELT figures (one core; ratios within this run)\n");
    const Figure* floor = get("BM_TwoCopyFloor");
    if (floor != nullptr) std::printf("  %-44s %s\n", "two-copy floor (RestoreBackground+ShowScreen)", Time(floor->seconds).c_str());
    for (const auto& [name, what] : {std::pair{"BM_MatchFrameFull", "match frame, full (150 insects+squares)"},
                                     std::pair{"BM_MatchFrameEmpty", "match frame, empty arena"}}) {
        const Figure* frame = get(name);
        if (frame == nullptr || floor == nullptr) continue;
        const double ratio = frame->seconds / floor->seconds;
        char value[64];
        std::snprintf(value, sizeof value, "%s = %.1fx floor", Time(frame->seconds).c_str(), ratio);
        line(what, value, "within 10x floor", ratio <= 10.0);
    }
    if (const Figure* both = get("BM_MatchFrameBothTablesFull"); both != nullptr && floor != nullptr)
        std::printf("  %-44s %s = %.1fx floor (beyond a match: no target)\n", "match frame, 150 insects and 150 squares",
                    Time(both->seconds).c_str(), both->seconds / floor->seconds);
    const Figure* mix_floor = get("BM_MixFloor");
    if (mix_floor != nullptr) std::printf("  %-44s %s\n", "mix floor (copy and sum 8 x 512 bytes)", Time(mix_floor->seconds).c_str());
    for (const auto& [name, what] : {std::pair{"BM_SoundInterrupt16", "SoundInterrupt, 8 voices, 16-bit"},
                                     std::pair{"BM_SoundInterrupt8", "SoundInterrupt, 8 voices, 8-bit"}}) {
        const Figure* irq = get(name);
        if (irq == nullptr || mix_floor == nullptr) continue;
        const double ratio = irq->seconds / mix_floor->seconds;
        char value[64];
        std::snprintf(value, sizeof value, "%s = %.1fx floor", Time(irq->seconds).c_str(), ratio);
        line(what, value, "within 10x floor", ratio <= 10.0);
        const double share = irq->seconds / BlockSeconds * 100.0;
        std::snprintf(value, sizeof value, "%.3f%% of a 23 ms block", share);
        line("  the same, share of its block", value, "under 1%", share < 1.0);
    }
    for (const auto& [name, what] : {std::pair{"BM_StartupInProcess", "start-up to first menu frame, in process"},
                                     std::pair{"BM_StartupBinary", "start-up, the binary to its menu and exit"}}) {
        if (const Figure* s = get(name)) line(what, Time(s->seconds), "under 50 ms", s->seconds < 0.050);
    }
    if (const Figure* s = get("BM_StartupManyMaps"))
        line("start-up, 20,000 maps, the stored one absent", Time(s->seconds), "under 0.5 s", s->seconds < 0.5);
    if (const Figure* w = get("BM_WindowConvertUpload"))
        line("window: palette conversion + texture upload", Time(w->seconds), "under 1 ms", w->seconds < 0.001);
    if (const Figure* w = get("BM_WindowPresent"))
        std::printf("  %-44s %s\n", "window: the same + clear, copy, present", Time(w->seconds).c_str());
    for (const auto& [name, why] : reporter.skipped()) std::printf("  %-44s skipped: %s\n", name.c_str(), why.c_str());
    std::printf("%s\n", missed == 0 ? "every target met" : "targets missed");
    return missed == 0 ? 0 : 1;
}
