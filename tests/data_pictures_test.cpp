// Picture files: groups drawn at an origin, colour 0 included, read afresh every time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/pictures.h"
#include "graphics/video.h"
#include "guarded_screen.h"
#include "support/test_support.h"

namespace {

// Writes small text files of x, y and colour groups, loads them with LoadPicture and compares the
// whole screen with a list of expected pixels. The screen is first filled with 55h, so a pixel
// drawn in colour 0 differs from one never touched. Guards around the buffer are checked where
// groups fall off the screen, and loads that end the program run through ExitCodeOf.
constexpr uint8_t kBackground = 0x55;

struct Pixel {
    int x, y, colour;   // screen position
};

struct PictureCase {
    const char* what;
    std::string bytes;
    int16_t x, y;                // origin
    std::vector<Pixel> drawn;    // in file order; later ones cover earlier ones
};

// RunLoadPicture takes no arguments, so the file name reaches it through this variable.
std::string g_file;
void RunLoadPicture() {
    static std::vector<uint8_t> screen(ScreenSize);
    LoadPicture(g_file, 0, 0, screen.data());
}

class PicturesTest : public ::testing::Test {
protected:
    support::Machine machine;
    datatest::GuardedScreen screen;
    // Must stay below screen, since members are initialised in the order they are declared.
    uint8_t* target = screen.target();

    // Tests also call this themselves to get a fresh background partway through.
    void SetUp() override { std::memset(target, kBackground, ScreenSize); }
    std::vector<uint8_t> Screen() const { return {target, target + ScreenSize}; }
    static std::vector<uint8_t> Expected(const std::vector<Pixel>& drawn) {
        std::vector<uint8_t> screen(ScreenSize, kBackground);
        // No range check here, so the expected pixels must lie on the screen. Later entries
        // overwrite earlier ones, as in the file.
        for (const Pixel& p : drawn) screen[size_t(320 * p.y + p.x)] = uint8_t(p.colour);
        return screen;
    }
};

TEST_F(PicturesTest, DrawingCases) {
    // Origin (138, 20) plus group (181, 179) is (319, 199), the last pixel. Only the low 8 bits
    // count: x 256 becomes 0, x -1 becomes 255 and colour 263 becomes 7.
    const PictureCase cases[] = {
        {"empty file", "", 138, 20, {}},
        {"only blanks and line ends", "\r\n \t\r\n", 138, 20, {}},
        {"groups at the origin", "0 0 15 181 179 1\r\n", 138, 20, {{138, 20, 15}, {319, 199, 1}}},
        {"a line end after a complete group", "1 2 3\r\n", 136, 170, {{137, 172, 3}}},
        {"x and y then a line end: drawn in colour 0", "1 2 3\r\n4 5\r\n", 10, 10,
         {{11, 12, 3}, {14, 15, 0}}},
        {"x and y and nothing more: nothing drawn", "1 2 3\r\n4 5", 10, 10, {{11, 12, 3}}},
        {"colour 0 overwrites", "5 5 0", 0, 0, {{5, 5, 0}}},
        {"a later group covers an earlier one", "3 3 9 3 3 8", 0, 0, {{3, 3, 8}}},
        {"low 8 bits", "256 1 7 -1 2 -1 3 3 263", 0, 0, {{0, 1, 7}, {255, 2, 255}, {3, 3, 7}}},
        {"data after 1Ah is ignored", "1 1 5\x1a" "2 2 6\r\n", 0, 0, {{1, 1, 5}}},
    };
    for (const PictureCase& c : cases) {
        SetUp();
        machine.dir.Write("pic.dat", c.bytes);
        LoadPicture("pic.dat", c.x, c.y, target);
        EXPECT_EQ(Screen(), Expected(c.drawn)) << c.what;
    }
}

TEST_F(PicturesTest, PixelsOffTheScreenAreSkipped) {
    // Off the right edge would be the next row's start, off the bottom outside the buffer.
    machine.dir.Write("pic.dat", "0 0 1 20 0 2 0 10 3 19 9 4 30 30 5\r\n");
    // From (300, 190), x 20 gives column 320 and y 10 gives row 200, both just outside; (19, 9)
    // still lands on the last pixel.
    LoadPicture("pic.dat", 300, 190, target);
    EXPECT_EQ(Screen(), Expected({{300, 190, 1}, {319, 199, 4}}));
    EXPECT_TRUE(screen.GuardsIntact());

    SetUp();
    machine.dir.Write("pic.dat", "0 0 1 5 5 2 10 10 3\r\n");
    LoadPicture("pic.dat", -5, -5, target);
    EXPECT_EQ(Screen(), Expected({{0, 0, 2}, {5, 5, 3}}));
    // The screen is not refilled, so an unchanged picture shows that this extreme origin draws
    // nothing.
    LoadPicture("pic.dat", -32768, 32767, target);
    EXPECT_EQ(Screen(), Expected({{0, 0, 2}, {5, 5, 3}}));
    EXPECT_TRUE(screen.GuardsIntact());
}

TEST_F(PicturesTest, TheFileIsReadAfreshEachTime) {
    machine.dir.Write("title.dat", "0 0 1\r\n");
    LoadPicture("title.dat", 138, 20, target);
    machine.dir.Write("title.dat", "1 0 2\r\n");
    LoadPicture("title.dat", 138, 20, target);
    // The first pixel stays because loading does not clear the screen; the second appears only if
    // the new content was read.
    EXPECT_EQ(Screen(), Expected({{138, 20, 1}, {139, 20, 2}}));
}

TEST_F(PicturesTest, FileErrorsStop) {
    g_file = "zelvo.dat";
    // Has to run before the Write below creates the file.
    EXPECT_EQ(support::ExitCodeOf(RunLoadPicture), 2);
    EXPECT_NE(support::last_stderr.find("zelvo.dat"), std::string::npos);
    machine.dir.Write("zelvo.dat", "1 2 3\r\n4 5 6;\r\n");
    EXPECT_EQ(support::ExitCodeOf(RunLoadPicture), 106);
    EXPECT_NE(support::last_stderr.find("zelvo.dat"), std::string::npos);
}

}  // namespace
