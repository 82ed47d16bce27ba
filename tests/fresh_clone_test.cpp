// The way in for a new player: a fresh clone of the repository, nothing built, `./play`
// headless with a script that chooses "exit".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

// Building the program and its data in a clone takes longer than any other test.
constexpr int kCloneTimeoutSeconds = 1500;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

TEST(FreshClone, PlayBuildsAndStartsTheGameHeadless) {
    if (!fs::exists(fs::path(KORVELT_SOURCE_DIR) / ".git")) GTEST_SKIP() << "the sources are not a git checkout";
    support::TempDir work;
    const support::RunResult clone = support::RunCommand(
        work.path(), "git clone --quiet " + Quoted(KORVELT_SOURCE_DIR) + " korvelt", {}, 120);
    ASSERT_EQ(clone.exit_code, 0) << clone.err;
    ASSERT_FALSE(fs::exists(work.path() + "/korvelt/build"));

    work.Write("exit.txt", "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n");
    // The clone's user is a new one: an empty home, no folders of an earlier run.
    const std::string home = work.path() + "/home";
    fs::create_directories(home);
    const support::RunResult play = support::RunCommand(
        work.path() + "/korvelt", "./play",
        {{"HOME", home},
         {"XDG_DATA_HOME", home + "/.local/share"},
         {"XDG_CONFIG_HOME", home + "/.config"},
         {"KORVELT_VIDEO", "none"},
         {"KORVELT_INPUT", work.path() + "/exit.txt"}},
        kCloneTimeoutSeconds);
    EXPECT_EQ(play.exit_code, 0) << play.out << play.err;
    EXPECT_NE(play.out.find("Press any key..."), std::string::npos) << play.out;
    EXPECT_EQ(play.err.find("korvelt:"), std::string::npos) << play.err;
}

}  // namespace
