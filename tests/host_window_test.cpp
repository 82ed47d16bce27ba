// The window host on an X display (./check runs the tests under Xvfb): its screenshot key
// writes what the display shows and never reaches the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host_shots.h"
#include "host/window/output_level.h"
#include "support/test_support.h"

namespace {

TEST(Window, F12WritesTheTextScreenIntoCaptureAndStaysWithTheHost) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // The screenshot key is pressed once the window is up; the script then breaks off at
    // the prompt, which F12 must not have passed.
    const support::RunResult run = support::RunHeadless(
        dir.path(), "wait 200\nbreak\n",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_WINDOW_KEYS", "F12"},
         {"KORVELT_FRAMES", dir.path() + "/frames.log"},
         {"KORVELT_RECORD", dir.path() + "/rec.txt"}});
    ASSERT_EQ(run.exit_code, 255) << run.err;
    EXPECT_EQ(run.out.substr(run.out.size() - 16), "Press any key...");
    EXPECT_EQ(dir.Read("frames.log"), "");
    const std::string recording = dir.Read("rec.txt");
    EXPECT_NE(recording.find("byte 1D E0 46 E0 C6 9D"), std::string::npos) << recording;
    // F12 (58h) is the host's: no byte of it reached the keyboard.
    std::istringstream lines(recording);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("byte ", 0) == 0) {
            EXPECT_EQ(line.find(" 58"), std::string::npos) << line;
        }
    }

    support::Png png;
    ASSERT_TRUE(png.Load(dir.path() + "/capture/korvelt-0001.png"));
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    const std::vector<std::string> rows = hosttest::ReadTextShot(png);
    std::istringstream out(run.out);
    std::vector<std::string> printed;
    for (std::string line; std::getline(out, line);) printed.push_back(line);
    ASSERT_GE(printed.size(), 2u);
    for (size_t i = 0; i < printed.size(); ++i) EXPECT_EQ(rows[i], printed[i]) << i;
    EXPECT_EQ(rows[printed.size() - 1], "Press any key...");
}

TEST(Window, KeysOfTheWindowReachTheGameAsScanCodes) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // Space typed into the window passes the prompt; Up goes to the menu as E0 48.
    const support::RunResult run = support::RunHeadless(
        dir.path(), "wait 2500\nbreak\n",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_WINDOW_KEYS", "Space frame Up"},
         {"KORVELT_FRAMES", dir.path() + "/frames.log"},
         {"KORVELT_RECORD", dir.path() + "/rec.txt"}});
    EXPECT_EQ(run.exit_code, 255) << run.err;
    EXPECT_FALSE(dir.Read("frames.log").empty());
    const std::string recording = dir.Read("rec.txt");
    EXPECT_NE(recording.find("byte 39 B9"), std::string::npos) << recording;
    EXPECT_NE(recording.find("byte E0 48 E0 C8"), std::string::npos) << recording;
}

TEST(Window, ARecordingOfTheWindowReplaysHeadlessFrameForFrame) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir first, second, files;
    support::CopyBuiltGame(first);
    support::CopyBuiltGame(second);
    // Through the prompt, down to "exit" one frame after another, and out.
    const support::RunResult window = support::RunHeadless(
        first.path(), "",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_WINDOW_KEYS", "Space frame Down frame Down frame Down frame Enter"},
         {"KORVELT_FRAMES", files.path() + "/window.log"},
         {"KORVELT_RECORD", files.path() + "/rec.txt"}});
    ASSERT_EQ(window.exit_code, 0) << window.err;
    const support::RunResult replay = support::RunHeadless(
        second.path(), files.Read("rec.txt"), {{"KORVELT_FRAMES", files.path() + "/replay.log"}});
    EXPECT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_EQ(replay.out, window.out);
    const std::string log = files.Read("window.log");
    EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 4);
    EXPECT_EQ(files.Read("replay.log"), log);
}

TEST(Window, TheCardsOutputReachesTheAudioDeviceWholeAtThePlayersLevel) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    struct Card {
        const char* setting;
        bool sixteen_bit;
    };
    for (const Card& c : {Card{"A220 I7 D1 H5 V4.05", true}, Card{"A220 I7 D1 V3.02", false}}) {
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        // SDL's disk driver stands in for the sound device: 16-bit samples into a file. Beside
        // it the card's own output goes into a WAV file. A key in the menu starts the menu sound.
        const std::string device = dir.path() + "/device.raw";
        const support::RunResult run = support::RunHeadless(
            dir.path(), "tap Space\ntap Down\nwait 1500\nbreak\n",
            {{"KORVELT_VIDEO", "window"},
             {"KORVELT_CARD", c.setting},
             {"KORVELT_AUDIO", "wav:" + dir.path() + "/card.wav"},
             {"SDL_AUDIODRIVER", "disk"},
             {"SDL_DISKAUDIOFILE", device}});
        EXPECT_EQ(run.exit_code, 255) << run.err;
        // Silence may be shortened or lengthened on the way; every sample of sound arrives, in
        // order, through the output stage's default gain (one voice stays below its limiter),
        // while the WAV keeps the card's own samples.
        const auto sound = [](const std::string& bytes) {
            std::vector<int16_t> samples;
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                const int16_t v = int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
                if (v != 0) samples.push_back(v);
            }
            return samples;
        };
        const std::string card = dir.Read("card.wav");
        ASSERT_GT(card.size(), 44u) << c.setting;
        const std::vector<int16_t> played = sound(dir.Read("device.raw"));
        std::vector<int16_t> expected = sound(card.substr(44));
        host::OutputLevel level;
        level.SetCard(c.sixteen_bit, 22050);
        level.Apply(expected.data(), uint32_t(expected.size()));
        EXPECT_EQ(played, expected) << c.setting;
        // The menu sound is a single voice near full scale in its 8-bit data: near -6 dBFS.
        int peak = 0;
        for (int16_t v : played) peak = std::max(peak, std::abs(int(v)));
        EXPECT_NEAR(20 * std::log10(peak / 32768.0), -6.0, 1.0) << c.setting;
    }
}

TEST(Window, F12InGraphicsModeWritesTheFrameThroughThePalette) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const support::RunResult run = support::RunHeadless(
        dir.path(), "tap Space\nwait 2500\nbreak\n",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_WINDOW_KEYS", "frame F12"},
         {"KORVELT_FRAMES", dir.path() + "/frames.log"}});
    EXPECT_EQ(run.exit_code, 255) << run.err;
    ASSERT_FALSE(dir.Read("frames.log").empty()) << "the menu shows frames";
    support::Png png;
    ASSERT_TRUE(png.Load(dir.path() + "/capture/korvelt-0001.png")) << run.err;
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    // Every pixel is a colour of the palette, and the frame is not one flat colour.
    int first = png.IndexAt(0, 0), different = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int index = png.IndexAt(x, y);
            ASSERT_GE(index, 0) << x << "," << y;
            different += index != first;
        }
    }
    EXPECT_GT(different, 0);
}

}  // namespace
