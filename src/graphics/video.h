// Video mode, the two off-screen buffers and the pixel.
#pragma once
#include <cstdint>

#include "platform/video.h"

// Mode 13h: 320 x 200, a byte a pixel.
constexpr int ScreenWidth = pc::kScreenWidth;
constexpr int ScreenHeight = pc::kScreenHeight;
constexpr uint32_t ScreenSize = pc::kScreenBytes;

// Both live on the program's heap (in the PC's memory), allocated at start-up.
extern uint8_t* ScreenBuffer;   // the frame being composed
extern uint8_t* ArenaBuffer;    // the background: arena and stains

void AllocateScreenBuffers();   // ScreenBuffer first, then ArenaBuffer (203 when full)
void ReleaseScreenBuffers();    // in the same order

// Stores colour at ScreenWidth * y + x of target. A position whose byte lies outside the
// buffer is skipped, so nothing outside the target is ever written.
inline void PutPixel(int16_t x, int16_t y, uint8_t colour, uint8_t* target) {
    const int32_t index = ScreenWidth * int32_t(y) + int32_t(x);
    if (index >= 0 && index < int32_t(ScreenSize)) target[index] = colour;
}

void ShowScreen();          // ScreenBuffer -> video memory
void RestoreBackground();   // ArenaBuffer -> ScreenBuffer
void SetGraphicsMode();     // INT 10h, AH = 00h set mode, AL = 13h
void SetTextMode();         // INT 10h, AH = 00h set mode, AL = 03h

// The frame last shown (video memory at A000:0000), read back by the match.
inline const uint8_t* VideoMemory() { return pc::VideoMemory(); }
