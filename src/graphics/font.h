// The built-in 5x5 font. Text goes into ScreenBuffer in colour 7 at the text cursor, which
// each glyph moves right by its advance.
#pragma once
#include <cstdint>
#include <string_view>

constexpr uint8_t TextColour = 7;

extern int16_t TextX;   // top-left corner of the next glyph
extern int16_t TextY;

// Characters without a glyph draw nothing and do not move the cursor; a space moves it 3.
void DrawText(std::string_view text);
// Decimal without leading zeros, with the digit glyphs of DrawText.
void DrawNumber(int16_t n);
