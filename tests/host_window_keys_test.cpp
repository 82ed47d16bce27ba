// The window's own keys and settings under Xvfb: Pause freezes the virtual PC, a player's
// key can be moved in the config file, and a missing display or sound device is told in
// one line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/latency_events.h"
#include "support/test_support.h"

namespace {

// Runs the built game as a child process and judges it from what it leaves behind: exit code,
// output, key recording, config file, screenshots and logs. Each test copies the game into its own
// temporary directory and steers it through KORVELT_ variables and a script or key list. Where the
// program ends by itself, the test waits for its result and then checks it. The two pause tests
// instead start it in the background, poll its latency log up to a deadline, and kill and reap it
// before asserting. Tests that need an X display skip when DISPLAY is unset; the one about a
// missing display removes the variable itself.
size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(WindowKeys, AKeyMovedInTheConfigFileSendsTheGameKeyItStandsForAndF11IsRemembered) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // The comment line is there to survive: the file is compared whole at the end, after F11 has
    // added its own setting.
    dir.Write("korvelt.cfg", "# red's down on J\nred_down = J\n");
    // J three times from "play" is "exit": the game ends the normal way.
    const support::RunResult run = support::RunHeadless(
        dir.path(), "wait 20000\nbreak\n",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_CONFIG", dir.path() + "/korvelt.cfg"},
         {"KORVELT_WINDOW_KEYS", "Space frame F11 J J J Enter"},
         {"KORVELT_RECORD", dir.path() + "/rec.txt"}});
    // The script's break is only a fallback; runs that end by it exit with 255 in the tests below.
    // So 0 means the J presses reached "exit" before the 20000 wait was over.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string recording = dir.Read("rec.txt");
    // Down arrow in PC scancodes: E0 50 is the press, E0 D0 the release (50h + 80h = D0h). Red's
    // down is that arrow by default, so the game sees its usual key.
    EXPECT_NE(recording.find("byte E0 50 E0 D0"), std::string::npos) << recording;
    // 24h is the scancode for pressing J; the space in front makes the match start at a byte.
    EXPECT_EQ(recording.find(" 24"), std::string::npos) << "J's own code reached the game\n" << recording;
    // F11's full screen is remembered for the next start; the rest of the file stays.
    EXPECT_EQ(dir.Read("korvelt.cfg"), "# red's down on J\nred_down = J\nfullscreen = yes\n");
}

TEST(WindowKeys, PauseAndTheVolumeKeysStayWithTheHostAndTheirFiguresOutOfShots) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // The volume figure is on the window when F12 and the script's shot are taken.
    const support::RunResult run = support::RunHeadless(
        dir.path(), "wait 600\nshot " + dir.path() + "/script.png\nwait 300\nbreak\n",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_WINDOW_KEYS", "F9 F9 F8 F7 Pause ms:200 Pause F12"},
         {"KORVELT_RECORD", dir.path() + "/rec.txt"}});
    // Reaching the script's break gives 255. This is an ASSERT because the recording and both
    // pictures read below come from a finished run.
    ASSERT_EQ(run.exit_code, 255) << run.err;
    const std::string recording = dir.Read("rec.txt");
    std::istringstream lines(recording);
    for (std::string line; std::getline(lines, line);) {
        // Only lines that start with "byte " are searched for codes. A release is the press code
        // plus 80h, so F7's 41h comes back as C1h; that is why C1 to C3 are in the list too.
        if (line.rfind("byte ", 0) != 0) continue;
        // F7, F8, F9 (41h..43h) and Pause (E1h ...) are the host's.
        for (const char* code : {" 41", " 42", " 43", " E1", " C1", " C2", " C3"})
            EXPECT_EQ(line.find(code), std::string::npos) << line;
    }
    support::Png by_key, by_script;
    ASSERT_TRUE(by_key.Load(dir.path() + "/capture/korvelt-0001.png"));
    ASSERT_TRUE(by_script.Load(dir.path() + "/script.png"));
    // The width is checked on its own because comparing the two shots would not notice a wrong
    // size they share.
    EXPECT_EQ(by_key.width, 640);
    // The shots are taken at different moments, so equality also needs a picture that stands
    // still. The script sends the game no key that could change it.
    EXPECT_TRUE(by_key.rgb == by_script.rgb) << "the shot holds more than the display";
}

using support::LatencyEvent;

TEST(WindowKeys, PauseFreezesTheMatchAndPauseAgainGoesOn) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string log = dir.path() + "/latency.log";
    // A match starts; a few frames in, Pause for 1.5 s, then Pause again.
    const pid_t child = support::StartBinary(
        dir.path(), {{"KORVELT_DIR", dir.path()},
                     {"KORVELT_AUDIO", "none"},
                     {"KORVELT_CARD", "none"},
                     {"KORVELT_LATENCY_LOG", log},
                     {"KORVELT_FRAMES", dir.path() + "/frames.log"},
                     {"KORVELT_WINDOW_KEYS", "Space frame Enter frame frame frame frame Pause ms:1500 Pause"}});
    ASSERT_GT(child, 0);
    support::PauseSpan span;
    // The log is read and split afresh on each pass, and span keeps the latest result. Ten frames
    // after the pause end the wait early; otherwise the loop gives up after 30 s and the first
    // ASSERT below reports it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        span = support::SplitAtPause(support::ReadLatencyLog(dir.path() + "/latency.log"));
        if (span.after >= 10) break;
    }
    // Killed and reaped before the checks, since a failing ASSERT leaves the test at once and the
    // game would stay running.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_GE(span.after, 10u) << "no frames after the pause";
    // The key list has four frame steps between Enter and Pause.
    EXPECT_GE(span.before, 4u);
    EXPECT_EQ(span.during, 0u);
    // Times are in microseconds: 1.4 s is asked of a 1.5 s pause, which leaves 100 ms for timing
    // jitter.
    EXPECT_GE(span.resumed_at - span.paused_at, 1400000u);
    // The frame log has no gap either: the game went on with its next frame.
    std::istringstream frames(dir.Read("frames.log"));
    // Frame numbers must run 1, 2, 3 and so on. With 1, 2, 4 the third line is compared with 3 and
    // fails. The crc is read only to get to the next number.
    uint32_t expected = 1, number = 0;
    for (std::string crc; frames >> number >> crc; ++expected) ASSERT_EQ(number, expected);
}

TEST(WindowKeys, ThePadsGuideButtonPausesToo) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const pid_t child = support::StartBinary(
        dir.path(), {{"KORVELT_DIR", dir.path()},
                     {"KORVELT_AUDIO", "none"},
                     {"KORVELT_CARD", "none"},
                     {"KORVELT_LATENCY_LOG", dir.path() + "/latency.log"},
                     {"KORVELT_WINDOW_PADS", "plug 1+a 1-a frame 1+a match 1-a frame*5 1+guide 1-guide"}});
    ASSERT_GT(child, 0);
    // Once paused, a second with no frame.
    uint64_t paused_at = 0;
    // Filled only after the extra second, so that it also holds frames drawn after the pause.
    std::vector<LatencyEvent> events;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // paused_at doubles as the flag: 0 means no pause event has been logged yet. Guide is pressed
    // only once, so nothing resumes the game afterwards.
    while (paused_at == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const LatencyEvent& event : support::ReadLatencyLog(dir.path() + "/latency.log"))
            if (event.what == "pause") paused_at = event.us;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    events = support::ReadLatencyLog(dir.path() + "/latency.log");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_NE(paused_at, 0u) << "Guide did not pause";
    size_t frames_before = 0;
    for (const LatencyEvent& event : events) {
        if (event.what != "frame") continue;
        EXPECT_LT(event.us, paused_at) << "a frame while paused";
        ++frames_before;
    }
    // The pad list has frame*5 just before Guide, so at least five frames must come before the
    // pause.
    EXPECT_GE(frames_before, 5u);
}

TEST(WindowHost, WithoutADisplayItEndsAtOnceWithOneLine) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const auto started = std::chrono::steady_clock::now();
    // env -u strips the display variables from the child alone, so this works even when the tests
    // themselves run under Xvfb. SDL_VIDEODRIVER goes too, so that no driver counts as chosen by
    // the user.
    const support::RunResult run = support::RunCommand(
        dir.path(), std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '") + KORVELT_BINARY + "'",
        {{"KORVELT_DIR", dir.path()}, {"KORVELT_CONFIG", "none"}}, 30);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("KORVELT_VIDEO=none"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("xvfb-run"), std::string::npos) << run.err;
    // The game's first prompt must not appear: the program has to stop before the game starts.
    EXPECT_EQ(run.out.find("Press any key"), std::string::npos);

    // A driver the user named that finds no display is what the line names.
    const support::RunResult x11 = support::RunCommand(
        dir.path(), std::string("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 '") + KORVELT_BINARY + "'",
        {{"KORVELT_DIR", dir.path()}, {"KORVELT_CONFIG", "none"}}, 30);
    EXPECT_EQ(x11.exit_code, 2) << x11.err;
    EXPECT_EQ(Lines(x11.err), 1u) << x11.err;
    // rfind with position 0 tests for a prefix. The text stops at the bracket, leaving the reason
    // inside it open.
    EXPECT_EQ(x11.err.rfind("korvelt: SDL_VIDEODRIVER=x11: no window can be opened (", 0), 0u) << x11.err;
    EXPECT_NE(x11.err.find("KORVELT_VIDEO=none (--headless) runs without one\n"), std::string::npos) << x11.err;

    // Named by the user, the driver that shows nothing is taken.
    const support::RunResult named = support::RunHeadless(
        dir.path(), "wait 300\nbreak\n",
        {{"KORVELT_VIDEO", "window"}, {"KORVELT_AUDIO", "none"}, {"SDL_VIDEODRIVER", "offscreen"}});
    // 255 is the script's break, so the run lasted to its end, and the prompt shows the game
    // really started.
    EXPECT_EQ(named.exit_code, 255) << named.err;
    EXPECT_NE(named.out.find("Press any key..."), std::string::npos);
}

TEST(WindowHost, NoSoundDeviceIsOneLineAndTheGamePlaysOnSilently) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const support::RunResult run = support::RunHeadless(
        dir.path(), "tap Space\nwait 500\nbreak\n",
        {{"KORVELT_VIDEO", "window"}, {"SDL_AUDIODRIVER", "bogus"},
         {"KORVELT_FRAMES", dir.path() + "/frames.log"}});
    EXPECT_EQ(run.exit_code, 255) << run.err;
    // The whole of stderr is compared, so any further line fails as well. KORVELT_AUDIO=none is
    // left out of this run so that opening a sound device is really tried.
    EXPECT_EQ(run.err, "korvelt: no sound device (Audio target 'bogus' not available); the game plays on "
                       "silently\n");
    // A frame log with content shows the game went on drawing without sound.
    EXPECT_FALSE(dir.Read("frames.log").empty());
    // ALSA without a card: SDL's reason in the one line, none of the library's own noise.
    const support::RunResult alsa = support::RunHeadless(
        dir.path(), "tap Space\nwait 500\nbreak\n", {{"KORVELT_VIDEO", "window"}, {"SDL_AUDIODRIVER", "alsa"}});
    EXPECT_EQ(alsa.exit_code, 255) << alsa.err;
    EXPECT_EQ(alsa.err.find("ALSA lib"), std::string::npos) << alsa.err;
    // At most one line rather than exactly one: where ALSA does find a card there is nothing to
    // report.
    EXPECT_LE(Lines(alsa.err), 1u) << alsa.err;
}

}  // namespace
