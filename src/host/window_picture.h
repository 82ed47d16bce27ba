// The window's picture of the display. Mode 13h goes through a table of the palette's 256
// colours as 32-bit ARGB, rebuilt only when the palette changes, straight into the memory
// of the texture the window shows: one lookup a pixel and nothing allocated. The text
// screen, drawn far less often, is an RGB picture in its font with the cursor.
#pragma once
#include <cstdint>

#include "host/png_writer.h"
#include "platform/host.h"

namespace host {

class PaletteTable {
public:
    // Rebuilds the table when palette (256 6-bit DAC entries) differs from the one it was
    // built from.
    void Update(const uint8_t (*palette)[3]);
    // 320x200 palette indices into rows of ARGB8888 pixels pitch_bytes apart.
    void Convert(const uint8_t* pixels, void* out, int pitch_bytes) const;
    uint32_t Colour(uint8_t index) const { return argb_[index]; }

private:
    uint32_t argb_[256] = {};
    uint8_t built_from_[256][3] = {};
    bool built_ = false;
};

// The 640x400 text screen of the view with its cursor: the two bottom lines of the cursor's
// cell in the text's grey.
RgbImage TextPicture(const pc::DisplayView& view);

}  // namespace host
