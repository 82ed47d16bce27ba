// The window's picture of the display. Mode 13h goes through a table of the palette's 256
// colours as 32-bit pixels, rebuilt only when the palette changes, straight into the memory
// of the texture the window shows: one lookup a pixel and nothing allocated. The text
// screen, drawn far less often, is an RGB picture in its font with the cursor.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "host/session/png_writer.h"
#include "platform/host.h"

namespace host {

class PaletteTable {
public:
    // The texture's pixels: red in the lowest byte, then green, blue and alpha, which the
    // OpenGL renderer uploads as they are (RGBA bytes); ARGB would be swizzled on the way,
    // at four times the cost.
    static constexpr SDL_PixelFormatEnum kFormat = SDL_PIXELFORMAT_ABGR8888;

    // Rebuilds the table when palette (256 6-bit DAC entries) differs from the one it was
    // built from.
    void Update(const uint8_t (*palette)[3]);
    // 320x200 palette indices into rows of kFormat pixels pitch_bytes apart.
    void Convert(const uint8_t* pixels, void* out, int pitch_bytes) const;
    uint32_t Colour(uint8_t index) const { return colours_[index]; }

private:
    uint32_t colours_[256] = {};
    uint8_t built_from_[256][3] = {};
    bool built_ = false;
};

// The 640x400 text screen of the view with its cursor: the two bottom lines of the cursor's
// cell in the text's grey.
RgbImage TextPicture(const pc::DisplayView& view);

}  // namespace host
