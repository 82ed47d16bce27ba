// The real program with the built game data: settings and high scores come back as they
// were read, a read-only settings file stops the program at exit without harm, and a
// missing sprite file is named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace {

// Past the prompt, down to "exit" and Enter; the wait lets the shutdown run its course.
constexpr const char* kToExit = "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nwait 100\n";
const std::map<std::string, std::string> kSilent = {{"KORVELT_CARD", "none"}};

TEST(Saving, TheInstalledFilesAreWrittenBackByteForByte) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string options = dir.Read("options.dat");
    const std::string scores = dir.Read("highscr.dat");
    ASSERT_NE(options.find("\r\n"), std::string::npos);
    const support::RunResult run = support::RunHeadless(dir.path(), kToExit, kSilent);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(dir.Read("options.dat"), options);
    EXPECT_EQ(dir.Read("highscr.dat"), scores);
}

TEST(Saving, AReadOnlySettingsFileStopsWithError5AndBothFilesStay) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // Something for the program to write that differs from what is there.
    dir.Write("options.dat", "NO SUCH.MAP\r\n1\r\nRosso\r\nBlu\r\n20\r\n64\r\n");
    const std::string scores = dir.Read("highscr.dat");
    ASSERT_EQ(chmod((dir.path() + "/options.dat").c_str(), 0444), 0);
    const support::RunResult run = support::RunHeadless(dir.path(), kToExit, kSilent);
    EXPECT_EQ(run.exit_code, 5);
    EXPECT_NE(run.err.find("options.dat"), std::string::npos) << run.err;
    EXPECT_EQ(dir.Read("options.dat"), "NO SUCH.MAP\r\n1\r\nRosso\r\nBlu\r\n20\r\n64\r\n");
    EXPECT_EQ(dir.Read("highscr.dat"), scores);
}

TEST(Saving, AMissingSpriteFileIsNamed) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    ASSERT_EQ(std::remove((dir.path() + "/gfx/quadr3.imm").c_str()), 0);
    const support::RunResult run = support::RunHeadless(dir.path(), kToExit, kSilent);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("gfx\\quadr3.imm"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Loading images..."), std::string::npos);
    EXPECT_EQ(run.out.find("Press any key..."), std::string::npos);
}

}  // namespace
