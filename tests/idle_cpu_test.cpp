// The game is quiet while it waits. The real binary runs against the real clock for a few
// seconds at the main menu with no key pressed, and for a few seconds of a match at game
// speed 20, and the processor time it used (its own, from wait4) is set against the wall
// time, less what the same start-up and end cost on their own. A test fails at twice its
// target: 2% of one core at the menu, 10% in the match.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/settings/host_settings.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    int exit_code = -1;
    double cpu = 0;    // seconds of user and system time
    double wall = 0;   // seconds from start to end
    int frames = 0;    // lines of the frame log
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

pid_t Start(const std::string& game_dir, const std::string& script, std::map<std::string, std::string> env) {
    const std::string script_path = game_dir + "/idle.script";
    std::ofstream(script_path) << script;
    env["KORVELT_DIR"] = game_dir;
    env["KORVELT_INPUT"] = script_path;
    env["KORVELT_FRAMES"] = game_dir + "/frames.log";
    return support::StartBinary(game_dir, env);
}

int FrameLines(const std::string& game_dir) {
    std::ifstream log(game_dir + "/frames.log");
    int lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
}

// Runs the binary to its end (a script that ends makes it end); a run longer than a
// minute is stopped and fails.
Outcome RunToEnd(const std::string& game_dir, const std::string& script,
             const std::map<std::string, std::string>& env) {
    Outcome run;
    const Clock::time_point start = Clock::now();
    const pid_t child = Start(game_dir, script, env);
    if (child < 0) return run;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() - start > std::chrono::seconds(60)) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            ADD_FAILURE() << "the run did not end";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.frames = FrameLines(game_dir);
    return run;
}

constexpr double kIdleSeconds = 3.0;

// The real clock for the headless host; the sound card plays (to no device) as usual.
const std::map<std::string, std::string> kRealClock = {{"KORVELT_VIDEO", "none"},
                                                       {"KORVELT_REALTIME", "1"}};

// A key for "Press any key...": the program reaches the menu, finds the script ended at
// its first key read and ends. The cost of start-up and end, to be taken off.
constexpr const char* kStartAndEnd = "tap Space\n";

// The share of one core between start-up and end.
double IdleShare(const Outcome& run, const Outcome& start_and_end) {
    return (run.cpu - start_and_end.cpu) / (run.wall - start_and_end.wall);
}

TEST(IdleCpu, TheMainMenuWaitingForAKeyUsesUnderTwoPercentOfACore) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const Outcome base = RunToEnd(dir.path(), kStartAndEnd, kRealClock);
    ASSERT_EQ(base.exit_code, 255);
    // Three seconds with no key at the menu, against the real clock.
    const Outcome run = RunToEnd(dir.path(), "tap Space\nwait 3000\n", kRealClock);
    ASSERT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.frames, 1) << "the menu shows a frame only for a key";
    ASSERT_GE(run.wall, kIdleSeconds) << "the wait did not follow the real clock";
    const double share = IdleShare(run, base);
    std::printf("the menu: %.2f%% of one core\n", 100 * share);
    EXPECT_LT(share, 2 * 0.02) << "target 2%, measured " << 100 * share << "%";
}

TEST(IdleCpu, AMatchAtGameSpeed20UsesUnderTenPercentOfACore) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // One player, game speed 20.
    dir.Write("options.dat", "PILLARS.MAP\r\n2\r\nscarlet\r\nindigo\r\n20\r\n160\r\n");
    const Outcome base = RunToEnd(dir.path(), kStartAndEnd, kRealClock);
    ASSERT_EQ(base.exit_code, 255);
    // "play", three seconds of the match with no key held, then Esc held to end it; the
    // results screen then finds the script ended.
    const Outcome run = RunToEnd(dir.path(), "tap Space\nframes 1\ntap Enter\nwait 3000\npress Esc\n", kRealClock);
    ASSERT_EQ(run.exit_code, 255);
    ASSERT_GE(run.wall, kIdleSeconds);
    // A death would end the match 129 frames on, so it ran for at least that many; and a
    // frame takes at least its 20 ms, never the thousands a second of a loop that does not
    // wait.
    EXPECT_GE(run.frames, 129);
    EXPECT_LE(run.frames, int(run.wall / 0.020) + 2) << "frames came faster than 20 ms";
    const double share = IdleShare(run, base);
    std::printf("a match at game speed 20: %.2f%% of one core, %d frames in %.2f s\n", 100 * share,
                run.frames, run.wall);
    EXPECT_LT(share, 2 * 0.10) << "target 10%, measured " << 100 * share << "%";
}

// User plus system time of a running process, in seconds, from /proc.
double CpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) return -1;
    std::istringstream fields(text.substr(end_of_name + 2));
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    if (f.size() < 13) return -1;   // from the state on, utime and stime are the 12th and 13th
    return double(std::stoull(f[11]) + std::stoull(f[12])) / double(sysconf(_SC_CLK_TCK));
}

// The window's key read blocks on the window's events. Under a display only; the window
// host waits for real keys once its script has run, so it is measured while it runs and
// then stopped.
TEST(IdleCpu, TheWindowAtTheMainMenuUsesUnderTwoPercentOfACore) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const pid_t child = Start(dir.path(), "tap Space\n", {{"KORVELT_VIDEO", "window"}, {"KORVELT_AUDIO", "none"}});
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));   // start-up and the menu
    const double before = CpuSecondsOf(child);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    const double after = CpuSecondsOf(child);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    int status = 0;
    const bool running = waitpid(child, &status, WNOHANG) == 0;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    if (!running) GTEST_SKIP() << "no window could be opened";
    ASSERT_GE(before, 0.0);
    ASSERT_GE(after, 0.0);
    EXPECT_EQ(FrameLines(dir.path()), 0) << "the frame log is written at the end only";
    const double share = (after - before) / wall;
    std::printf("the window's menu: %.2f%% of one core\n", 100 * share);
    EXPECT_LT(share, 2 * 0.02) << "target 2%, measured " << 100 * share << "%";
}

// KORVELT_REALTIME: 1 puts the headless host on the real clock, 0 or unset keeps the
// virtual one; anything else is refused, naming the setting.
TEST(IdleCpu, TheRealClockSettingTakesOneOrZero) {
    struct Case {
        const char* value;
        bool ok;
        bool realtime;
    };
    const Case cases[] = {{nullptr, true, false}, {"0", true, false}, {"1", true, true},
                          {"2", false, false},    {"yes", false, false}, {"01", false, false}};
    for (const Case& c : cases) {
        std::string error;
        const auto settings = host::ReadHostSettings(
            [&](const char* name) -> const char* {
                if (std::string(name) == "KORVELT_VIDEO") return "none";
                return std::string(name) == "KORVELT_REALTIME" ? c.value : nullptr;
            },
            error);
        const std::string shown = c.value != nullptr ? c.value : "(unset)";
        ASSERT_EQ(settings.has_value(), c.ok) << shown;
        if (c.ok) EXPECT_EQ(settings->realtime, c.realtime) << shown;
        else EXPECT_NE(error.find("KORVELT_REALTIME"), std::string::npos) << error;
    }
}

}  // namespace
