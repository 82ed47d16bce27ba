// What the hosts write: PNG colours, text screens in the console font, the frame log, WAV.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/session/console_font.h"
#include "host/session/display.h"
#include "host/session/frame_log.h"
#include "host/session/png_writer.h"
#include "host/session/wav_writer.h"
#include "support/test_support.h"

namespace {

// A palette whose entries are all different and use the whole 6-bit range.
struct TestPalette {
    uint8_t entries[256][3];
    TestPalette() {
        for (int i = 0; i < 256; ++i) {
            // The first two components together fix i: 6 gives (6, 1, 57) and 70 gives (6, 17,
            // 57). Equal red and blue are told apart by green, so a wrong index cannot pass for
            // the right one.
            entries[i][0] = uint8_t(i % 64);
            entries[i][1] = uint8_t((i / 4) % 64);
            entries[i][2] = uint8_t(63 - i % 64);
        }
    }
};

// Reads a PNG back through libpng as 8-bit RGB.
bool ReadPng(const std::string& path, host::RgbImage& image) {
    png_image png{};
    // libpng's simplified API refuses a png_image whose version is not set, so this comes before
    // the first call.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // The format is set between begin and finish: it asks libpng to convert to three bytes per
    // pixel, and PNG_IMAGE_SIZE below depends on it. A 320 by 200 picture takes 192000 bytes.
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 means rows packed without padding, which the index arithmetic of the
    // callers relies on.
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

// The expected bytes follow (v << 2) | (v >> 4): the top two bits are repeated at the bottom. 42
// gives 168 | 2 = 170 and 16 gives 64 | 1 = 65, while a plain shift would leave 63 at 252 instead
// of 255.
TEST(PngColours, SixBitValuesSpreadOverTheWholeByte) {
    EXPECT_EQ(host::DacTo8(0), 0);
    EXPECT_EQ(host::DacTo8(63), 255);
    EXPECT_EQ(host::DacTo8(42), 170);
    EXPECT_EQ(host::DacTo8(21), 85);
    EXPECT_EQ(host::DacTo8(1), 4);
    EXPECT_EQ(host::DacTo8(16), 65);
}

TEST(PngColours, AGraphicsScreenIsWrittenThroughThePalette) {
    const TestPalette palette;
    std::vector<uint8_t> pixels(64000);
    // The row number is added so that neighbouring rows are shifted against each other; the cast
    // keeps the low eight bits. Pixel 1 is 7, and pixel 320, the first of row 1, is 2241 % 256 =
    // 193.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 320);
    const host::RgbImage image = host::RenderGraphics(pixels.data(), palette.entries);

    support::TempDir dir;
    const std::string path = dir.path() + "/shot.png";
    ASSERT_TRUE(host::WritePng(path, image));
    host::RgbImage back;
    ASSERT_TRUE(ReadPng(path, back));
    ASSERT_EQ(back.width, 320);
    ASSERT_EQ(back.height, 200);
    // First, second, a middle and the last row and column: a swapped axis, a wrong row length or
    // an offset shows at one of these 16 points.
    for (int y : {0, 1, 100, 199}) {
        for (int x : {0, 1, 160, 319}) {
            const uint8_t index = pixels[size_t(y) * 320 + size_t(x)];
            const uint8_t* rgb = &back.rgb[(size_t(y) * 320 + size_t(x)) * 3];
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = palette.entries[index][c];
                // The expansion to eight bits is written out here instead of calling DacTo8, so
                // that an error in that function cannot cancel itself out.
                EXPECT_EQ(rgb[c], uint8_t((v << 2) | (v >> 4))) << x << "," << y << " c" << c;
            }
        }
    }
}

TEST(PngColours, AnUnwritablePathFails) {
    // Two by two pixels of three bytes make 12, so this image is valid and the failure comes from
    // the path alone.
    host::RgbImage image{2, 2, std::vector<uint8_t>(12)};
    EXPECT_FALSE(host::WritePng("/nonexistent/dir/x.png", image));
    // Now the reverse: the directory can be written, but 5 bytes do not make up the 12 that the
    // dimensions demand.
    host::RgbImage wrong{2, 2, std::vector<uint8_t>(5)};
    support::TempDir dir;
    EXPECT_FALSE(host::WritePng(dir.path() + "/x.png", wrong));
}

TEST(ConsoleFont, TheDebianVgaFontLoadsWithItsCharactersInPlace) {
    host::ConsoleFont font;
    if (!host::LoadConsoleFont(host::kConsoleFontPath, font))
        GTEST_SKIP() << "console-setup-linux is not installed";
    EXPECT_TRUE(font.loaded);
    // Counts the rows with at least one lit pixel, a measure of a glyph's height that does not
    // depend on its exact drawing. The bounds below are loose for the same reason.
    auto rows_lit = [&](uint8_t ch) {
        int lit = 0;
        for (uint8_t row : font.glyphs[ch]) lit += row != 0;
        return lit;
    };
    EXPECT_EQ(rows_lit(' '), 0);
    EXPECT_GT(rows_lit('A'), 6);
    EXPECT_GT(rows_lit('0'), 6);
    // '-' is one short bar; '|'-like '!' a tall one: the glyphs are the characters' own.
    EXPECT_LE(rows_lit('-'), 2);
    EXPECT_GE(rows_lit('!'), 7);
    EXPECT_NE(font.glyphs['A'], font.glyphs['B']);
    // The full block of code page 437 is solid.
    int solid = 0;
    // A row of 0xFF has all eight pixels lit; all 16 rows must be so, which also shows that codes
    // above ASCII find their own glyph.
    for (uint8_t row : font.glyphs[0xDB]) solid += row == 0xFF;
    EXPECT_EQ(solid, 16);
}

TEST(ConsoleFont, APsfFileNotThereOrBrokenIsRefused) {
    support::TempDir dir;
    host::ConsoleFont font;
    EXPECT_FALSE(host::LoadConsoleFont(dir.path() + "/none.psf.gz", font));
    // The length 4 is passed because the header holds a zero byte, at which a string built from
    // the bare literal would end. Only 100 bytes follow it, where 256 glyphs of 16 rows need 4096.
    dir.Write("bad.psf", std::string("\x36\x04\x00\x10", 4) + std::string(100, '\0'));
    EXPECT_FALSE(host::LoadConsoleFont(dir.path() + "/bad.psf", font));
}

// Only a regular file of a font's size is read: a FIFO is never waited on, and a file that
// unpacks to megabytes is no font.
TEST(ConsoleFont, OnlyARegularFileOfAFontsSizeIsRead) {
    support::TempDir dir;
    host::ConsoleFont font;
    // Nothing opens the other end, so a plain blocking open for reading would hang here and the
    // test would never finish.
    ASSERT_EQ(mkfifo((dir.path() + "/fifo.psf").c_str(), 0644), 0);
    EXPECT_FALSE(host::LoadConsoleFont(dir.path() + "/fifo.psf", font));
    gzFile packed = gzopen((dir.path() + "/huge.psf.gz").c_str(), "wb9");
    ASSERT_NE(packed, nullptr);
    // The same header as in the plain font that loads below, so the refusal has to come from the
    // length. With the zeros that follow, the file unpacks to 4 + 65536 + 4 * 1048576 = 4259844
    // bytes, although it is tiny when packed.
    const std::string psf1 = std::string("\x36\x04\x00\x10", 4) + std::string(1 << 16, '\0');
    gzwrite(packed, psf1.data(), unsigned(psf1.size()));
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 4; ++i) gzwrite(packed, zeros.data(), unsigned(zeros.size()));
    gzclose(packed);
    EXPECT_FALSE(host::LoadConsoleFont(dir.path() + "/huge.psf.gz", font));
}

TEST(ConsoleFont, APlainPsfWithoutTableIsIndexedByCode) {
    std::string file("\x36\x04\x00\x10", 4);
    // Each glyph is 16 rows of its own code, so any row read back names the glyph it came from:
    // 'K' must hold 'K' in row 5, and glyph 200 must hold 200 in its last row.
    for (int g = 0; g < 256; ++g) file += std::string(16, char(g));
    support::TempDir dir;
    dir.Write("plain.psf", file);
    host::ConsoleFont font;
    ASSERT_TRUE(host::LoadConsoleFont(dir.path() + "/plain.psf", font));
    EXPECT_EQ(font.glyphs['K'][5], 'K');
    EXPECT_EQ(font.glyphs[200][15], 200);
}

TEST(ConsoleFont, TheFallbackTellsEveryAsciiCharacterApart) {
    const host::ConsoleFont font = host::FallbackFont();
    EXPECT_FALSE(font.loaded);
    for (uint8_t row : font.glyphs[' ']) EXPECT_EQ(row, 0);
    // The printable characters from '!' to '~', without the space, which is blank. Each must show
    // something, and each pair is compared once because b starts above a.
    for (int a = 0x21; a < 0x7F; ++a) {
        int lit = 0;
        for (uint8_t row : font.glyphs[size_t(a)]) lit += row != 0;
        EXPECT_GT(lit, 0) << char(a);
        for (int b = a + 1; b < 0x7F; ++b)
            EXPECT_NE(font.glyphs[size_t(a)], font.glyphs[size_t(b)]) << char(a) << char(b);
    }
    // '-' is a bar across the middle, '|' one from top to bottom.
    int bar_rows = 0, stem_rows = 0;
    for (uint8_t row : font.glyphs['-']) bar_rows += row != 0;
    for (uint8_t row : font.glyphs['|']) stem_rows += row != 0;
    EXPECT_EQ(bar_rows, 2);
    EXPECT_EQ(stem_rows, 14);
    // Beyond ASCII, a visible character still shows.
    int lit = 0;
    for (uint8_t row : font.glyphs[0xDB]) lit += row != 0;
    EXPECT_GT(lit, 0);
}

TEST(TextScreen, CellsAreDrawnInTheFontWithTheirColours) {
    const TestPalette palette;
    std::vector<pc::TextCell> cells(80 * 25, pc::TextCell{' ', 0x07});
    cells[0] = {'A', 0x07};
    cells[80 * 24 + 79] = {'Z', 0x1E};   // yellow on blue, bottom right
    host::ConsoleFont font = host::FallbackFont();
    // A diagonal: row r lights column r % 8, with the top bit as the leftmost pixel. Rows 3 and 11
    // are both 0x10, lit at x = 3. A mirrored or turned glyph would fail the pixel loop below.
    for (int row = 0; row < 16; ++row) font.glyphs['A'][size_t(row)] = uint8_t(0x80 >> (row % 8));
    // The left half of the cell is lit and the right half is not, so one row shows both colours of
    // the cell.
    font.glyphs['Z'].fill(0xF0);
    const host::RgbImage image = host::RenderText(cells.data(), font, palette.entries);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    auto colour_at = [&](int x, int y) {
        const uint8_t* p = &image.rgb[(size_t(y) * 640 + size_t(x)) * 3];
        return std::vector<uint8_t>{p[0], p[1], p[2]};
    };
    // The low four bits of a cell's attribute choose the foreground and the high ones the
    // background: 0x07 is 7 on 0, and 0x1E is 14 on 1.
    auto palette_colour = [&](int index) {
        return std::vector<uint8_t>{host::DacTo8(palette.entries[index][0]),
                                    host::DacTo8(palette.entries[index][1]),
                                    host::DacTo8(palette.entries[index][2])};
    };
    for (int row = 0; row < 16; ++row) {
        for (int x = 0; x < 8; ++x) {
            const bool on = x == row % 8;
            EXPECT_EQ(colour_at(x, row), palette_colour(on ? 7 : 0)) << x << "," << row;
        }
    }
    // The last cell starts at x = 632, y = 384. Its pixel 0 lies in the lit half and takes colour
    // 14; pixel 7 below takes the background, 1.
    EXPECT_EQ(colour_at(79 * 8 + 0, 24 * 16 + 3), palette_colour(14));
    EXPECT_EQ(colour_at(79 * 8 + 7, 24 * 16 + 3), palette_colour(1));
    // The first pixel of the second cell, a space: the glyph beside it must not run over its edge.
    EXPECT_EQ(colour_at(8, 0), palette_colour(0));
}

TEST(FrameLog, OneLinePerFrameWithZlibsCrc) {
    std::vector<uint8_t> video(64000, 0);
    EXPECT_EQ(host::FrameLogLine(1, video.data()),
              "1 " + [&] {
                  char hex[9];
                  // The sum is padded to eight digits, which keeps the lines in one shape even
                  // when it starts with zeros.
                  std::snprintf(hex, sizeof hex, "%08lx",
                                crc32(crc32(0L, Z_NULL, 0), video.data(), 64000));
                  return std::string(hex);
              }());
    // CRC-32 of the bytes "123456789" is the check value cbf43926.
    EXPECT_EQ(host::Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);

    support::TempDir dir;
    host::FrameLog log;
    ASSERT_TRUE(log.Open(dir.path() + "/frames.log"));
    log.Append(1, video.data());
    // Just the last byte of the screen changes, so the two sums differ only if the sum covers all
    // 64000 bytes.
    video[63999] = 1;
    log.Append(2, video.data());
    log.Close();
    std::istringstream lines(dir.Read("frames.log"));
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    ASSERT_EQ(all.size(), 2u);
    for (size_t i = 0; i < all.size(); ++i) {
        // One digit of frame number, a space and eight hex digits. The fixed offset 2 used here
        // holds for frame numbers below 10.
        ASSERT_EQ(all[i].size(), 2u + 8u) << all[i];
        EXPECT_EQ(all[i].substr(0, 2), std::to_string(i + 1) + " ");
        EXPECT_EQ(all[i].find_first_not_of("0123456789abcdef", 2), std::string::npos);
    }
    EXPECT_NE(all[0].substr(2), all[1].substr(2));
}

using support::Le32;

TEST(WavFile, SamplesAndSizesLandInAValidHeader) {
    support::TempDir dir;
    host::WavWriter wav;
    ASSERT_TRUE(wav.Open(dir.path() + "/out.wav"));
    const int16_t block[4] = {0, 1000, -1000, 32767};
    wav.Write(block, 4, 22050);
    wav.Write(block, 4, 22050);
    wav.Close();
    const std::string file = dir.Read("out.wav");
    // Two blocks of four 16-bit samples are 16 bytes after a header of 44. The RIFF size leaves
    // out its own first 8 bytes, hence 36 + 16, and the rate of 44100 bytes is 22050 samples of
    // two bytes, one channel.
    ASSERT_EQ(file.size(), 44u + 16u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(file, 4), 36u + 16u);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(file, 24), 22050u);
    EXPECT_EQ(Le32(file, 28), 44100u);
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(Le32(file, 40), 16u);
    int16_t first[4];
    std::memcpy(first, file.data() + 44, 8);
    EXPECT_EQ(first[1], 1000);
    EXPECT_EQ(first[2], -1000);
    EXPECT_EQ(first[3], 32767);
}

// The writer gathers the bytes in pieces of its own: a block of several pieces and a part,
// at the file's rate and resampled, lands whole and in order.
TEST(WavFile, ALongBlockLandsWholeAndInOrder) {
    support::TempDir dir;
    host::WavWriter wav;
    ASSERT_TRUE(wav.Open(dir.path() + "/out.wav"));
    std::vector<int16_t> block(1300);
    // The sum wraps below zero in size_t and the cast brings it back: i = 0 gives -20000 and i =
    // 1299 gives 28063. The values all fit and all differ, so a lost or moved sample shows.
    for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(i * 37 - 20000);
    wav.Write(block.data(), uint32_t(block.size()), 22050);
    std::vector<int16_t> twice(2 * block.size());   // at twice the rate: every other one
    // Each sample stands twice, so halving the rate gives back the block whichever of the pair is
    // taken.
    for (size_t i = 0; i < twice.size(); ++i) twice[i] = block[i / 2];
    wav.Write(twice.data(), uint32_t(twice.size()), 44100);
    wav.Close();
    const std::string file = dir.Read("out.wav");
    ASSERT_EQ(file.size(), 44u + 2 * 2 * block.size());
    EXPECT_EQ(Le32(file, 40), 2 * 2 * block.size());
    std::vector<int16_t> written(2 * block.size());
    std::memcpy(written.data(), file.data() + 44, 2 * written.size());
    // The file must hold the block twice over, once copied and once resampled: index 1300 is
    // sample 0 again.
    for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], block[i % block.size()]) << i;
}

TEST(WavFile, ALaterRateIsResampledToTheFirst) {
    support::TempDir dir;
    host::WavWriter wav;
    ASSERT_TRUE(wav.Open(dir.path() + "/out.wav"));
    std::vector<int16_t> a(100, 0), b(200, 500);
    wav.Write(a.data(), 100, 11025);
    wav.Write(b.data(), 200, 22050);   // 200 samples at twice the rate: 100 at the file's
    EXPECT_EQ(wav.rate_hz(), 11025u);
    // 100 samples at the file's own rate and 100 left of the 200; the count is of samples in the
    // file, not of those handed in.
    EXPECT_EQ(wav.samples_written(), 200u);
}

}  // namespace
