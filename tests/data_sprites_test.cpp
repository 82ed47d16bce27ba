// Sprite files (.imm) and sprite drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "guarded_screen.h"
#include "support/test_support.h"

namespace {

// Writes sprite text into a temporary game directory, has the loaders parse it, and compares the
// resulting pixel bytes with an image built from a list of points. Loader failures run through
// argument-free wrappers, since the exit-code helper takes a plain function; the path reaches them
// in a shared global. Drawing is tested apart, on a screen filled with one known colour and fenced
// by guard bytes. The last test ties both halves together: loaded and generated sprites are drawn
// by the fast routines and by the pixel rule, and the two buffers must match. A sprite filled by
// hand has to be prepared after its pixels are set and before it is drawn.
struct Pixel {
    int x, y, colour;
};

// The bytes are a std::string so that a case can hold control codes; the text name is printed when
// a case fails, because the loop runs them all in one test.
struct ParseCase {
    const char* what;
    std::string bytes;
    std::vector<Pixel> pixels;   // every pixel that is not 0 afterwards
};

// The sprite a list of pixels describes, stored column by column.
std::vector<uint8_t> Expected(int size, const std::vector<Pixel>& pixels) {
    // Sprites are stored by column, so the index is size * x + y: in a 10x10 sprite the point 9, 0
    // is byte 90, while 0, 9 is byte 9. A later point on the same place replaces the earlier one.
    std::vector<uint8_t> sprite(size_t(size * size), 0);
    for (const Pixel& p : pixels) sprite[size_t(size * p.x + p.y)] = uint8_t(p.colour);
    return sprite;
}

// Must be set before RunLoadSprite6 or RunLoadSprite10 is handed to ExitCodeOf, which passes no
// arguments on.
std::string g_file;
void RunLoadSprite6() {
    static Sprite6 sprite;
    LoadSprite6(g_file, sprite);
}
void RunLoadSprite10() {
    static Sprite10 sprite;
    LoadSprite10(g_file, sprite);
}
void RunLoadSprites() { LoadSprites(); }

class SpritesTest : public ::testing::Test {
protected:
    support::Machine machine;
};

TEST_F(SpritesTest, ParsingCases) {
    // A line end after x and y completes the group with colour 0, so "3 4 9" followed by "3 4" and
    // a line end wipes the 9; without the line end the group is dropped and the 9 stays. Low 8
    // bits: 256 becomes 0 and leaves its pixel transparent, 263 becomes 7, and 260 258 is the
    // place 4, 2. The control-code text is split into several literals because a hex escape would
    // otherwise swallow the digit after it.
    const ParseCase cases[] = {
        {"empty file", "", {}},
        {"only blanks and line ends", " \t\r\n\r\n  \n", {}},
        {"one group, column by column", "1 0 9", {{1, 0, 9}}},
        {"groups across lines, any order", "9 9 3\r\n0\r\n5 4\r\n2 3\r\n7\r\n",
         {{9, 9, 3}, {0, 5, 4}, {2, 3, 7}}},
        {"a line end after a complete group", "3 4 9\r\n", {{3, 4, 9}}},
        {"the last group is x and y then a line end: colour 0", "3 4 9\r\n3 4\r\n", {}},
        {"the last group is x and y and nothing more: nothing stored", "3 4 9\r\n3 4",
         {{3, 4, 9}}},
        {"the last group is only x", "3 4 9 5", {{3, 4, 9}}},
        {"the same pixel twice keeps the second colour", "2 2 10 2 2 11", {{2, 2, 11}}},
        {"a group of colour 0 makes its pixel transparent", "2 2 10 5 5 1 2 2 0", {{5, 5, 1}}},
        {"values keep their low 8 bits", "1 1 256 2 2 263 3 3 -1 260 258 7", {{2, 2, 7}, {3, 3, 255}, {4, 2, 7}}},
        {"data after 1Ah is ignored", "1 1 5\x1a 2 2 6", {{1, 1, 5}}},
        {"1Ah right after the colour", "1 1 5\x1a", {{1, 1, 5}}},
        {"1Ah after blanks", "1 1 5 \x1a", {{1, 1, 5}}},
        {"tabs, CR alone and control codes separate", "1\t2\r3\x01" "4\x1f" "5\x0c" "6",
         {{1, 2, 3}, {4, 5, 6}}},
        {"signs and leading zeros", "+01 -0 007", {{1, 0, 7}}},
    };
    for (const ParseCase& c : cases) {
        machine.dir.Write("gfx/test.imm", c.bytes);
        Sprite10 sprite;
        // A pixel the loader left alone would read 238 and fail the comparison, as no case expects
        // that colour.
        std::memset(&sprite, 0xEE, sizeof sprite);   // the loader clears it first
        LoadSprite10("gfx\\test.imm", sprite);
        EXPECT_EQ(std::vector<uint8_t>(sprite.pixels, sprite.pixels + 100), Expected(10, c.pixels)) << c.what;
    }
}

TEST_F(SpritesTest, Sprite6UsesItsOwnSize) {
    machine.dir.Write("gfx/small.imm", "5 5 1\r\n0 5 2\r\n5 0 3\r\n1 2 4\r\n");
    Sprite6 sprite;
    std::memset(&sprite, 0xEE, sizeof sprite);
    LoadSprite6("gfx\\small.imm", sprite);
    // The stride must be 6: the point 5, 0 is byte 30 here, where a stride of 10 would put it at
    // 50, past the 36 pixels.
    EXPECT_EQ(std::vector<uint8_t>(sprite.pixels, sprite.pixels + 36),
              Expected(6, {{5, 5, 1}, {0, 5, 2}, {5, 0, 3}, {1, 2, 4}}));
}

// Coordinates are cut to 8 bits before the range check, so -1 is refused as 255. In the last case
// the line end completes 12 3 with colour 0, and the place is still checked although the pixel
// would be transparent.
TEST_F(SpritesTest, FileErrorsStop) {
    const struct {
        const char* what;
        std::string bytes;   // "" with missing: no file at all
        bool missing;
        bool small;          // Sprite6 rather than Sprite10
        int code;
    } cases[] = {
        {"missing file", "", true, false, 2},
        {"a number with letters", "1 2 3\r\n4 5x 6\r\n", false, false, 106},
        {"a lone sign", "1 2 -\r\n", false, false, 106},
        {"x outside a 10x10 sprite", "10 0 5\r\n", false, false, 201},
        {"y outside a 10x10 sprite", "0 10 5", false, false, 201},
        {"x outside a 6x6 sprite", "6 0 5", false, true, 201},
        {"y outside a 6x6 sprite", "0 6 5", false, true, 201},
        {"a negative coordinate is 255", "-1 0 5", false, true, 201},
        {"an out-of-range pixel made transparent by the extra read", "0 0 1 12 3\r\n", false,
         false, 201},
    };
    machine.dir.Write("gfx/other.imm", "");   // the directory is there, the file is not
    for (const auto& c : cases) {
        if (c.missing) {
            g_file = "gfx\\nothere.imm";
        } else {
            machine.dir.Write("gfx/bad.imm", c.bytes);
            g_file = "gfx\\bad.imm";
        }
        EXPECT_EQ(support::ExitCodeOf(c.small ? RunLoadSprite6 : RunLoadSprite10), c.code)
            << c.what;
        // The message has to carry the path as the caller gave it, with the backslash.
        EXPECT_NE(support::last_stderr.find(g_file), std::string::npos)
            << c.what << ": " << support::last_stderr;
    }
}

// The counterpart of the last error case: the same numbers without the line end. The group is
// never completed, so 12 is not checked, the loader returns, and ExitCodeOf gives -1.
TEST_F(SpritesTest, AnIncompleteOutOfRangeGroupStoresNothingAndIsNoError) {
    machine.dir.Write("gfx/tail.imm", "0 0 1 12 3");
    g_file = "gfx\\tail.imm";
    EXPECT_EQ(support::ExitCodeOf(RunLoadSprite10), -1);
}

// A bare pixel pointer lets 6x6 and 10x10 sprites share one table; the size then gives both the
// stride and the number of bytes to compare.
struct Named {
    const char* file;
    uint8_t* sprite;   // its pixels
    int size;
};

TEST_F(SpritesTest, LoadSpritesFillsEachSpriteFromItsFile) {
    // The order matters twice: an entry's position gives the number written to its file, and the
    // missing-file check at the end relies on it being the loading order.
    const Named table[] = {
        {"bomba", MineSprite.pixels, 6},    {"sparosin", ShotLeft.pixels, 6},   {"sparodex", ShotRight.pixels, 6},
        {"sparogiu", ShotDown.pixels, 6},   {"sparosu", ShotUp.pixels, 6},      {"nemsu1", InsectUp1.pixels, 10},
        {"nemsu2", InsectUp2.pixels, 10},   {"nemgiu1", InsectDown1.pixels, 10}, {"nemgiu2", InsectDown2.pixels, 10},
        {"nemsin1", InsectLeft1.pixels, 10}, {"nemsin2", InsectLeft2.pixels, 10}, {"nemdex1", InsectRight1.pixels, 10},
        {"nemdex2", InsectRight2.pixels, 10}, {"p1su1", BlueUp1.pixels, 10},      {"p1su2", BlueUp2.pixels, 10},
        {"p1giu1", BlueDown1.pixels, 10},   {"p1giu2", BlueDown2.pixels, 10},   {"p1sin1", BlueLeft1.pixels, 10},
        {"p1sin2", BlueLeft2.pixels, 10},   {"p1dex1", BlueRight1.pixels, 10},  {"p1dex2", BlueRight2.pixels, 10},
        {"p2su1", RedUp1.pixels, 10},       {"p2su2", RedUp2.pixels, 10},       {"p2giu1", RedDown1.pixels, 10},
        {"p2giu2", RedDown2.pixels, 10},    {"p2sin1", RedLeft1.pixels, 10},    {"p2sin2", RedLeft2.pixels, 10},
        {"p2dex1", RedRight1.pixels, 10},   {"p2dex2", RedRight2.pixels, 10},   {"blocco", BlockSprite.pixels, 10},
        {"quadr1", HatchFrame1.pixels, 10}, {"quadr2", HatchFrame2.pixels, 10}, {"quadr3", HatchFrame3.pixels, 10},
        {"quadr4", HatchFrame4.pixels, 10}, {"quadr5", HatchFrame5.pixels, 10},
    };
    ASSERT_EQ(std::size(table), 35u);
    // Each file marks its own number at a place of its own.
    for (size_t i = 0; i < std::size(table); ++i) {
        // The place n % 6, n / 6 is different for each n and stays inside a 6x6 sprite up to n =
        // 35: entry 1 marks 1, 0 and entry 35 marks 5, 5. Two sprites loaded from each other's
        // files would therefore differ in both place and colour.
        const int n = int(i) + 1;
        machine.dir.Write(std::string("gfx/") + table[i].file + ".imm",
                          std::to_string(n % 6) + " " + std::to_string(n / 6) + " " +
                              std::to_string(n) + "\r\n");
    }
    LoadSprites();
    for (size_t i = 0; i < std::size(table); ++i) {
        const int n = int(i) + 1;
        const int size = table[i].size;
        EXPECT_EQ(std::vector<uint8_t>(table[i].sprite, table[i].sprite + size * size),
                  Expected(size, {{n % 6, n / 6, n}}))
            << table[i].file;
    }

    // The files are read in the table's order: with two missing, the first of them stops it.
    machine.dir.Write("gfx/p1su1.imm", "");
    // quadr2 is the 32nd entry and nemgiu2 the 9th, so a loader that follows the table meets
    // nemgiu2 first and has to name that one.
    std::remove((machine.dir.path() + "/gfx/quadr2.imm").c_str());
    std::remove((machine.dir.path() + "/gfx/nemgiu2.imm").c_str());
    EXPECT_EQ(support::ExitCodeOf(RunLoadSprites), 2);
    EXPECT_NE(support::last_stderr.find("gfx\\nemgiu2.imm"), std::string::npos)
        << support::last_stderr;
}

// Drawing: a target with guard bytes around the 64,000 of the screen.
class DrawTest : public ::testing::Test {
protected:
    datatest::GuardedScreen screen;
    // Initialised from screen, so it has to be declared after it.
    uint8_t* target = screen.target();

    // 145 is a colour that no test here draws, so a byte still holding it was not written.
    void SetUp() override { std::memset(target, 145, ScreenSize); }
    // The screen is stored by row, unlike the sprites, which are stored by column.
    uint8_t At(int x, int y) const { return target[320 * y + x]; }
};

TEST_F(DrawTest, ColourZeroIsTransparentOthersOverwrite) {
    Sprite10 sprite = {};
    sprite.pixels[10 * 0 + 0] = 7;    // column 0, row 0
    sprite.pixels[10 * 9 + 0] = 25;   // column 9, row 0
    sprite.pixels[10 * 2 + 7] = 4;    // column 2, row 7
    sprite.pixels[10 * 9 + 9] = 255;
    // The row masks are taken from the colours, so this comes after the last pixel is set.
    PrepareSprite(sprite);
    DrawSprite10(sprite, 100, 50, target);
    std::vector<uint8_t> expected(ScreenSize, 145);
    // Sprite byte 10 * x + y lands on screen byte 320 * (50 + y) + 100 + x: byte 27 is column 2,
    // row 7, and so goes to 102, 57.
    expected[320 * 50 + 100] = 7;
    expected[320 * 50 + 109] = 25;
    expected[320 * 57 + 102] = 4;
    expected[320 * 59 + 109] = 255;
    EXPECT_EQ(std::vector<uint8_t>(target, target + ScreenSize), expected);

    Sprite6 small = {};
    small.pixels[6 * 5 + 1] = 9;
    small.pixels[6 * 0 + 5] = 8;
    PrepareSprite(small);
    DrawSprite6(small, 0, 0, target);
    EXPECT_EQ(At(5, 1), 9);
    EXPECT_EQ(At(0, 5), 8);
    // These are the two drawn places with x and y swapped; a routine that mixed up rows and
    // columns would colour them.
    EXPECT_EQ(At(1, 5), 145);
    EXPECT_EQ(At(5, 0), 145);
}

TEST_F(DrawTest, AnEmptySpriteLeavesTheTarget) {
    Sprite10 empty = {};
    Sprite6 empty6 = {};
    PrepareSprite(empty);
    PrepareSprite(empty6);
    DrawSprite10(empty, 150, 90, target);
    DrawSprite6(empty6, 3, 3, target);
    EXPECT_EQ(std::vector<uint8_t>(target, target + ScreenSize),
              std::vector<uint8_t>(ScreenSize, 145));
}

// 310, 190 is the last place where a 10x10 sprite fits whole, ending on the final byte of the
// screen.
TEST_F(DrawTest, BottomRightCornerTouchesOnlyItsCell) {
    Sprite10 full;
    std::memset(full.pixels, 3, sizeof full.pixels);
    PrepareSprite(full);
    DrawSprite10(full, 310, 190, target);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 310 && y >= 190;
            ASSERT_EQ(At(x, y), inside ? 3 : 145) << x << "," << y;
        }
    }
    EXPECT_TRUE(screen.GuardsIntact());
}

TEST_F(DrawTest, NothingIsWrittenOutsideTheBuffer) {
    Sprite10 full;
    std::memset(full.pixels, 3, sizeof full.pixels);
    PrepareSprite(full);
    Sprite6 full6;
    std::memset(full6.pixels, 3, sizeof full6.pixels);
    PrepareSprite(full6);
    // The places cut the sprite at a corner or edge or put it wholly outside. At 32767 the far
    // column is 32776, which wrapped to 16 bits would be -32760, so the end of the sprite has to
    // be worked out in a wider type. Only the guards are checked here, not which pixels are
    // visible.
    const int16_t places[][2] = {{315, 195}, {-5, -5}, {0, 196}, {-9, 0}, {319, 199},
                                 {32767, 32767}, {-32768, -32768}, {0, -9}};
    for (const auto& p : places) {
        DrawSprite10(full, p[0], p[1], target);
        DrawSprite6(full6, p[0], p[1], target);
    }
    EXPECT_TRUE(screen.GuardsIntact());
}

// Every sprite of the built game, and a full and an empty one, drawn at every kind of place:
// wholly inside (the row path, up to each edge and corner), across each edge and corner,
// and wholly outside, as far as the 16-bit coordinates go; drawn by DrawSprite and by the
// pixel-by-pixel rule into two screens of the same varied bytes with guard bytes around,
// which must come out the same byte for byte.
template <int S>
void ExpectBothWaysAlike(const Sprite<S>& sprite, const char* what) {
    // More than twelve rows of 320 bytes, so a sprite drawn up to ten rows above or below the
    // screen without clipping would still land inside the vector and be compared.
    constexpr int kGuard = 4096;
    std::vector<uint8_t> background(ScreenSize + 2 * kGuard);
    // Neighbours in a row mostly differ by 7 and bytes one row apart by 193, modulo 256, so a
    // background byte copied from the wrong place shows up.
    for (size_t i = 0; i < background.size(); ++i) background[i] = uint8_t(i * 7 + i / 320);
    // For a 10x10 sprite, -10 is just outside and -9 shows one column; 310 is the last whole fit
    // and 311 the first cut. 32758 puts the last column exactly on 32767, and 32767 goes beyond
    // the 16-bit range.
    const int16_t xs[] = {-32768, -100, -S, -S + 1, -1, 0, 1, 150, ScreenWidth - S - 1, ScreenWidth - S,
                          ScreenWidth - S + 1, ScreenWidth - 1, ScreenWidth, 400, 32767 - S + 1, 32767};
    const int16_t ys[] = {-32768, -100, -S, -S + 1, -1, 0, 1, 90, ScreenHeight - S - 1, ScreenHeight - S,
                          ScreenHeight - S + 1, ScreenHeight - 1, ScreenHeight, 300, 32767 - S + 1, 32767};
    for (const int16_t x : xs) {
        for (const int16_t y : ys) {
            std::vector<uint8_t> drawn = background;
            std::vector<uint8_t> by_pixels = background;
            // Has to be if constexpr: each routine takes one sprite size, and the branch for the
            // other size would not compile.
            if constexpr (S == Sprite6Size) {
                DrawSprite6(sprite, x, y, drawn.data() + kGuard);
            } else {
                DrawSprite10(sprite, x, y, drawn.data() + kGuard);
            }
            DrawSpritePixels(sprite, x, y, by_pixels.data() + kGuard);
            // Compares the guards as well as the screen. The plain == keeps a failure from
            // printing 72,192 bytes twice. The assertion leaves only this helper, so the calling
            // test goes on to its next sprite.
            ASSERT_TRUE(drawn == by_pixels) << what << " at " << x << "," << y;
        }
    }
}

TEST_F(SpritesTest, DrawingASpriteWritesWhatThePixelRuleWritesWhereverItIs) {
    support::CopyBuiltGame(machine.dir);
    LoadSprites();
    const std::pair<const Sprite6*, const char*> small[] = {
        {&MineSprite, "bomba"}, {&ShotLeft, "sparosin"}, {&ShotRight, "sparodex"},
        {&ShotDown, "sparogiu"}, {&ShotUp, "sparosu"}};
    const std::pair<const Sprite10*, const char*> large[] = {
        {&InsectUp1, "nemsu1"},     {&InsectUp2, "nemsu2"},       {&InsectDown1, "nemgiu1"},
        {&InsectDown2, "nemgiu2"},  {&InsectLeft1, "nemsin1"},    {&InsectLeft2, "nemsin2"},
        {&InsectRight1, "nemdex1"}, {&InsectRight2, "nemdex2"},   {&BlueUp1, "p1su1"},
        {&BlueUp2, "p1su2"},        {&BlueDown1, "p1giu1"},       {&BlueDown2, "p1giu2"},
        {&BlueLeft1, "p1sin1"},     {&BlueLeft2, "p1sin2"},       {&BlueRight1, "p1dex1"},
        {&BlueRight2, "p1dex2"},    {&RedUp1, "p2su1"},           {&RedUp2, "p2su2"},
        {&RedDown1, "p2giu1"},      {&RedDown2, "p2giu2"},        {&RedLeft1, "p2sin1"},
        {&RedLeft2, "p2sin2"},      {&RedRight1, "p2dex1"},       {&RedRight2, "p2dex2"},
        {&BlockSprite, "blocco"},   {&HatchFrame1, "quadr1"},     {&HatchFrame2, "quadr2"},
        {&HatchFrame3, "quadr3"},   {&HatchFrame4, "quadr4"},     {&HatchFrame5, "quadr5"}};
    // The built art has transparent pixels in most sprites; these two have none, and all.
    Sprite10 full;
    std::memset(full.pixels, 255, sizeof full.pixels);
    PrepareSprite(full);
    Sprite6 empty = {};
    PrepareSprite(empty);
    // Generated ones: every colour from 1 to 255 and transparent pixels anywhere, from none
    // to all of a sprite's, so that each row's mask, taken from its colours, is tried on
    // every kind of row.
    std::mt19937 random(6);
    Sprite6 small_drawn[6];
    Sprite10 large_drawn[6];
    for (int k = 0; k < 6; ++k) {
        const uint32_t clear_in_8 = uint32_t(k) * 8 / 5;   // 0, 1, 3, 4, 6 and 8 in 8
        // With k = 2 the limit is 3, so remainders 0, 1 and 2 of 8 give a transparent pixel. With
        // k = 0 none does, and with k = 5 all do. Both sizes draw from one generator, so swapping
        // the loops changes the sprites.
        for (uint8_t& pixel : small_drawn[k].pixels) pixel = random() % 8 < clear_in_8 ? 0 : uint8_t(1 + random() % 255);
        for (uint8_t& pixel : large_drawn[k].pixels) pixel = random() % 8 < clear_in_8 ? 0 : uint8_t(1 + random() % 255);
        PrepareSprite(small_drawn[k]);
        PrepareSprite(large_drawn[k]);
    }
    // Both ways of drawing a row that this processor has: the masked moves, where it has
    // them, and the blends every x86-64 has.
    const bool masked = MaskedRowMoves;
    for (const bool use_masked : {false, true}) {
        // Without this, the masked moves would be run on a processor that does not have them.
        if (use_masked && !MaskedRowMovesAvailable()) continue;
        MaskedRowMoves = use_masked;
        for (const auto& [sprite, name] : small) ExpectBothWaysAlike(*sprite, name);
        for (const auto& [sprite, name] : large) ExpectBothWaysAlike(*sprite, name);
        ExpectBothWaysAlike(full, "full");
        ExpectBothWaysAlike(empty, "empty");
        for (const Sprite6& sprite : small_drawn) ExpectBothWaysAlike(sprite, "generated 6x6");
        for (const Sprite10& sprite : large_drawn) ExpectBothWaysAlike(sprite, "generated 10x10");
    }
    MaskedRowMoves = masked;
    // Says in the output that a pass covered the blends alone.
    if (!MaskedRowMovesAvailable()) std::printf("the masked row moves are not tried: this processor has none\n");
}

}  // namespace
