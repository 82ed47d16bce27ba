// The way in for a new player, and the README's every command: a fresh clone of the
// repository, nothing built, `./play` headless with a script that chooses "exit"; then each
// command block of the README, run exactly as written in that same clone. A command this
// test does not know how to run fails it, so the README cannot drift from what works.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

// Building the program and its data in a clone takes longer than any other test.
constexpr int kCloneTimeoutSeconds = 1500;
constexpr int kCommandTimeoutSeconds = 900;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The commands of the README's fenced blocks, a line each (a line ending in '\' goes on).
std::vector<std::string> ReadmeCommands(const std::string& readme) {
    std::vector<std::string> commands;
    std::istringstream lines(readme);
    bool inside = false;
    std::string command;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) {
            inside = !inside;
            continue;
        }
        if (!inside) continue;
        if (!line.empty() && line.back() == '\\') {
            command += line.substr(0, line.size() - 1);
            continue;
        }
        command += line;
        if (command.find_first_not_of(' ') != std::string::npos) commands.push_back(command);
        command.clear();
    }
    return commands;
}

bool HasTool(const std::string& tool) {
    return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// How the test runs a command of the README, by the command's start.
struct Known {
    const char* starts;
    // Empty: run it. Otherwise run it only when this holds, else skip it with the reason.
    std::function<bool(const std::string& clone)> runnable;
    const char* reason;
    // What it must have left behind in the clone (or home, for ~/), "" for nothing.
    const char* leaves;
    // It runs beside the next command, which starts once its standard output shows this:
    // the host waits for its guest, the next command joins it.
    const char* serves_next = nullptr;
    // It serves until stopped: once its standard output shows this, the page it serves is
    // fetched, and Ctrl-C (SIGINT) stops it.
    const char* serves_until_stopped = nullptr;
};

// A loopback port no one listens on now, for a server the test starts.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0) close(s);
    return port;
}

const std::vector<Known>& KnownCommands() {
    static const std::vector<Known> known = {
        {"build/korvelt --host", nullptr, "", "", "waiting for a player on port"},
        {"build/korvelt --join 127.0.0.1", nullptr, "", ""},
        {"./web --build-only", nullptr, "", "build-web/korvelt.html"},
        {"./web", nullptr, "", "", nullptr, "KORVELT in a browser: http://127.0.0.1:"},
        {"./play --record replay.txt", nullptr, "", "replay.txt"},
        {"./play --play replay.txt", nullptr, "", ""},
        {"./play", nullptr, "", "build/korvelt"},
        {"./check", [](const std::string&) { return false; },
         "./check runs this very test: inside the clone it would clone and build again", ""},
        {"cmake --build build --target korvelt_icons korvelt_manual", nullptr, "", "build/dist/korvelt.6.gz"},
        {"cmake --install build --prefix ~/.local", nullptr, "", "~/.local/bin/korvelt"},
        {"(cd build && cpack)", [](const std::string&) { return HasTool("dpkg-deb"); },
         "cpack's Debian package needs dpkg-deb", "build/korvelt_1.0.0_amd64.deb"},
        {"KORVELT_FRAMES=frames.log build/korvelt --headless --play replay.txt", nullptr, "", "frames.log"},
        {"KORVELT_VIDEO=none KORVELT_INPUT=examples/demo.txt", nullptr, "", "frames.log"},
        {"tools/fuzz", [](const std::string&) { return HasTool("clang++"); },
         "the fuzz targets need clang++ (apt-get install -y clang libclang-rt-14-dev)", ""},
        {"valgrind --tool=callgrind",
         [](const std::string& clone) {
             return HasTool("valgrind") && fs::exists(clone + "/build-bench/bench/korvelt_bench");
         },
         "the profile needs valgrind and the benchmark build (./check --bench)", ""},
        {"callgrind_annotate",
         [](const std::string& clone) {
             return HasTool("callgrind_annotate") && fs::exists(clone + "/build-bench/bench/korvelt_bench");
         },
         "reads the profile the line before makes", ""},
    };
    return known;
}

TEST(Readme, AFreshClonePlaysAndEveryCommandOfTheReadmeRunsAsWritten) {
    if (!fs::exists(fs::path(KORVELT_SOURCE_DIR) / ".git")) GTEST_SKIP() << "the sources are not a git checkout";
    support::TempDir work;
    const support::RunResult clone = support::RunCommand(
        work.path(), "git clone --quiet " + Quoted(KORVELT_SOURCE_DIR) + " korvelt", {}, 120);
    ASSERT_EQ(clone.exit_code, 0) << clone.err;
    const std::string root = work.path() + "/korvelt";
    ASSERT_FALSE(fs::exists(root + "/build"));

    work.Write("exit.txt", "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n");
    // The clone's user is a new one: an empty home, no folders of an earlier run. Every
    // command runs headless; one that plays without a script of its own chooses "exit".
    const std::string home = work.path() + "/home";
    fs::create_directories(home);
    const int web_port = FreePort();
    ASSERT_GT(web_port, 0);
    const std::map<std::string, std::string> env = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"KORVELT_VIDEO", "none"},
        {"KORVELT_INPUT", work.path() + "/exit.txt"},
        // tools/fuzz builds from the objects the first clone cached, and with every core.
        {"CCACHE_BASEDIR", root},
        {"CCACHE_NOHASHDIR", "1"},
        {"KORVELT_FUZZ_JOBS", std::to_string(std::max(2u, std::thread::hardware_concurrency()))},
        // ./web serves on a port of the test's, not on one another program may hold.
        {"KORVELT_WEB_PORT", std::to_string(web_port)},
    };

    // The way in first: ./play builds everything it needs and starts the game.
    const support::RunResult play = support::RunCommand(root, "./play", env, kCloneTimeoutSeconds);
    ASSERT_EQ(play.exit_code, 0) << play.out << play.err;
    EXPECT_NE(play.out.find("Press any key..."), std::string::npos) << play.out;
    EXPECT_EQ(play.err.find("korvelt:"), std::string::npos) << play.err;
    EXPECT_TRUE(fs::exists(home + "/.config/korvelt/korvelt.cfg"));

    // Started from another folder, ./play keeps it as the working directory: a recording
    // and a frame log named there, relative, are written there and played from there.
    const std::string elsewhere = work.path() + "/elsewhere";
    fs::create_directories(elsewhere);
    const support::RunResult record = support::RunCommand(
        elsewhere, Quoted(root + "/play") + " --record mine.txt", env, kCommandTimeoutSeconds);
    ASSERT_EQ(record.exit_code, 0) << record.out << record.err;
    EXPECT_TRUE(fs::exists(elsewhere + "/mine.txt"));
    EXPECT_FALSE(fs::exists(root + "/mine.txt"));
    const support::RunResult replay =
        support::RunCommand(elsewhere, "KORVELT_FRAMES=frames.txt " + Quoted(root + "/play") + " --headless --play mine.txt",
                            env, kCommandTimeoutSeconds);
    EXPECT_EQ(replay.exit_code, 0) << replay.out << replay.err;
    EXPECT_TRUE(fs::exists(elsewhere + "/frames.txt"));
    EXPECT_FALSE(fs::exists(root + "/frames.txt"));

    std::ifstream in(root + "/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    const std::vector<std::string> commands = ReadmeCommands(readme.str());
    ASSERT_GE(commands.size(), 8u);
    // A command serving the next one: its process, and where its output goes.
    struct Serving {
        pid_t pid = -1;
        std::string command, out, err;
    } serving;
    for (const std::string& command : commands) {
        const Known* how = nullptr;
        for (const Known& known : KnownCommands()) {
            if (command.rfind(known.starts, 0) == 0) {
                how = &known;
                break;
            }
        }
        if (how == nullptr) {
            ADD_FAILURE() << "the README has a command this test does not know how to run: " << command;
            continue;
        }
        if (how->runnable && !how->runnable(root)) {
            std::printf("not run: %s\n  (%s)\n", command.c_str(), how->reason);
            continue;
        }
        if (how->serves_until_stopped != nullptr) {
            const pid_t pid = support::StartProgram(root, {"bash", "-c", command}, env, work.path() + "/server.out",
                                                    work.path() + "/server.err");
            ASSERT_GT(pid, 0) << command;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kCommandTimeoutSeconds);
            while (work.Read("server.out").find(how->serves_until_stopped) == std::string::npos &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The page as a browser fetches it from the address the command printed (the
            // address is printed as the server starts, so the first tries may find no one).
            const std::string url = "http://127.0.0.1:" + std::to_string(web_port) + "/korvelt.html";
            const support::RunResult fetch = support::RunCommand(
                work.path(), "python3 -c " + Quoted("import sys, time, urllib.request\n"
                                                    "page = bytes()\n"
                                                    "for _ in range(300):\n"
                                                    "    try:\n"
                                                    "        page = urllib.request.urlopen(sys.argv[1], timeout=30).read()\n"
                                                    "        break\n"
                                                    "    except OSError:\n"
                                                    "        time.sleep(0.1)\n"
                                                    "sys.stdout.write(str(len(page)))") +
                                 " " + Quoted(url), {}, 60);
            kill(pid, SIGINT);
            const support::RunResult served = support::WaitForRun(pid, work.path() + "/server.out",
                                                                  work.path() + "/server.err", 60);
            EXPECT_NE(served.out.find(url), std::string::npos) << command << "\n" << served.out << served.err;
            EXPECT_EQ(fetch.exit_code, 0) << url << "\n" << fetch.err;
            EXPECT_GT(std::atol(fetch.out.c_str()), 100000) << url << " served " << fetch.out << " bytes";
            continue;
        }
        if (how->serves_next != nullptr) {
            serving = {support::StartProgram(root, {"bash", "-c", command}, env, work.path() + "/serving.out",
                                             work.path() + "/serving.err"),
                       command, work.path() + "/serving.out", work.path() + "/serving.err"};
            ASSERT_GT(serving.pid, 0) << command;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (work.Read("serving.out").find(how->serves_next) == std::string::npos &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        const support::RunResult run = support::RunCommand(root, command, env, kCommandTimeoutSeconds);
        EXPECT_EQ(run.exit_code, 0) << command << "\n" << run.out << run.err;
        if (serving.pid > 0) {
            const support::RunResult served =
                support::WaitForRun(serving.pid, serving.out, serving.err, kCommandTimeoutSeconds);
            EXPECT_EQ(served.exit_code, 0) << serving.command << "\n" << served.out << served.err;
            serving.pid = -1;
        }
        std::string left = how->leaves;
        if (left.rfind("~/", 0) == 0) left = home + left.substr(1);
        else if (!left.empty()) left = root + "/" + left;
        if (!left.empty()) {
            EXPECT_TRUE(fs::exists(left)) << command << ": no " << left;
        }
    }
    if (serving.pid > 0) {
        ADD_FAILURE() << "nothing came after " << serving.command;
        kill(serving.pid, SIGKILL);
        support::WaitForRun(serving.pid, serving.out, serving.err, 10);
    }
}

}  // namespace
