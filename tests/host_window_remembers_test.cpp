// What the window remembers in the config file, as F11's full screen is: the volume and
// mute the player set with F8, F9 and F7, the size and place they gave the window; every
// other line of the file, comments after a value included, stays as the player wrote it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace {

// xwininfo's line for the game's window: "... 1120x840+40+30 ...", or "".
std::string Geometry(const std::string& tree) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"KORVELT\"") == std::string::npos) continue;
        std::istringstream words(line.substr(line.find("\"KORVELT\"") + 9));
        std::string word;
        while (words >> word) {
            if (word.find('x') != std::string::npos && word.find('+') != std::string::npos) return word;
        }
    }
    return "";
}

TEST(WindowRemembers, VolumeMuteSizeAndPlaceGoBackIntoTheConfigFileKeepingItsOtherLines) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string config =
        "# mine\n"
        "volume = 50 # half, for the night\n"
        "# the window's size at start\n"
        "# window_size = 960x720\n"
        "scale = aspect\n";
    dir.Write("korvelt.cfg", config);
    const support::RunResult run = support::RunHeadless(
        dir.path(), "tap Space\nwait 2500\nclose\n",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_CONFIG", dir.path() + "/korvelt.cfg"},
         {"KORVELT_WINDOW_KEYS", "frame F9 F9 F7 size:1120x840 place:40,30 ms:500"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(dir.Read("korvelt.cfg"),
              "# mine\n"
              "volume = 70 # half, for the night\n"
              "# the window's size at start\n"
              "window_size = 1120x840\n"
              "scale = aspect\n"
              "mute = yes\n"
              "window_place = 40,30\n");

    // The next start opens the window so, and a start that changes nothing writes nothing.
    const std::string remembered = dir.Read("korvelt.cfg");
    dir.Write("again.txt", "tap Space\nwait 1500\nclose\n");
    const pid_t child = support::StartBinary(dir.path(),
                                             {{"KORVELT_VIDEO", "window"},
                                              {"KORVELT_AUDIO", "none"},
                                              {"KORVELT_CARD", "none"},
                                              {"KORVELT_DIR", dir.path()},
                                              {"KORVELT_CONFIG", dir.path() + "/korvelt.cfg"},
                                              {"KORVELT_INPUT", dir.path() + "/again.txt"}},
                                             dir.path() + "/out.txt", dir.path() + "/err.txt");
    ASSERT_GT(child, 0);
    std::string geometry;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (geometry.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        geometry = Geometry(support::RunCommand(dir.path(), "xwininfo -root -tree", {}, 10).out);
    }
    const support::RunResult again = support::WaitForRun(child, dir.path() + "/out.txt", dir.path() + "/err.txt", 60);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(geometry, "1120x840+40+30");
    EXPECT_EQ(dir.Read("korvelt.cfg"), remembered);
}

}  // namespace
