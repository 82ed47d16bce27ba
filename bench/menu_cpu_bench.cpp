// The window's main menu, no key pressed, against an idle SDL program (idle_sdl_loop.cpp):
// both run at once under the same display, with SDL's dummy audio driver, and the processor
// time of every thread of each is read from /proc over the same intervals. The ratio of each
// interval is the menu's time over the idle loop's, and the median of the intervals stands.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_machine.h"
#include "paired.h"
#include "rows.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kSettle = std::chrono::milliseconds(2500);   // start-up, the key, the menu drawn
// Each interval holds only some 10 ms of either's processor time, and a shared machine sways
// it from one to the next: enough of them that their median holds still from run to run.
constexpr auto kInterval = std::chrono::milliseconds(2000);
constexpr int kIntervals = 15;

// Nanoseconds every thread of the process has run so far, from each one's schedstat; -1
// when the process is gone.
int64_t RunNanos(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    int64_t total = 0;
    bool any = false;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        int64_t ns = 0;
        if (in >> ns) {
            total += ns;
            any = true;
        }
    }
    return any ? total : -1;
}

// A child process, ended (by its id) when the object goes.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_;
};

void BM_MenuCpu(benchmark::State& state) {
    if (bench::LeaveOutWindow(state)) return;
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: the window's menu needs one (xvfb-run gives one)");
        return;
    }
    bench::GameCopy game;
    const std::string script_path = game.path() + "/menu.script";
    const std::string frames_path = game.path() + "/frames.log";
    std::ofstream(script_path) << "tap Space\n";   // past the start-up report, to the menu
    bench::BinaryStarter menu_starter({"KORVELT_VIDEO=window", "KORVELT_AUDIO=device",
                                       "KORVELT_DIR=" + game.path(), "KORVELT_CONFIG=none",
                                       "KORVELT_INPUT=" + script_path, "KORVELT_FRAMES=" + frames_path,
                                       "SDL_AUDIODRIVER=dummy"});
    bench::BinaryStarter idle_starter({"SDL_AUDIODRIVER=dummy"}, KORVELT_IDLE_SDL_LOOP);
    for (auto _ : state) {
        std::vector<double> ratios, menu_share, idle_share;
        bool ran = false;
        {
            Child menu(menu_starter.Start());
            Child idle(idle_starter.Start());
            if (menu.pid() <= 0 || idle.pid() <= 0) {
                state.SkipWithError("the binary or the idle loop did not start");
                break;
            }
            std::this_thread::sleep_for(kSettle);
            int64_t menu_ns = RunNanos(menu.pid()), idle_ns = RunNanos(idle.pid());
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kIntervals && menu_ns >= 0 && idle_ns >= 0; ++i) {
                std::this_thread::sleep_for(kInterval);
                const int64_t menu_now = RunNanos(menu.pid()), idle_now = RunNanos(idle.pid());
                const auto now = std::chrono::steady_clock::now();
                const double seconds = std::chrono::duration<double>(now - start).count();
                if (menu_now < 0 || idle_now < 0 || idle_now == idle_ns) break;
                ratios.push_back(double(menu_now - menu_ns) / double(idle_now - idle_ns));
                menu_share.push_back(double(menu_now - menu_ns) * 1e-9 / seconds * 100.0);
                idle_share.push_back(double(idle_now - idle_ns) * 1e-9 / seconds * 100.0);
                menu_ns = menu_now;
                idle_ns = idle_now;
                start = now;
            }
            ran = menu.Running() && idle.Running();
        }   // both closed: the frame log is complete
        if (!ran || int(ratios.size()) < kIntervals) {
            state.SkipWithError("the window's menu or the idle loop ended before it was measured");
            break;
        }
        // The menu's frame was shown: the program reached it.
        std::ifstream frames(frames_path);
        std::string first;
        if (!std::getline(frames, first)) {
            state.SkipWithError("the window showed no menu frame");
            break;
        }
        state.SetIterationTime(double(kIntervals) * std::chrono::duration<double>(kInterval).count());
        state.counters["ratio"] = bench::Median(ratios);
        state.counters["menu_percent"] = bench::Median(menu_share);
        state.counters["idle_percent"] = bench::Median(idle_share);
    }
}

}  // namespace

BENCHMARK(BM_MenuCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
