// Replays: a recorded session played back, headless or in the window, shows the same
// frames as the session did, whatever the script that drove it looked like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

// A match of vs mode's default map: blue walks right and lays a mine, red walks up and
// lays one too, the mines burst; Esc, the results, and "exit".
constexpr const char* kMatch =
    "tap Space\nframes 1\ntap Enter\nframes 10\n"
    "press D\nframes 25\nrelease D\ntap R\nframes 5\n"
    "press Up\nframes 30\nrelease Up\npress RCtrl\nframes 2\nrelease RCtrl\n"
    "press A\nframes 80\nrelease A\nframes 10\n"
    "press Esc\nwait 50\nrelease Esc\ntap Enter\nwait 50\n"
    "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

class Replay : public ::testing::Test {
protected:
    support::TempDir game, files;
    void SetUp() override {
        support::CopyBuiltGame(game);
        // The session: a script, with the sound card, at a time of day of its own.
        const support::RunResult session = support::RunHeadless(
            game.path(), kMatch,
            {{"KORVELT_CLOCK", "13:14:15.16"},
             {"KORVELT_FRAMES", files.path() + "/session.log"},
             {"KORVELT_RECORD", files.path() + "/replay.txt"}});
        ASSERT_EQ(session.exit_code, 0) << session.err;
        session_out = session.out;
        const std::string log = files.Read("session.log");
        ASSERT_GE(std::count(log.begin(), log.end(), '\n'), 150);
    }
    std::string session_out;
};

TEST_F(Replay, ARecordingPlayedBackHeadlessShowsTheSameFrames) {
    support::TempDir second;
    support::CopyBuiltGame(second);
    // Another start time: the recording's clock lines give the match the same seed.
    const support::RunResult replay = support::RunHeadless(
        second.path(), files.Read("replay.txt"),
        {{"KORVELT_CLOCK", "02:00:00.00"}, {"KORVELT_FRAMES", files.path() + "/replay.log"}});
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_EQ(replay.out, session_out);
    EXPECT_EQ(files.Read("replay.log"), files.Read("session.log"));
    // The results reached the high-score file as they did in the session.
    EXPECT_EQ(second.Read("highscr.dat"), game.Read("highscr.dat"));
}

TEST(ReplayMachine, AGameThatRanOutOfHeapRunsOutOfItInTheReplay) {
    // With a heap of 128 KB the game ends before its first frame, run-time error 203; the
    // recording played back alone takes the heap from its header and ends the same way.
    support::TempDir game, replayed, files;
    support::CopyBuiltGame(game);
    support::CopyBuiltGame(replayed);
    const support::RunResult session = support::RunHeadless(
        game.path(), kMatch,
        {{"KORVELT_HEAP_KB", "128"},
         {"KORVELT_FRAMES", files.path() + "/session.log"},
         {"KORVELT_RECORD", files.path() + "/replay.txt"}});
    ASSERT_EQ(session.exit_code, 203) << session.err;
    EXPECT_NE(files.Read("replay.txt").find("#: heap 128\n"), std::string::npos);
    const support::RunResult replay = support::RunHeadless(
        replayed.path(), files.Read("replay.txt"), {{"KORVELT_FRAMES", files.path() + "/replay.log"}});
    EXPECT_EQ(replay.exit_code, 203) << replay.err;
    EXPECT_EQ(replay.err, session.err);
    EXPECT_EQ(files.Read("replay.log"), files.Read("session.log"));
}

TEST_F(Replay, ARecordingPlaysBackInTheWindowFrameForFrame) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir second;
    support::CopyBuiltGame(second);
    const support::RunResult replay = support::RunHeadless(
        second.path(), files.Read("replay.txt"),
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_FRAMES", files.path() + "/window.log"},
         {"KORVELT_RECORD", files.path() + "/again.txt"}});
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_EQ(files.Read("window.log"), files.Read("session.log"));
    // Recording the playback gives the recording back.
    EXPECT_EQ(files.Read("again.txt"), files.Read("replay.txt"));
}

TEST_F(Replay, AReplayWithoutItsKeysShowsOtherFrames) {
    // The frames depend on the recorded keys: dropping one group changes the match.
    std::string recording = files.Read("replay.txt");
    const size_t d = recording.find("byte 20\n");
    ASSERT_NE(d, std::string::npos) << recording;
    recording.erase(d, 8);
    support::TempDir second;
    support::CopyBuiltGame(second);
    support::RunHeadless(second.path(), recording,
                         {{"KORVELT_FRAMES", files.path() + "/changed.log"}});
    EXPECT_NE(files.Read("changed.log"), files.Read("session.log"));
}

}  // namespace
