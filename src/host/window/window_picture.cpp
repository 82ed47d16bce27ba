/*
 * Update builds the colour table that Convert then reads, so Update has to run first: until then
 * every entry is zero. TextPicture is a separate path that doesn't use the table.
 */
#include "host/window/window_picture.h"

#include <cstring>

#include "host/session/console_font.h"
#include "host/session/display.h"

namespace host {

void PaletteTable::Update(const uint8_t (*palette)[3]) {
    // Without built_, a first palette of all zeros would match the zeroed built_from_ and leave
    // every entry with alpha 0 instead of 0xFF.
    if (built_ && std::memcmp(built_from_, palette, sizeof built_from_) == 0) return;
    std::memcpy(built_from_, palette, sizeof built_from_);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = palette[i];
        colours_[i] = 0xFF000000u | uint32_t(DacTo8(c[2])) << 16 | uint32_t(DacTo8(c[1])) << 8 |
                      uint32_t(DacTo8(c[0]));
    }
    built_ = true;
}

void PaletteTable::Convert(const uint8_t* pixels, void* out, int pitch_bytes) const {
    auto* row = static_cast<uint8_t*>(out);
    // The output steps by pitch_bytes, which may be more than the 320 * 4 = 1280 bytes written per
    // row; the source rows follow each other without gaps.
    for (int y = 0; y < pc::kScreenHeight; ++y, row += pitch_bytes, pixels += pc::kScreenWidth) {
        uint32_t* to = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < pc::kScreenWidth; ++x) to[x] = colours_[pixels[x]];
    }
}

RgbImage TextPicture(const pc::DisplayView& view) {
    RgbImage image = RenderDisplay(view);
    const int x = view.cursor_x, y = view.cursor_y;
    // A cursor off the grid is not drawn, which also keeps the writes below inside the image.
    if (view.cells == nullptr || x < 0 || y < 0 || x >= pc::kTextColumns || y >= pc::kTextRows)
        return image;
    const uint8_t grey = DacTo8(42);
    for (int row = kGlyphHeight - 2; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
            const size_t at = (size_t(y * kGlyphHeight + row) * kTextPixelWidth +
                               size_t(x * kGlyphWidth + column)) * 3;
            image.rgb[at] = image.rgb[at + 1] = image.rgb[at + 2] = grey;
        }
    }
    return image;
}

}  // namespace host
