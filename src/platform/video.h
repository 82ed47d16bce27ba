// The VGA as the program sees it: mode 13h shows the 64,000 bytes at A000:0000 through
// the default palette; mode 3 shows the text screen.
#pragma once
#include <cstdint>

#include "platform/display.h"
#include "platform/memory.h"

namespace pc {
constexpr uint32_t kVideoLinear = 0xA0000;

// The default palette of mode 13h, 6-bit DAC values.
extern const uint8_t kDefaultPalette[256][3];

inline uint8_t* VideoMemory() { return &Mem[kVideoLinear]; }
// The one whole-frame block copy to video memory. Completes a frame: the host shows it,
// logs it and paces it, and the frame is an input point.
void CopyFrameToVideo(const uint8_t* source);
uint32_t FramesShown();
// What the display shows now, and the host told of a change to it.
DisplayView CurrentDisplay();
void DisplayChangedNow();
void VideoReset();   // the frame count back to 0 (boot)

}  // namespace pc
