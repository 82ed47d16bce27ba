// The headless host around small programs of its own: the timing of script events against
// frames, delays and key reads, the end of a script, the clock, the frame log, shots and
// recordings that play back frame for frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/session/console_font.h"
#include "host/session/display.h"
#include "host/session/frame_log.h"
#include "host/run.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

// What a program saw, for the test to check after it ended.
struct Observed {
    std::vector<int> key_seen_after;   // frame or delay count at which each key showed
    std::vector<uint8_t> keys;
    std::vector<pc::TimeOfDay> times;
    int frames = 0;
    int delays = 0;
};
Observed Seen;

uint8_t Frame[64000];

void ShowFrame(uint8_t fill) {
    for (uint32_t i = 0; i < sizeof Frame; ++i) Frame[i] = uint8_t(fill + i % 7);
    pc::CopyFrameToVideo(Frame);
    ++Seen.frames;
}

void TakeWaitingKeys(int at) {
    while (pc::BiosKeyWaiting()) {
        Seen.keys.push_back(pc::ReadKey());
        Seen.key_seen_after.push_back(at);
    }
}

// A loop like the match's: a frame, then a delay of 10 ms, 40 times, then the end.
void FrameLoopProgram() {
    for (int i = 1; i <= 40; ++i) {
        ShowFrame(uint8_t(i));
        TakeWaitingKeys(i * 2 - 1);
        pc::Delay(10);
        ++Seen.delays;
        TakeWaitingKeys(i * 2);
    }
    pc::Halt(0);
}

// The same loop, only looking: when a key first waits, when Shift is first held.
void PointsProgram() {
    int key_at = 0, shift_at = 0;
    for (int i = 1; i <= 40; ++i) {
        for (int half = 0; half < 2; ++half) {
            if (half == 0) ShowFrame(uint8_t(i));
            else pc::Delay(10);
            const int at = i * 2 - 1 + half;
            if (key_at == 0 && pc::BiosKeyWaiting()) key_at = at;
            if (shift_at == 0 && (pc::BiosShiftState() & pc::kShiftLeft) != 0) shift_at = at;
        }
    }
    Seen.key_seen_after = {key_at, shift_at};
    pc::Halt(0);
}

// Reads keys until the script ends it.
void KeyReadProgram() {
    pc::WriteLn("Hello, korvelt");
    pc::Write("Press any key...");
    for (;;) {
        Seen.keys.push_back(pc::ReadKey());
        Seen.times.push_back(pc::GetTime());
    }
}

void ClockProgram() {
    Seen.times.push_back(pc::GetTime());
    pc::Delay(1500);
    Seen.times.push_back(pc::GetTime());
    pc::ReadKey();
    Seen.times.push_back(pc::GetTime());
    pc::Halt(0);
}

// Frames whose content follows the keys and the time of day, for recordings.
void MixingProgram() {
    uint32_t state = 0;
    for (int i = 1; i <= 30; ++i) {
        if (i % 10 == 0) {
            const pc::TimeOfDay t = pc::GetTime();
            state = state * 31 + t.second * 100u + t.hundredths;
        }
        while (pc::BiosKeyWaiting()) state = state * 31 + pc::ReadKey();
        ShowFrame(uint8_t(state));
        pc::Delay(uint16_t(3 + i % 4));
    }
    pc::Halt(0);
}

// Ends with code 7 while an exit procedure waits for time and for a key, after the
// script has run out.
pc::ExitProcedure SavedExit = nullptr;
void WaitingExitProcedure() {
    pc::ExitProc = SavedExit;
    pc::Delay(5);
    ++Seen.delays;
    Seen.keys.push_back(pc::ReadKey());
}
void EndingProgram() {
    SavedExit = pc::ExitProc;
    pc::ExitProc = WaitingExitProcedure;
    ShowFrame(1);
    pc::Halt(7);
}

// Frames that show the card's port and the time of day, then an end its machine decides: a
// block of 200 KB (run-time error 203 on a smaller heap), and after an X a second block of
// 330 KB and a free of nothing (run-time error 204), which only a heap of 530 KB reaches.
void MachineBoundProgram() {
    uint32_t state = pc::In8(0x22E);   // the DSP's read status: FFh without a card
    bool x = false;
    for (int i = 1; i <= 6; ++i) {
        const pc::TimeOfDay t = pc::GetTime();
        state = state * 31 + t.second * 100u + t.hundredths;
        while (pc::BiosKeyWaiting()) {
            const uint8_t key = pc::ReadKey();
            x = x || key == 'x';
            state = state * 31 + key;
        }
        ShowFrame(uint8_t(state));
        pc::Delay(7);
    }
    pc::GetMem(200 * 1024);
    ShowFrame(1);
    if (x) {
        pc::GetMem(330 * 1024);
        ShowFrame(2);
        pc::FreeMem(nullptr, 16);
    }
    pc::Halt(0);
}

class HeadlessRun : public ::testing::Test {
protected:
    support::TempDir dir;
    std::string err;

    // A game directory holds the game's sprites' folder, though these programs read none.
    void SetUp() override {
        Seen = Observed{};
        dir.Write("gfx/.keep", "");
    }

    // Runs a program under the headless host with a script and settings.
    int Run(void (*program)(), const std::string& script,
            std::map<std::string, std::string> env = {}) {
        dir.Write("script.txt", script);
        env.emplace("KORVELT_VIDEO", "none");
        env.emplace("KORVELT_DIR", dir.path());
        env.emplace("KORVELT_INPUT", dir.path() + "/script.txt");
        env.emplace("KORVELT_CARD", "none");
        env.emplace("KORVELT_XMS_KB", "none");
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        char name[] = "korvelt";
        char* argv[] = {name, nullptr};
        testing::internal::CaptureStderr();
        const int code = RunKorvelt(1, argv, program);
        err = testing::internal::GetCapturedStderr();
        for (const auto& entry : env) unsetenv(entry.first.c_str());
        return code;
    }

    std::vector<std::string> Lines(const std::string& relative) {
        std::istringstream in(dir.Read(relative));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(HeadlessRun, KeysAfterFramesArriveInTheShowScreenThatEndsTheWait) {
    EXPECT_EQ(Run(FrameLoopProgram, "frames 3\ntap A\nframes 2\ntap B\nframes 100\n"), 0);
    ASSERT_EQ(Seen.keys, (std::vector<uint8_t>{'a', 'b'}));
    // Seen right after frame 3 (point 5 of the loop) and frame 5 (point 9).
    EXPECT_EQ(Seen.key_seen_after, (std::vector<int>{5, 9}));
}

TEST_F(HeadlessRun, KeysAfterAWaitArriveWhenThatTimeHasPassed) {
    // Each turn of the loop is 10 ms of delay; frames take no time headless.
    EXPECT_EQ(Run(FrameLoopProgram, "wait 35\ntap A\nwait 20\ntap B\nframes 100\n"), 0);
    ASSERT_EQ(Seen.keys, (std::vector<uint8_t>{'a', 'b'}));
    // 35 ms have passed at the end of the 4th delay; 20 more at the end of the 6th.
    EXPECT_EQ(Seen.key_seen_after, (std::vector<int>{8, 12}));
}

TEST_F(HeadlessRun, FrameTimeMovesTheVirtualClock) {
    EXPECT_EQ(Run(FrameLoopProgram, "wait 35\ntap A\nframes 100\n", {{"KORVELT_FRAME_MS", "10"}}),
              0);
    // Now a turn is 20 ms: 35 ms have passed at the end of the second delay.
    EXPECT_EQ(Seen.key_seen_after, (std::vector<int>{4}));
}

TEST_F(HeadlessRun, KeysAtTheStartArriveAtTheFirstPointAndPointsCount) {
    EXPECT_EQ(Run(PointsProgram, "tap A\npoints 4\npress LShift\nframes 100\n"), 0);
    // A at the first frame; then a delay, a frame, a delay and a frame for the 4 points.
    EXPECT_EQ(Seen.key_seen_after, (std::vector<int>{1, 5}));
}

TEST_F(HeadlessRun, TheFrameLogHasALinePerShowScreen) {
    EXPECT_EQ(Run(FrameLoopProgram, "frames 100\n", {{"KORVELT_FRAMES", dir.path() + "/f.log"}}),
              0);
    const std::vector<std::string> lines = Lines("f.log");
    ASSERT_EQ(lines.size(), 40u);
    for (int i = 1; i <= 40; ++i) {
        for (uint32_t p = 0; p < sizeof Frame; ++p) Frame[p] = uint8_t(i + p % 7);
        EXPECT_EQ(lines[size_t(i - 1)], host::FrameLogLine(uint32_t(i), Frame));
    }
}

TEST_F(HeadlessRun, AnExhaustedScriptEndsAtTheNextDelay) {
    EXPECT_EQ(Run(FrameLoopProgram, "frames 3\n"), 255);
    EXPECT_NE(err.find("input script ended"), std::string::npos) << err;
    EXPECT_EQ(Seen.frames, 3);
    EXPECT_EQ(Seen.delays, 2);
}

TEST_F(HeadlessRun, AnExhaustedScriptLeavesAnEndingProgramItsOwnCode) {
    EXPECT_EQ(Run(EndingProgram, "frames 1\n"), 7);
    EXPECT_EQ(Seen.delays, 1);
    EXPECT_EQ(Seen.keys, (std::vector<uint8_t>{0}));
    EXPECT_EQ(err.find("input script ended"), std::string::npos) << err;
}

TEST_F(HeadlessRun, AnExhaustedScriptEndsAtAKeyReadThatFindsNothing) {
    EXPECT_EQ(Run(KeyReadProgram, "type Ab\n"), 255);
    EXPECT_EQ(Seen.keys, (std::vector<uint8_t>{'A', 'b'}));
    EXPECT_NE(err.find("input script ended"), std::string::npos) << err;
}

TEST_F(HeadlessRun, AKeyReadWaitingForFramesThatCannotComeEndsTheProgram) {
    EXPECT_EQ(Run(KeyReadProgram, "tap A\nframes 1\ntap B\n"), 255);
    EXPECT_EQ(Seen.keys, (std::vector<uint8_t>{'a'}));
    EXPECT_NE(err.find("input script ended"), std::string::npos);
}

TEST_F(HeadlessRun, AWaitDuringAKeyReadPassesAtOnce) {
    EXPECT_EQ(Run(KeyReadProgram, "tap A\nwait 2500\ntap B\n", {{"KORVELT_CLOCK", "10:00:00.00"}}),
              255);
    ASSERT_EQ(Seen.times.size(), 2u);
    EXPECT_EQ(Seen.times[0].second, 0);
    EXPECT_EQ(Seen.times[1].second, 2);
    EXPECT_EQ(Seen.times[1].hundredths, 50);
}

TEST_F(HeadlessRun, TheClockStartsAtItsSettingAndTheScriptSetsIt) {
    // The wait ends inside the key read, after the 1.5 s delay.
    EXPECT_EQ(Run(ClockProgram, "wait 2000\nclock 23:59:59.95\ntap A\nwait 10\n",
                  {{"KORVELT_CLOCK", "01:02:03.04"}}),
              0);
    ASSERT_EQ(Seen.times.size(), 3u);
    auto same = [](pc::TimeOfDay t, int h, int m, int s, int c) {
        return t.hour == h && t.minute == m && t.second == s && t.hundredths == c;
    };
    EXPECT_TRUE(same(Seen.times[0], 1, 2, 3, 4));
    EXPECT_TRUE(same(Seen.times[1], 1, 2, 4, 54));
    EXPECT_TRUE(same(Seen.times[2], 23, 59, 59, 95));
}

TEST_F(HeadlessRun, ABreakEndsTheProgramAtTheKeyRead) {
    EXPECT_EQ(Run(KeyReadProgram, "tap A\nbreak\n"), 255);
    EXPECT_EQ(err.find("input script ended"), std::string::npos) << err;
}

TEST_F(HeadlessRun, AShotInTextModeShowsTheText) {
    const std::string shot = dir.path() + "/text.png";
    EXPECT_EQ(Run(KeyReadProgram, "shot " + shot + "\n"), 255);
    support::Png png;
    ASSERT_TRUE(png.Load(shot));
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    // "Hello, korvelt" in the first row, "Press any key..." in the second, in the font.
    const host::ConsoleFont& font = host::TextFont();
    const std::string rows[2] = {"Hello, korvelt", "Press any key..."};
    for (int row = 0; row < 2; ++row) {
        for (size_t column = 0; column < rows[row].size() + 2; ++column) {
            const uint8_t ch = column < rows[row].size() ? uint8_t(rows[row][column]) : ' ';
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const bool on = (font.glyphs[ch][size_t(y)] & (0x80 >> x)) != 0;
                    ASSERT_EQ(png.IndexAt(int(column) * 8 + x, row * 16 + y), on ? 7 : 0)
                        << "'" << ch << "' at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(HeadlessRun, ARecordingPlaysBackToTheSameFrames) {
    const std::string script =
        "tap A\nframes 4\ntype Hi\nwait 40\ntap Up\nframes 3\nclock 12:00:00.00\n"
        "tap Esc\nframes 30\n";
    EXPECT_EQ(Run(MixingProgram, script,
                  {{"KORVELT_FRAMES", dir.path() + "/first.log"},
                   {"KORVELT_RECORD", dir.path() + "/rec.txt"},
                   {"KORVELT_CLOCK", "08:30:00.00"}}),
              0);
    const std::string recording = dir.Read("rec.txt");
    EXPECT_NE(recording.find("points "), std::string::npos) << recording;
    EXPECT_NE(recording.find("byte 1E 9E"), std::string::npos) << recording;
    EXPECT_NE(recording.find("clock 12:00:"), std::string::npos) << recording;

    // Played back at another time of day: the recorded clock readings hold.
    EXPECT_EQ(Run(MixingProgram, recording,
                  {{"KORVELT_FRAMES", dir.path() + "/second.log"},
                   {"KORVELT_CLOCK", "17:45:00.00"}}),
              0);
    ASSERT_EQ(Lines("first.log").size(), 30u);
    EXPECT_EQ(Lines("second.log"), Lines("first.log"));

    // Without the recording the frames differ: the keys matter.
    EXPECT_EQ(Run(MixingProgram, "frames 31\n", {{"KORVELT_FRAMES", dir.path() + "/third.log"}}),
              0);
    EXPECT_NE(Lines("third.log"), Lines("first.log"));
}

TEST_F(HeadlessRun, ARecordingPlaysBackOnTheMachineItWasRecordedOn) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> machine;
        const char* script;
        int code;
    };
    const Case cases[] = {
        {"a heap too small", {{"KORVELT_HEAP_KB", "128"}}, "tap A\nframes 20\n", 203},
        {"the largest heap", {{"KORVELT_HEAP_KB", "576"}, {"KORVELT_XMS_KB", "64"}}, "tap X\nframes 20\n", 204},
        {"no card, no XMS, a clock",
         {{"KORVELT_HEAP_KB", "300"}, {"KORVELT_CARD", "none"}, {"KORVELT_CLOCK", "12:34:56.78"}},
         "tap A\nframes 20\n", 0},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> env = c.machine;
        env.emplace("KORVELT_FRAMES", dir.path() + "/recorded.log");
        env.emplace("KORVELT_RECORD", dir.path() + "/rec.txt");
        EXPECT_EQ(Run(MachineBoundProgram, c.script, env), c.code) << c.name << ": " << err;
        ASSERT_GE(Lines("recorded.log").size(), 6u) << c.name;
        // The recording alone: the machine comes from its header, and the program ends
        // where it did, after the same frames.
        EXPECT_EQ(Run(MachineBoundProgram, dir.Read("rec.txt"), {{"KORVELT_FRAMES", dir.path() + "/replay.log"}}),
                  c.code)
            << c.name << ": " << err;
        EXPECT_EQ(Lines("replay.log"), Lines("recorded.log")) << c.name;
    }
}

TEST_F(HeadlessRun, BadSettingsStopBeforeTheProgramRuns) {
    EXPECT_EQ(Run(FrameLoopProgram, "frames 1\n", {{"KORVELT_CARD", "A220 banana"}}), 2);
    EXPECT_NE(err.find("KORVELT_CARD"), std::string::npos) << err;
    EXPECT_EQ(Seen.frames, 0);
    EXPECT_EQ(Run(FrameLoopProgram, "tap A\nframes x\n"), 2);
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    EXPECT_EQ(Seen.frames, 0);
}

}  // namespace
