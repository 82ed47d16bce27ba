#include "graphics/video.h"

#include <cstring>

#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/video.h"

uint8_t* ScreenBuffer = nullptr;
uint8_t* ArenaBuffer = nullptr;

void AllocateScreenBuffers() {
    ScreenBuffer = pc::GetMem(ScreenSize);
    ArenaBuffer = pc::GetMem(ScreenSize);
}

void ReleaseScreenBuffers() {
    pc::FreeMem(ScreenBuffer, ScreenSize);
    ScreenBuffer = nullptr;
    pc::FreeMem(ArenaBuffer, ScreenSize);
    ArenaBuffer = nullptr;
}

void ShowScreen() { pc::CopyFrameToVideo(ScreenBuffer); }

void RestoreBackground() { std::memcpy(ScreenBuffer, ArenaBuffer, ScreenSize); }

static void SetVideoMode(uint8_t mode) {
    pc::Registers regs;
    regs.ax = mode;   // AH = 00h: set video mode
    pc::Intr(0x10, regs);
}

void SetGraphicsMode() { SetVideoMode(0x13); }

void SetTextMode() { SetVideoMode(0x03); }

