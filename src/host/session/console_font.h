// The 8x16 font of the text screen, indexed by the PC's character codes (code page 437).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

struct ConsoleFont {
    // 16 rows per character, the leftmost pixel in the top bit.
    std::array<std::array<uint8_t, kGlyphHeight>, 256> glyphs{};
    bool loaded = false;   // false: the plain built-in fallback
};

// Where Debian's console-setup-linux puts the VGA font.
constexpr const char* kConsoleFontPath = "/usr/share/consolefonts/Lat15-VGA16.psf.gz";

// A PSF font (version 1 or 2) from its bytes, not compressed. Glyphs are placed by the
// font's Unicode table where it has one, so that each PC character finds its own shape.
bool ParseConsoleFont(const std::vector<uint8_t>& data, ConsoleFont& font);
// Reads a PSF font file, gzip-compressed or not (console_font_file.cpp, with zlib).
bool LoadConsoleFont(const std::string& path, ConsoleFont& font);
// A plain font for when no console font can be read: ASCII in a simple 5x7 face, a frame
// for every other visible character.
ConsoleFont FallbackFont();
// The font at kConsoleFontPath, or the fallback (console_font_file.cpp); the web page reads
// its own copy, built in without the compression (web/page_font.cpp).
const ConsoleFont& TextFont();

// The Unicode code point of a code page 437 character.
uint16_t Cp437ToUnicode(uint8_t ch);

}  // namespace host
