// The real binary from start-up to its end, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

// Each stage of the start-up stops the program before the next one: the buffers before the
// sprites, the sprites before the settings, the settings before the high scores, and all of
// them before the prompt.
TEST(Startup, AFailedStageStopsBeforeTheNextOne) {
    struct Case {
        const char* what;
        std::vector<std::string> removed;
        std::map<std::string, std::string> env;
        int exit_code;
        const char* detail;
    };
    const Case cases[] = {
        {"no room for both buffers, no sprites either", {"gfx"}, {{"KORVELT_CARD", "none"}, {"KORVELT_HEAP_KB", "64"}},
         203, "Runtime error 203"},
        {"a missing first sprite, no settings either", {"gfx/bomba.imm", "options.dat"}, {}, 2, "(gfx\\bomba.imm)"},
        {"no settings, no high scores either", {"options.dat", "highscr.dat"}, {}, 2, "(options.dat)"},
        {"no high scores", {"highscr.dat"}, {}, 2, "(highscr.dat)"},
    };
    for (const Case& c : cases) {
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        for (const std::string& name : c.removed) std::filesystem::remove_all(dir.path() + "/" + name);
        const support::RunResult run = support::RunHeadless(dir.path(), kStartAndExit, c.env);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.detail), std::string::npos) << c.what << ": " << run.err;
        EXPECT_NE(run.out.find("Loading images...\n"), std::string::npos) << c.what << ": " << run.out;
        EXPECT_EQ(run.out.find("Press any key..."), std::string::npos) << c.what << ": " << run.out;
    }
}

// The normal end shuts the sound down only when it was started: the card's shutdown writes
// the one empty line after the prompt; without a card the prompt is the last output.
TEST(Startup, TheSoundShutdownRunsOnlyWithSound) {
    struct Case {
        const char* card;
        const char* ending;
    };
    for (const Case c : {Case{"A220 I7 D1 H5 V4.05", "Press any key...\n"}, Case{"none", "Press any key..."}}) {
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        const support::RunResult run = support::RunHeadless(dir.path(), kStartAndExit, {{"KORVELT_CARD", c.card}});
        EXPECT_EQ(run.exit_code, 0) << c.card << ": " << run.err;
        const std::string ending = c.ending;
        ASSERT_GE(run.out.size(), ending.size()) << c.card;
        EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending) << c.card << ": " << run.out;
    }
}

// Ctrl-Break at the prompt or in the menu ends the program with 255 and writes neither file
// (the game would write both without the extra line the fixture adds).
TEST(Startup, CtrlBreakEndsWithoutSaving) {
    const char* const scripts[] = {"break\n", "tap Space\nframes 1\nbreak\n"};
    for (const char* script : scripts) {
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        const std::string settings = dir.Read("options.dat") + "kept\r\n";
        const std::string scores = dir.Read("highscr.dat") + "kept\r\n";
        dir.Write("options.dat", settings);
        dir.Write("highscr.dat", scores);
        const support::RunResult run = support::RunHeadless(dir.path(), script, {{"KORVELT_CARD", "none"}});
        EXPECT_EQ(run.exit_code, 255) << script << run.err;
        EXPECT_EQ(dir.Read("options.dat"), settings) << script;
        EXPECT_EQ(dir.Read("highscr.dat"), scores) << script;
    }
}

}  // namespace
