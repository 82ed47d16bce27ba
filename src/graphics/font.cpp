/*
 * Draws strings and numbers by looking up each character in a 256-entry index built at compile
 * time and plotting the set cells of its glyph. Both drawing functions share the cursor TextX,
 * TextY, so a caller places it first and later calls carry on to the right. Nothing here changes
 * TextY or starts a new line. Clear cells are not plotted, so what was in ScreenBuffer shows
 * through around the strokes.
 */
#include "graphics/font.h"

#include <array>

#include "graphics/video.h"

int16_t TextX = 0;
int16_t TextY = 0;

namespace {

constexpr int GlyphColumns = 5;
constexpr int GlyphRows = 6;   // five, and the tail of Q
constexpr int SpaceAdvance = 3;
constexpr size_t MaxTextLength = 255;

// The advance is set per glyph and includes the gap to the next one: E is four columns wide and
// advances 5, M is five wide and advances 6. The tail of Q reaches column 4, which its advance of
// 5 leaves no gap after.
struct Glyph {
    char character;   // upper case: a lower-case letter draws its capital
    int16_t advance;
    const char* rows[GlyphRows];   // columns 0 to 4, '#' set
};

// The order is free, since glyphs are found through GlyphIndex. DrawGlyph reads five characters of
// each of the six rows, so no row string may be shorter. The index holds position + 1 in a byte,
// which limits the table to 255 entries.
constexpr Glyph Glyphs[] = {
    {'!', 3, {".#...", ".#...", ".#...", ".....", ".#...", "....."}},
    {':', 3, {".....", "#....", ".....", "#....", ".....", "....."}},
    {'0', 5, {".##..", "#..#.", "#..#.", "#..#.", ".##..", "....."}},
    {'1', 3, {".#...", "##...", ".#...", ".#...", ".#...", "....."}},
    {'2', 5, {".###.", "#..#.", "..#..", ".#...", "####.", "....."}},
    {'3', 5, {"###..", "...#.", ".##..", "...#.", "###..", "....."}},
    {'4', 5, {"#....", "#....", "#.#..", "####.", "..#..", "....."}},
    {'5', 5, {"####.", "#....", "###..", "...#.", "###..", "....."}},
    {'6', 5, {"####.", "#....", "####.", "#..#.", "####.", "....."}},
    {'7', 5, {"####.", "...#.", "..#..", ".#...", "#....", "....."}},
    {'8', 5, {"####.", "#..#.", "####.", "#..#.", "####.", "....."}},
    {'9', 5, {"####.", "#..#.", "####.", "...#.", "####.", "....."}},
    {'A', 5, {".##..", "#..#.", "####.", "#..#.", "#..#.", "....."}},
    {'B', 5, {"####.", "#..#.", "###..", "#..#.", "####.", "....."}},
    {'C', 5, {".###.", "#....", "#....", "#....", ".###.", "....."}},
    {'D', 5, {"###..", "#..#.", "#..#.", "#..#.", "###..", "....."}},
    {'E', 5, {"####.", "#....", "###..", "#....", "####.", "....."}},
    {'F', 5, {"####.", "#....", "###..", "#....", "#....", "....."}},
    {'G', 5, {".###.", "#....", "#.##.", "#..#.", ".###.", "....."}},
    {'H', 5, {"#..#.", "#..#.", "####.", "#..#.", "#..#.", "....."}},
    {'I', 2, {"#....", "#....", "#....", "#....", "#....", "....."}},
    {'J', 4, {"###..", ".#...", ".#...", ".#...", "##...", "....."}},
    {'K', 5, {"#..#.", "#.#..", "##...", "#.#..", "#..#.", "....."}},
    {'L', 5, {"#....", "#....", "#....", "#....", "####.", "....."}},
    {'M', 6, {"#...#", "##.##", "#.#.#", "#...#", "#...#", "....."}},
    {'N', 5, {"#..#.", "##.#.", "#.##.", "#..#.", "#..#.", "....."}},
    {'O', 5, {"####.", "#..#.", "#..#.", "#..#.", "####.", "....."}},
    {'P', 5, {"####.", "#..#.", "####.", "#....", "#....", "....."}},
    {'Q', 5, {"####.", "#..#.", "#..#.", "#..#.", "####.", "...##"}},
    {'R', 5, {"####.", "#..#.", "####.", "#.#..", "#..#.", "....."}},
    {'S', 5, {".###.", "#....", "####.", "...#.", "###..", "....."}},
    {'T', 4, {"###..", ".#...", ".#...", ".#...", ".#...", "....."}},
    {'U', 5, {"#..#.", "#..#.", "#..#.", "#..#.", ".##..", "....."}},
    {'V', 6, {"#...#", "#...#", "#...#", ".#.#.", "..#..", "....."}},
    {'W', 6, {"#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", "....."}},
    {'X', 5, {"#..#.", "#..#.", ".##..", "#..#.", "#..#.", "....."}},
    {'Y', 6, {"#...#", ".#.#.", "..#..", "..#..", "..#..", "....."}},
    {'Z', 5, {"####.", "...#.", "..#..", ".#...", "####.", "....."}},
};

// Character code -> index into Glyphs + 1; 0 for a character without a glyph.
constexpr std::array<uint8_t, 256> GlyphIndex = [] {
    std::array<uint8_t, 256> index{};
    for (size_t i = 0; i < std::size(Glyphs); ++i) {
        const auto code = uint8_t(Glyphs[i].character);
        // The + 1 keeps 0 free to mean no glyph: '!' is entry 0 and is stored as 1.
        index[code] = uint8_t(i + 1);
        if (code >= 'A' && code <= 'Z') index[code - 'A' + 'a'] = uint8_t(i + 1);
    }
    return index;
}();

void DrawGlyph(const Glyph& glyph) {
    for (int row = 0; row < GlyphRows; ++row) {
        for (int column = 0; column < GlyphColumns; ++column) {
            if (glyph.rows[row][column] == '#') {
                PutPixel(int16_t(TextX + column), int16_t(TextY + row), TextColour, ScreenBuffer);
            }
        }
    }
    // Moved only after the loops, which use TextX as the glyph's left edge throughout.
    TextX = int16_t(TextX + glyph.advance);
}

}  // namespace

void DrawText(std::string_view text) {
    // The text is a string of at most 255 characters.
    if (text.size() > MaxTextLength) text = text.substr(0, MaxTextLength);
    for (const char c : text) {
        // Where char is signed, codes above 127 are negative; the cast turns them into indexes 128
        // to 255 instead of reading before the table.
        const uint8_t index = GlyphIndex[uint8_t(c)];
        if (index != 0) {
            DrawGlyph(Glyphs[index - 1]);
        } else if (c == ' ') {
            TextX = int16_t(TextX + SpaceAdvance);
        }
    }
}

// Five divisors are enough, as the largest magnitude is 32768. That value does not fit 16 bits, so
// rest is widened before the sign is dropped.
void DrawNumber(int16_t n) {
    // No caller draws a negative number; one is drawn as its magnitude, which keeps every
    // digit inside the table.
    int32_t rest = n < 0 ? -int32_t(n) : int32_t(n);
    bool drawn = false;
    for (int32_t divisor = 10000; divisor >= 1; divisor /= 10) {
        const int32_t digit = rest / divisor;
        // Leading zeros are skipped until a digit has been drawn, and the last place is drawn
        // regardless, so 0 gives one digit. For 305 the divisors 10000 and 1000 draw nothing, 100
        // draws 3, 10 draws 0 because drawn is set, and 1 draws 5.
        if (digit != 0 || drawn || divisor == 1) {
            DrawGlyph(Glyphs[GlyphIndex[uint8_t('0' + digit)] - 1]);
            drawn = true;
        }
        rest %= divisor;
    }
}
