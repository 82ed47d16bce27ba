// Start-up to the first menu frame: the sound card and its sounds, the 35 sprites, the
// settings and high scores, both pictures and the arena of the stored map.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "host/settings/host_settings.h"
#include "host/session/script.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "shell/startup.h"
#include "sound/cues.h"


namespace {

using Clock = std::chrono::steady_clock;

// The headless part that notes when the first frame has been shown.
class FirstFramePart final : public host::HeadlessPart {
public:
    Clock::time_point first_frame{};
    bool shown = false;
    void PresentFrame() override {
        HeadlessPart::PresentFrame();
        if (!shown) first_frame = Clock::now();
        shown = true;
    }
};

// In this process: boot, run the program until its first menu frame (the script's one key
// answers "Press any key..."; the menu's key read then finds the script ended).
void StartupInProcess(benchmark::State& state, const bench::GameCopy& game) {
    for (auto _ : state) {
        bench::QuietOutput quiet;
        ResetSoundState();
        const Clock::time_point start = Clock::now();
        auto part = std::make_unique<FirstFramePart>();
        FirstFramePart& first = *part;
        host::HostSession host(std::move(part));
        host::HostSettings settings;
        settings.video = host::VideoKind::None;
        settings.audio = host::AudioKind::None;
        settings.frame_ms = 0;
        host::Script script;
        std::string error;
        host::ParseScript("tap Space\n", script, error);
        host.Open(settings, std::move(script), error);
        pc::MachineConfig config;
        config.game_dir = game.path();
        config.environment.emplace_back("BLASTER", host::BlasterFor(config.card));
        pc::Boot(config, &host);
        try {
            KorveltMain();
        } catch (const pc::ProgramExit&) {
        }
        host.Finish(0);
        pc::Shutdown();
        if (!first.shown) {
            state.SkipWithError("no menu frame was shown");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(first.first_frame - start).count());
    }
    ResetSoundState();
}

void BM_StartupInProcess(benchmark::State& state) {
    bench::GameCopy game;
    StartupInProcess(state, game);
}

// The same with 20,000 maps and the stored map not among them: the map search goes
// through them all before it takes the first.
void BM_StartupManyMaps(benchmark::State& state) {
    constexpr int kMaps = 20000;
    bench::GameCopy game;
    std::ifstream first(game.path() + "/maps/garden.map", std::ios::binary);
    const std::string map((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    for (int i = 0; i < kMaps; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/maps/m%05d.map", i);
        std::ofstream(game.path() + name, std::ios::binary) << map;
    }
    std::ifstream in(game.path() + "/options.dat", std::ios::binary);
    std::string options((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream(game.path() + "/options.dat", std::ios::binary)
        << "ABSENT.MAP" << options.substr(options.find('\r'));
    StartupInProcess(state, game);
}

// The real binary, headless, from its start to its end at the first menu key read: what a
// person waits for, dynamic loading and the exit included.
void BM_StartupBinary(benchmark::State& state) {
    bench::GameCopy game;
    const std::string script_path = game.path() + "/startup.script";
    std::ofstream(script_path) << "tap Space\n";
    bench::BinaryStarter starter({"KORVELT_VIDEO=none", "KORVELT_AUDIO=none",
                                  "KORVELT_DIR=" + game.path(), "KORVELT_INPUT=" + script_path});
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const pid_t child = starter.Start();
        if (child < 0) {
            state.SkipWithError("the binary cannot be started");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        const Clock::time_point end = Clock::now();
        // The script ends at the menu's first key read: exit code 255 after the menu frame.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 255) {
            state.SkipWithError("the binary did not reach the menu");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

}  // namespace

// Each the median of five runs.
BENCHMARK(BM_StartupInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_StartupManyMaps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_StartupBinary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);
