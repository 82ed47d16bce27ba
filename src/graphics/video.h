// Video mode, the two off-screen buffers and the pixel.
#pragma once
#include <cstdint>

#include "platform/video.h"

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;
constexpr uint32_t ScreenSize = 64000;

// Both live on the program's heap (in the PC's memory), allocated at start-up.
extern uint8_t* ScreenBuffer;   // the frame being composed
extern uint8_t* ArenaBuffer;    // the background: arena and stains

void AllocateScreenBuffers();   // ScreenBuffer first, then ArenaBuffer (203 when full)
void ReleaseScreenBuffers();    // in the same order

// Stores colour at 320 * y + x of target. A position whose byte lies outside the buffer
// is skipped, so nothing outside the target is ever written.
inline void PutPixel(int16_t x, int16_t y, uint8_t colour, uint8_t* target) {
    const int32_t index = 320 * int32_t(y) + int32_t(x);
    if (index >= 0 && index < int32_t(ScreenSize)) target[index] = colour;
}

void ShowScreen();          // ScreenBuffer -> video memory
void RestoreBackground();   // ArenaBuffer -> ScreenBuffer
void SetGraphicsMode();     // INT 10h, AX = 0013h
void SetTextMode();         // INT 10h, AX = 0003h

// The frame last shown (video memory at A000:0000), read back by the match.
inline const uint8_t* VideoMemory() { return pc::VideoMemory(); }
