// The shared fixtures themselves: the headless runner, PNG reading, the fake host's clock.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

TEST(RunHeadless, ReportsExitCodeAndBothOutputStreams) {
    // A game directory with an empty gfx folder: the program stops at its first sprite
    // with error 2.
    support::TempDir game;
    std::filesystem::create_directory(game.path() + "/gfx");
    const support::RunResult run = support::RunHeadless(game.path(), "tap Enter\n");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.out.find("Loading images...\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Runtime error 2: File not found (gfx\\bomba.imm)"), std::string::npos) << run.err;
    // The message must be on the error stream alone, which also shows that the runner keeps the
    // two streams apart.
    EXPECT_EQ(run.out.find("Runtime error"), std::string::npos);
}

TEST(RunHeadless, EnvironmentOverridesReachTheProgram) {
    support::TempDir game;
    support::CopyBuiltGame(game);
    // Makes sure the game data is in place, so that the failure below comes from the small heap
    // and not from an empty folder.
    ASSERT_TRUE(game.Exists("options.dat"));
    // Too little heap for the two screen buffers.
    const support::RunResult run =
        support::RunHeadless(game.path(), "tap Enter\n", {{"KORVELT_HEAP_KB", "64"}});
    // Heap overflow is the proof that the 64 reached the program.
    EXPECT_EQ(run.exit_code, 203);
    EXPECT_NE(run.err.find("Runtime error 203: Heap overflow error"), std::string::npos) << run.err;
}

TEST(RunHeadless, AnExhaustedScriptEndsTheProgramWith255) {
    support::TempDir game;
    support::CopyBuiltGame(game);
    // No card, so nothing waits before the prompt's key read finds the script empty.
    const support::RunResult run =
        support::RunHeadless(game.path(), "# nothing to type\n", {{"KORVELT_CARD", "none"}});
    EXPECT_EQ(run.exit_code, 255);
    // The prompt in the output shows that the program got as far as waiting for a key before the
    // script ran out.
    EXPECT_NE(run.out.find("Press any key..."), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("input script ended"), std::string::npos) << run.err;
}

TEST(Png, IndexAtFindsTheDefaultPaletteColour) {
    support::TempDir dir;
    const int width = 4, height = 2;
    const int indices[width * height] = {0, 1, 4, 15, 40, 100, 200, 255};
    std::vector<uint8_t> rgb;
    for (const int index : indices) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t v = pc::kDefaultPalette[index][c];
            // Widens a 6-bit palette component to 8 bits by repeating its top bits below: 63
            // becomes 255, where a plain shift would stop at 252, and 32 becomes 130.
            rgb.push_back(uint8_t((v << 2) | (v >> 4)));
        }
    }
    // One step in the red byte is enough: the -1 expected below means that a near colour does not
    // count as a match.
    rgb[3 * 3 + 0] ^= 1;   // pixel (3, 0) matches no palette colour
    png_image image;
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    const std::string path = dir.path() + "/shot.png";
    // A row stride of 0 means tightly packed rows, which is how rgb was filled; RGB needs no
    // colour map, hence the null.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));

    support::Png png;
    ASSERT_TRUE(png.Load(path));
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, height);
    EXPECT_EQ(png.IndexAt(1, 0), 1);
    EXPECT_EQ(png.IndexAt(2, 0), 4);
    EXPECT_EQ(png.IndexAt(3, 0), -1);
    EXPECT_EQ(png.IndexAt(0, 1), 40);
    EXPECT_EQ(png.IndexAt(1, 1), 100);
    EXPECT_EQ(png.IndexAt(2, 1), 200);
    // x = 4 is one past the row. Without a bounds check it would run on into pixel (0, 1) and give
    // 40.
    EXPECT_EQ(png.IndexAt(4, 0), -1);   // outside
    // Black is shared by several entries: the lowest wins.
    EXPECT_EQ(png.IndexAt(0, 0), 0);
    // This pixel was written from entry 255 and reads back as 0, so a test cannot tell entries of
    // equal colour apart.
    EXPECT_EQ(png.IndexAt(3, 1), 0);
    EXPECT_FALSE(png.Load(dir.path() + "/missing.png"));
}

TEST(FakeHost, TheTimeOfDayMovesWithTheDelays) {
    support::Machine machine;
    machine.host.time_of_day_hundredths = 100;   // 00:00:01.00
    // The clock stands at 1.999 s, shown as 99 hundredths. The odd 9 ms must be kept: only then
    // does 1 ms more reach 2.00.
    pc::Delay(999);
    EXPECT_EQ(pc::GetTime().hundredths, 99);
    pc::Delay(1);
    EXPECT_EQ(pc::GetTime().second, 2);
    EXPECT_EQ(pc::GetTime().hundredths, 0);
}

TEST(TempDir, WritesReadsAndCleansUp) {
    // Declared outside the block, so the name is still known once the folder's owner is gone.
    std::string path;
    {
        support::TempDir dir;
        path = dir.path();
        // The length is given because the text has a zero byte inside; without it the string would
        // end after "x". The folders a and b do not exist yet, so Write has to make them.
        dir.Write("a/b/c.txt", std::string("x\0y", 3));
        EXPECT_TRUE(dir.Exists("a/b/c.txt"));
        EXPECT_EQ(dir.Read("a/b/c.txt"), std::string("x\0y", 3));
        EXPECT_FALSE(dir.Exists("a/b/d.txt"));
    }
    support::TempDir probe;
    EXPECT_NE(probe.path(), path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
