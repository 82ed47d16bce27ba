// The 5x5 font: glyph pixels, advances, the text cursor and numbers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/video.h"

namespace {

// Draws text and numbers on a screen held in memory and compares the whole buffer with one painted
// from hand-drawn glyph rows, so a stray pixel anywhere counts as a failure. The fixture points
// ScreenBuffer at its own zeroed vector and puts the shared cursor, TextX and TextY, at (50, 40);
// DrawText and DrawNumber draw from there and move it. Drawn clears both screen and cursor first,
// so tests of a carried-on cursor or a filled background call the drawing functions directly.
constexpr int16_t kX = 50;
constexpr int16_t kY = 40;

// The advance is how far the cursor moves, not the width drawn: J fills three columns and moves 4,
// while Q's tail fills column 4 and still moves only 5.
struct ExpectedGlyph {
    char character;
    int advance;
    // Five characters to a row, since Paint reads columns 0 to 4 of each; the number of rows is
    // free, and Q has a sixth for its tail.
    std::vector<std::string> rows;   // '#' set, from the top row down
};

// A few glyphs as the font is drawn, the awkward ones in particular: O against 0, the
// one-column I, the tail of Q, the wide letters, and the marks.
const ExpectedGlyph kGlyphs[] = {
    {'0', 5, {".##..", "#..#.", "#..#.", "#..#.", ".##.."}},
    {'O', 5, {"####.", "#..#.", "#..#.", "#..#.", "####."}},
    {'Q', 5, {"####.", "#..#.", "#..#.", "#..#.", "####.", "...##"}},
    {'I', 2, {"#....", "#....", "#....", "#....", "#...."}},
    {'M', 6, {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {'W', 6, {"#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'J', 4, {"###..", ".#...", ".#...", ".#...", "##..."}},
    {'4', 5, {"#....", "#....", "#.#..", "####.", "..#.."}},
    {'1', 3, {".#...", "##...", ".#...", ".#...", ".#..."}},
    {'!', 3, {".#...", ".#...", ".#...", ".....", ".#..."}},
    {':', 3, {".....", "#....", ".....", "#....", "....."}},
};

class FontTest : public ::testing::Test {
protected:
    std::vector<uint8_t> screen = std::vector<uint8_t>(ScreenSize, 0);
    uint8_t* saved = nullptr;

    void SetUp() override {
        saved = ScreenBuffer;
        ScreenBuffer = screen.data();
        TextX = kX;
        TextY = kY;
    }
    // Without this ScreenBuffer would be left pointing into a vector that is destroyed with the
    // fixture.
    void TearDown() override { ScreenBuffer = saved; }

    // The buffer a glyph leaves when drawn at (x, y) on an empty screen.
    static void Paint(std::vector<uint8_t>& into, const ExpectedGlyph& glyph, int x, int y) {
        for (size_t row = 0; row < glyph.rows.size(); ++row) {
            for (int column = 0; column < 5; ++column) {
                // Unset cells are skipped, not cleared, so glyphs can be painted side by side or
                // over a filled background.
                if (glyph.rows[row][size_t(column)] == '#') {
                    // Rows are 320 bytes apart: (50, 40) is index 320 * 40 + 50 = 12850.
                    into[size_t(320 * (y + int(row)) + x + column)] = TextColour;
                }
            }
        }
    }

    // Returns a copy, so two results can be compared although the second call wipes the screen.
    // TextX and TextY keep their end position for the caller to check.
    std::vector<uint8_t> Drawn(const std::string& text) {
        std::fill(screen.begin(), screen.end(), 0);
        TextX = kX;
        TextY = kY;
        DrawText(text);
        return screen;
    }
};

const ExpectedGlyph& Glyph(char c) {
    for (const ExpectedGlyph& glyph : kGlyphs) {
        if (glyph.character == c) return glyph;
    }
    // Reached when a test asks for a character missing from kGlyphs; the exception fails that test
    // instead of painting a wrong glyph.
    throw std::logic_error("no such expected glyph");
}

TEST_F(FontTest, GlyphPixelsAndAdvances) {
    for (const ExpectedGlyph& glyph : kGlyphs) {
        std::vector<uint8_t> expected(ScreenSize, 0);
        Paint(expected, glyph, kX, kY);
        EXPECT_EQ(Drawn(std::string(1, glyph.character)), expected) << glyph.character;
        EXPECT_EQ(TextX, kX + glyph.advance) << glyph.character;
        EXPECT_EQ(TextY, kY) << glyph.character;
    }
}

TEST_F(FontTest, GlyphsFollowOneAnotherByTheirAdvances) {
    // "Q1!" : Q at 0, 1 at 5, ! at 8; Q's tail reaches column 4 of its own cell.
    std::vector<uint8_t> expected(ScreenSize, 0);
    Paint(expected, Glyph('Q'), kX, kY);
    Paint(expected, Glyph('1'), kX + 5, kY);
    Paint(expected, Glyph('!'), kX + 8, kY);
    EXPECT_EQ(Drawn("Q1!"), expected);
    EXPECT_EQ(TextX, kX + 11);
}

TEST_F(FontTest, Advances) {
    // The sums follow from the glyphs: "0123456789" is 3 for the 1 and 5 for each of the nine
    // others, 48. Bytes from 80h up are negative where char is signed, and must still draw as
    // nothing.
    const struct {
        const char* text;
        int advance;
    } cases[] = {
        {"", 0},           {"play", 21},       {"map:", 19},     {"best killers", 54},
        {" kills", 25},    {" ", 3},           {"   ", 9},       {"I", 2},
        {"options", 31},   {"a.b", 10},        {"\r\n", 0},      {"#$%&()*,-./;<=>?", 0},
        {"\x80\xe9\xff", 0}, {"vs mode", 35},  {"0123456789", 48},
    };
    for (const auto& c : cases) {
        TextX = kX;
        TextY = kY;
        DrawText(c.text);
        EXPECT_EQ(TextX, kX + c.advance) << c.text;
        EXPECT_EQ(TextY, kY) << c.text;
    }
}

TEST_F(FontTest, CharactersWithoutGlyphDrawNothing) {
    EXPECT_EQ(Drawn("\r\n\t.,;?\x1a\x7f\xc8"), std::vector<uint8_t>(ScreenSize, 0));
    EXPECT_EQ(TextX, kX);
    // The full stop is skipped: b follows a as if it were not there.
    EXPECT_EQ(Drawn("a.b"), Drawn("ab"));
}

TEST_F(FontTest, LowerCaseDrawsTheCapitals) {
    const std::vector<uint8_t> lower = Drawn("abcdefghijklm nopqrstuvwxyz");
    // Saved now, because the next Drawn puts the cursor back to the start.
    const int16_t lower_end = TextX;
    const std::vector<uint8_t> upper = Drawn("ABCDEFGHIJKLM NOPQRSTUVWXYZ");
    EXPECT_EQ(lower, upper);
    EXPECT_EQ(lower_end, TextX);
    // Two blank screens would also be equal, so this proves that something was drawn.
    EXPECT_NE(upper, std::vector<uint8_t>(ScreenSize, 0));
}

TEST_F(FontTest, TextIsColour7AndOverwritesOnlyItsPixels) {
    // A filled background shows whether the gaps inside and around the O are left alone; on a
    // zeroed screen, clearing them would go unseen.
    std::fill(screen.begin(), screen.end(), 21);
    DrawText("O");
    std::vector<uint8_t> expected(ScreenSize, 21);
    Paint(expected, Glyph('O'), kX, kY);
    EXPECT_EQ(screen, expected);
}

TEST_F(FontTest, Numbers) {
    // 11 is 3 + 3 and 105 is 3 + 5 + 5. 20304 has zeros between other digits, and 32767 is the
    // largest int16_t.
    const struct {
        int16_t n;
        int advance;
    } cases[] = {{0, 5},    {7, 5},     {11, 6},    {10, 8},     {100, 13},
                 {105, 13}, {1000, 18}, {9001, 18}, {32767, 25}, {20304, 25}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> as_text = Drawn(std::to_string(c.n));
        const int16_t text_end = TextX;
        std::fill(screen.begin(), screen.end(), 0);
        TextX = kX;
        TextY = kY;
        DrawNumber(c.n);
        EXPECT_EQ(TextX, kX + c.advance) << c.n;
        EXPECT_EQ(TextX, text_end) << c.n;
        EXPECT_EQ(TextY, kY) << c.n;
        EXPECT_EQ(screen, as_text) << c.n;
    }
}

TEST_F(FontTest, NumberPixels) {
    // 10: the glyph 1, then 0 three columns on; zero is one 0.
    std::vector<uint8_t> expected(ScreenSize, 0);
    Paint(expected, Glyph('1'), kX, kY);
    Paint(expected, Glyph('0'), kX + 3, kY);
    DrawNumber(10);
    EXPECT_EQ(screen, expected);

    std::fill(screen.begin(), screen.end(), 0);
    std::fill(expected.begin(), expected.end(), 0);
    TextX = kX;
    Paint(expected, Glyph('0'), kX, kY);
    DrawNumber(0);
    EXPECT_EQ(screen, expected);
}

TEST_F(FontTest, TheCursorCarriesOnBetweenCalls) {
    // A kill count followed by a word, as the results screen draws it.
    DrawNumber(14);
    DrawText(" kills");
    // Copied before Drawn clears the screen for the one-call version. The 14 takes 3 + 5 = 8
    // columns and the word 25.
    const std::vector<uint8_t> together = screen;
    EXPECT_EQ(TextX, kX + 8 + 25);
    EXPECT_EQ(Drawn("14 kills"), together);
}

TEST_F(FontTest, NegativeNumbersStayInsideTheFont) {
    // The sign draws nothing and takes no room, so the result equals a plain 5.
    DrawNumber(-5);
    EXPECT_EQ(TextX, kX + 5);
    const std::vector<uint8_t> negative = screen;
    EXPECT_EQ(negative, Drawn("5"));
    TextX = kX;
    // 32768 does not fit in int16_t, so this value cannot simply be negated in its own type; five
    // digits of 5 columns must still come out.
    DrawNumber(-32768);
    EXPECT_EQ(TextX, kX + 25);
}

}  // namespace
