// The window's sound with every core busy: the real binary plays 30 seconds of matches in
// the window (SDL's dummy audio driver, which takes a buffer each buffer's time)
// while one spinning process per core runs, started and ended here. From its latency log:
// the samples the device went without (its "short" lines) or the queue gave up (its
// "dropped" lines), and how long from a key to the card's first sample of the sound a mine
// key starts, and to the device taking that sample.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_machine.h"
#include "paired.h"
#include "rows.h"

namespace {

constexpr int kMatchSeconds = 30;
constexpr int kTimeoutSeconds = 120;

// One spinning process per core, ended (by its id) when the object goes.
class CoreLoad {
public:
    CoreLoad() {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < (cores > 0 ? cores : 1); ++i) {
            const pid_t child = fork();
            if (child == 0) {
                volatile uint64_t spin = 0;
                for (;;) spin = spin + 1;
            }
            if (child > 0) children_.push_back(child);
        }
    }
    ~CoreLoad() {
        for (pid_t child : children_) kill(child, SIGKILL);
        for (pid_t child : children_) waitpid(child, nullptr, 0);
    }
    CoreLoad(const CoreLoad&) = delete;
    CoreLoad& operator=(const CoreLoad&) = delete;
    size_t size() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

// Match after match, each ended by Esc within a second or so (before a mine bursts or an
// insect can end it): the script's keys walk blue and go through the results and the menu,
// a virtual pad lays blue's mine in every match, so that the log has the key. Waits rather
// than frames, which pass whether or not a match runs. The benchmark ends the program (its
// TERM presses the window's close button).
std::string Script() {
    std::string s = "tap Space\nwait 300\ntap Enter\n";
    for (int i = 0; i < 2 * kMatchSeconds; ++i) {
        s += "wait 200\npress D\npress S\nwait 800\nrelease D\nrelease S\n";
        s += "press Esc\nwait 100\nrelease Esc\nwait 300\ntap Enter\nwait 300\ntap Enter\n";
    }
    return s;
}

std::string PadMoves() {
    std::string moves = "plug";
    for (int i = 0; i < 2 * kMatchSeconds; ++i) moves += " match frame*30 1+a frame*2 1-a menus";
    return moves;
}

constexpr uint64_t kMineKey = 0x13;   // blue's mine key, R, which the pad's A sends
constexpr double kCardRateHz = 22025;  // the card's rate, at which the device plays

struct Event {
    uint64_t us = 0;
    std::string what;
    uint64_t value = 0;
};

std::vector<Event> ReadLog(const std::string& path) {
    std::vector<Event> events;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Event e;
        std::string value;
        if (!(fields >> e.us >> e.what >> value)) continue;
        e.value = std::strtoull(value.c_str(), nullptr, 16);
        events.push_back(e);
    }
    return events;
}

void BM_AudioUnderLoad(benchmark::State& state) {
    if (bench::LeaveOutWindow(state)) return;
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: the window match needs one (xvfb-run gives one)");
        return;
    }
    bench::GameCopy game;
    const std::string script_path = game.path() + "/load.script";
    const std::string log_path = game.path() + "/latency.log";
    std::ofstream(script_path) << Script();
    bench::BinaryStarter starter({"KORVELT_VIDEO=window", "KORVELT_AUDIO=device",
                                  "KORVELT_DIR=" + game.path(), "KORVELT_CONFIG=none",
                                  "KORVELT_INPUT=" + script_path, "KORVELT_LATENCY_LOG=" + log_path,
                                  "KORVELT_WINDOW_PADS=" + PadMoves(), "SDL_AUDIODRIVER=dummy"});

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bool ended = false;
        {
            CoreLoad load;
            const pid_t child = starter.Start();
            if (child < 0) {
                state.SkipWithError("the binary did not start");
                break;
            }
            // The start-up and kMatchSeconds of the match, then the close button; the
            // program gets until the timeout to end.
            bool closed = false;
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(kTimeoutSeconds)) {
                if (waitpid(child, nullptr, WNOHANG) == child) {
                    ended = true;
                    break;
                }
                if (!closed && std::chrono::steady_clock::now() - start > std::chrono::seconds(kMatchSeconds + 2)) {
                    kill(child, SIGTERM);
                    closed = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!ended) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ended) {
            state.SkipWithError("the window match did not end in time");
            break;
        }
        const std::vector<Event> events = ReadLog(log_path);
        uint64_t missing = 0;
        bool device = false;
        std::vector<double> key_to_sound, key_to_device, leads;
        for (size_t i = 0; i < events.size(); ++i) {
            const Event& e = events[i];
            if (e.what == "short" || e.what == "dropped") missing += e.value;
            if (e.what == "played") device = true;
            // A mine key, then the first sound within 150 ms: the mine's, unless another
            // sound was playing already (then there is no onset to see).
            if (e.what != "key" || e.value != kMineKey) continue;
            bool sounded = false;
            for (size_t j = i + 1; j < events.size() && events[j].us - e.us < 150000; ++j) {
                if (!sounded && events[j].what == "sound") {
                    key_to_sound.push_back(double(events[j].us - e.us) * 1e-3);
                    sounded = true;
                } else if (sounded && events[j].what == "played") {
                    key_to_device.push_back(double(events[j].us - e.us) * 1e-3);
                    leads.push_back(double(events[j].value) * 1e3 / kCardRateHz);
                    break;
                }
            }
        }
        if (!device || key_to_sound.empty()) {
            state.SkipWithError("no sound reached the audio device");
            break;
        }
        state.counters["missing"] = double(missing);
        state.counters["key_sound_ms"] = bench::Median(key_to_sound);
        state.counters["key_sound_max_ms"] = *std::max_element(key_to_sound.begin(), key_to_sound.end());
        state.counters["key_device_ms"] = key_to_device.empty() ? 0 : bench::Median(key_to_device);
        state.counters["key_device_max_ms"] =
            key_to_device.empty() ? 0 : *std::max_element(key_to_device.begin(), key_to_device.end());
        state.counters["lead_ms"] = leads.empty() ? 0 : bench::Median(leads);
        state.counters["keys"] = double(key_to_sound.size());
    }
}

}  // namespace

BENCHMARK(BM_AudioUnderLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
