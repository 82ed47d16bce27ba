// The window's picture: mode 13h through the palette table into a texture's rows (the same
// colours as a shot), the table rebuilt when the palette changes; the text screen with its
// cursor where the view puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/session/display.h"
#include "host/window/window_picture.h"

namespace {

// The RGB bytes of a texture pixel of PaletteTable::kFormat, as they lie in memory.
void PixelBytes(const uint8_t* texture, int pitch, int x, int y, uint8_t rgb[3]) {
    std::memcpy(rgb, texture + size_t(y) * size_t(pitch) + size_t(x) * 4, 3);
}

TEST(WindowPicture, TheTextureHasTheShotsColoursRowByRow) {
    uint8_t palette[256][3];
    for (int i = 0; i < 256; ++i) {
        palette[i][0] = uint8_t(i % 64);
        palette[i][1] = uint8_t((i / 4) % 64);
        palette[i][2] = uint8_t(63 - i % 64);
    }
    std::vector<uint8_t> pixels(pc::kScreenBytes);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 320);
    // Rows further apart than the picture is wide, as a texture's may be: the gap is left.
    constexpr int kPitch = (pc::kScreenWidth + 8) * 4;
    std::vector<uint8_t> texture(size_t(kPitch) * pc::kScreenHeight, 0xAB);

    host::PaletteTable table;
    table.Update(palette);
    table.Convert(pixels.data(), texture.data(), kPitch);
    const host::RgbImage shot = host::RenderGraphics(pixels.data(), palette);
    for (int y = 0; y < pc::kScreenHeight; ++y) {
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            uint8_t rgb[3];
            PixelBytes(texture.data(), kPitch, x, y, rgb);
            ASSERT_EQ(std::memcmp(rgb, &shot.rgb[(size_t(y) * pc::kScreenWidth + size_t(x)) * 3], 3), 0)
                << x << "," << y;
            ASSERT_EQ(texture[size_t(y) * kPitch + size_t(x) * 4 + 3], 0xFF);   // opaque
        }
        EXPECT_EQ(texture[size_t(y) * kPitch + pc::kScreenWidth * 4], 0xAB) << "row " << y;
    }

    // A changed palette is taken at the next frame; the same palette again changes nothing.
    const uint32_t before = table.Colour(5);
    palette[5][0] = 63;
    palette[5][1] = palette[5][2] = 0;
    table.Update(palette);
    EXPECT_NE(table.Colour(5), before);
    table.Convert(pixels.data(), texture.data(), kPitch);
    const size_t at = size_t(std::find(pixels.begin(), pixels.end(), uint8_t(5)) - pixels.begin());
    uint8_t rgb[3];
    PixelBytes(texture.data(), kPitch, int(at % 320), int(at / 320), rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
}

TEST(WindowPicture, TheTextScreenShowsTheCursorOfItsView) {
    pc::TextCell cells[pc::kTextRows * pc::kTextColumns];
    for (pc::TextCell& cell : cells) cell = pc::TextCell{' ', 0x07};
    uint8_t palette[256][3] = {};
    palette[7][0] = palette[7][1] = palette[7][2] = 42;
    pc::DisplayView view;
    view.cells = cells;
    view.palette = palette;
    view.cursor_x = 3;
    view.cursor_y = 2;
    const host::RgbImage image = host::TextPicture(view);
    ASSERT_EQ(image.width, host::kTextPixelWidth);
    auto grey_at = [&](int x, int y) { return image.rgb[(size_t(y) * host::kTextPixelWidth + size_t(x)) * 3]; };
    // The two bottom lines of the cursor's cell, and nothing above them or beside.
    EXPECT_EQ(grey_at(3 * 8, 2 * 16 + 15), 170);
    EXPECT_EQ(grey_at(3 * 8 + 7, 2 * 16 + 14), 170);
    EXPECT_EQ(grey_at(3 * 8, 2 * 16 + 13), 0);
    EXPECT_EQ(grey_at(4 * 8, 2 * 16 + 15), 0);

    // A view that shows nothing yet is black.
    const host::RgbImage none = host::TextPicture(pc::DisplayView{});
    EXPECT_EQ(none.width, host::kTextPixelWidth);
    EXPECT_EQ(std::count(none.rgb.begin(), none.rgb.end(), 0), ptrdiff_t(none.rgb.size()));
}

}  // namespace
