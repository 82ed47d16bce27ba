/*
 * Turns the display's current view into an RGB picture. RenderDisplay picks the renderer for the
 * view's mode when the pointers it needs are set, else gives a black picture of that mode's size.
 * Both renderers look colours up in the view's palette and widen each component with DacTo8.
 */
#include "host/session/display.h"


namespace host {

RgbImage RenderGraphics(const uint8_t* pixels, const uint8_t (*palette)[3]) {
    RgbImage image;
    image.width = pc::kScreenWidth;
    image.height = pc::kScreenHeight;
    // Three bytes a pixel, so pixel i starts at i * 3.
    image.rgb.resize(size_t(pc::kScreenBytes) * 3);
    for (uint32_t i = 0; i < pc::kScreenBytes; ++i) {
        const uint8_t* colour = palette[pixels[i]];
        for (int c = 0; c < 3; ++c) image.rgb[i * 3 + size_t(c)] = DacTo8(colour[c]);
    }
    return image;
}

RgbImage RenderText(const pc::TextCell* cells, const ConsoleFont& font,
                    const uint8_t (*palette)[3]) {
    RgbImage image;
    image.width = kTextPixelWidth;
    image.height = kTextPixelHeight;
    image.rgb.resize(size_t(kTextPixelWidth) * kTextPixelHeight * 3);
    for (int row = 0; row < pc::kTextRows; ++row) {
        for (int column = 0; column < pc::kTextColumns; ++column) {
            const pc::TextCell cell = cells[row * pc::kTextColumns + column];
            const uint8_t* fg = palette[cell.attr & 0x0F];
            // Three bits only, so a background is one of the first 8 colours and bit 7 has no
            // effect: 0x9F gives foreground 15 on background 1.
            const uint8_t* bg = palette[(cell.attr >> 4) & 0x07];
            const auto& glyph = font.glyphs[cell.ch];
            for (int y = 0; y < kGlyphHeight; ++y) {
                for (int x = 0; x < kGlyphWidth; ++x) {
                    const bool on = (glyph[size_t(y)] & (0x80 >> x)) != 0;
                    const uint8_t* colour = on ? fg : bg;
                    const size_t at = (size_t(row * kGlyphHeight + y) * kTextPixelWidth +
                                       size_t(column * kGlyphWidth + x)) * 3;
                    for (int c = 0; c < 3; ++c) image.rgb[at + size_t(c)] = DacTo8(colour[c]);
                }
            }
        }
    }
    return image;
}

RgbImage RenderDisplay(const pc::DisplayView& view) {
    if (view.mode == pc::DisplayMode::Graphics && view.pixels != nullptr && view.palette != nullptr)
        return RenderGraphics(view.pixels, view.palette);
    if (view.mode == pc::DisplayMode::Text && view.cells != nullptr && view.palette != nullptr)
        return RenderText(view.cells, TextFont(), view.palette);
    RgbImage image;
    // Reached when a pointer is null; any mode but Graphics gets the text size.
    image.width = view.mode == pc::DisplayMode::Graphics ? pc::kScreenWidth : kTextPixelWidth;
    image.height = view.mode == pc::DisplayMode::Graphics ? pc::kScreenHeight : kTextPixelHeight;
    image.rgb.assign(size_t(image.width) * size_t(image.height) * 3, 0);
    return image;
}

}  // namespace host
