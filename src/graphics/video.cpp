/*
 * Holds the two off-screen frames, copies them onward and sets the video mode through the video
 * interrupt. The buffers must be allocated before either copy. RestoreBackground overwrites the
 * whole frame, so anything drawn on it has to come after that call and before ShowScreen.
 */
#include "graphics/video.h"

#include <cstring>

#include "platform/bios.h"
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
    regs.SetAH(pc::kVideoSetMode);
    regs.SetAL(mode);
    pc::Intr(pc::kVectorVideo, regs);
}

void SetGraphicsMode() { SetVideoMode(pc::kModeGraphics); }

void SetTextMode() { SetVideoMode(pc::kModeText); }

