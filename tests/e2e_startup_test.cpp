// The real binary from start-up to its end, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

// Space at the prompt, then "exit" in the menu (three steps down from "play"). The frames
// wait keeps the script going until the program has ended by itself.
constexpr const char* kStartAndExit =
    "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

TEST(Startup, ReportsInOrderThenEndsWithZeroAfterAKey) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const support::RunResult run = support::RunHeadless(dir.path(), kStartAndExit);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The prompt comes right after "Loading images..." and keeps the cursor on its line.
    const size_t loading = run.out.find("Loading images...\nPress any key...");
    ASSERT_NE(loading, std::string::npos) << run.out;
    // The sound card's report comes before both.
    EXPECT_NE(run.out.find("DSP version"), std::string::npos) << run.out;
    EXPECT_LT(run.out.find("DSP version"), loading);
    // Both files are there after the normal end.
    EXPECT_TRUE(dir.Exists("options.dat"));
    EXPECT_TRUE(dir.Exists("highscr.dat"));
}

TEST(Startup, WithoutASoundCardTheGameStartsSilently) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const support::RunResult run =
        support::RunHeadless(dir.path(), kStartAndExit, {{"KORVELT_CARD", "none"}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.find("DSP version"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Loading images...\nPress any key..."), std::string::npos) << run.out;
}

TEST(Startup, AMissingSettingsFileStopsWithRuntimeErrorTwoBeforeThePrompt) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    std::filesystem::remove(dir.path() + "/options.dat");
    const support::RunResult run = support::RunHeadless(dir.path(), kStartAndExit);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find("Runtime error 2"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Loading images..."), std::string::npos);
    EXPECT_EQ(run.out.find("Press any key..."), std::string::npos) << run.out;
}

}  // namespace
