// What the display shows, as a picture: mode 13h through the palette, or the text screen
// drawn in the 8x16 font.
#pragma once
#include <cstdint>

#include "host/session/console_font.h"
#include "host/session/png_writer.h"
#include "platform/host.h"

namespace host {

constexpr int kTextPixelWidth = 640;
constexpr int kTextPixelHeight = 400;

// 320x200 of palette indices through a palette of 6-bit DAC values.
RgbImage RenderGraphics(const uint8_t* pixels, const uint8_t (*palette)[3]);

// 80x25 cells (colour in the attribute's low nibble, background in bits 4-6) to 640x400;
// the 16 text colours are the palette's first 16 entries.
RgbImage RenderText(const pc::TextCell* cells, const ConsoleFont& font,
                    const uint8_t (*palette)[3]);

// The view as a picture: 320x200 in mode 13h, the 640x400 text screen in mode 3 (no
// cursor); black when the view shows nothing yet.
RgbImage RenderDisplay(const pc::DisplayView& view);

}  // namespace host
