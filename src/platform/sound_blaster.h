// A Sound Blaster compatible DSP at its base port. Commands are collected with their
// parameters (a table gives how many each takes) and then run; playback is driven by time:
// brought to the host's present, the card pulls samples through its DMA channel at the
// programmed rate, hands them to the host as 16-bit mono and raises its IRQ after each block.
#pragma once
#include <cstdint>

namespace pc {

// Port offsets from the base.
constexpr uint16_t kDspReset = 0x06;
constexpr uint16_t kDspReadData = 0x0A;
constexpr uint16_t kDspWrite = 0x0C;          // read: bit 7 set while busy
constexpr uint16_t kDspReadStatus = 0x0E;     // bit 7 set while data waits; acks 8-bit IRQ
constexpr uint16_t kDspAck16 = 0x0F;

constexpr uint8_t kDspResetAnswer = 0xAA;
constexpr uint8_t kDspStatusBit = 0x80;

// DSP commands.
constexpr uint8_t kDspCmdDirectDac = 0x10;
constexpr uint8_t kDspCmdSingle8 = 0x14;       // length-1 (2 bytes): one 8-bit block
constexpr uint8_t kDspCmdAuto8 = 0x1C;         // 8-bit auto-init with the block size of 48h
constexpr uint8_t kDspCmdTimeConstant = 0x40;  // 256 - 1000000 / rate
constexpr uint8_t kDspCmdOutputRate = 0x41;    // rate, high byte first
constexpr uint8_t kDspCmdInputRate = 0x42;
constexpr uint8_t kDspCmdBlockSize = 0x48;     // length-1 (2 bytes)
constexpr uint8_t kDspCmdSilence = 0x80;
constexpr uint8_t kDspCmd16First = 0xB0;       // Bxh mode, length-1: 16-bit transfers
constexpr uint8_t kDspCmd8First = 0xC0;        // Cxh mode, length-1: 8-bit transfers
constexpr uint8_t kDspCmdPause8 = 0xD0;
constexpr uint8_t kDspCmdSpeakerOn = 0xD1;
constexpr uint8_t kDspCmdSpeakerOff = 0xD3;
constexpr uint8_t kDspCmdContinue8 = 0xD4;
constexpr uint8_t kDspCmdPause16 = 0xD5;
constexpr uint8_t kDspCmdContinue16 = 0xD6;
constexpr uint8_t kDspCmdSpeakerStatus = 0xD8;
constexpr uint8_t kDspCmdExitAuto16 = 0xD9;
constexpr uint8_t kDspCmdExitAuto8 = 0xDA;
constexpr uint8_t kDspCmdInvert = 0xE0;
constexpr uint8_t kDspCmdVersion = 0xE1;
constexpr uint8_t kDspCmdIrq8 = 0xF2;
constexpr uint8_t kDspCmdIrq16 = 0xF3;

// Bits of the Bxh/Cxh command and of its mode byte.
constexpr uint8_t kDspBxFifo = 0x02;
constexpr uint8_t kDspBxAutoInit = 0x04;
constexpr uint8_t kDspBxInput = 0x08;
constexpr uint8_t kDspModeSigned = 0x10;

// The card as installed: base port, interrupt line, DMA channels and DSP version.
struct SoundCardConfig {
    bool present = true;
    uint16_t base = 0x220;
    uint8_t irq = 7;
    uint8_t dma8 = 1;
    uint8_t dma16 = 5;
    uint16_t dsp_version = 0x0405;
};

// Registers the DSP's ports and its place among the devices served at delivery points. An
// absent card registers nothing, so its ports read FFh.
void SoundBlasterInstall(const SoundCardConfig& config);

// What the card is doing.
struct SoundBlasterStatus {
    bool present = false;
    bool transferring = false;   // a DMA transfer is programmed
    bool sixteen_bit = false;
    bool auto_init = false;
    bool paused = false;
    bool speaker = false;
    uint32_t rate_hz = 0;
    uint32_t block_samples = 0;
    uint32_t blocks_done = 0;    // blocks completed since the reset
};
// What the card is doing now (tests only: inspection.cpp).
SoundBlasterStatus SoundBlasterInspect();

}  // namespace pc
