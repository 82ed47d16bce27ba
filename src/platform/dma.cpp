// The 8237 pair: registers, flip-flop, masks and the transfers devices ask for.
#include "platform/dma.h"

#include <cstring>

#include "platform/device_state.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace pc {

DmaPair Dma;
namespace {

constexpr int kChannels = kDmaChannels;
constexpr uint16_t kDma1First = 0x00, kDma1Ports = 0x10;
constexpr uint16_t kDma2First = 0xC0, kDma2Ports = 0x20;

// Register numbers within a controller (port offset on controller 1, half of it on 2).
constexpr uint8_t kRegStatus = 0x08, kRegRequest = 0x09, kRegSingleMask = 0x0A,
                  kRegMode = 0x0B, kRegClearFlipFlop = 0x0C, kRegMasterClear = 0x0D,
                  kRegClearMask = 0x0E, kRegWriteAllMask = 0x0F;



DmaChannelState& ChannelOf(int controller, int index) { return Dma.channels[controller * 4 + index]; }

void WriteRegister(int controller, uint8_t reg, uint8_t value) {
    DmaController& ctl = Dma.controllers[controller];
    if (reg < 8) {
        DmaChannelState& ch = ChannelOf(controller, reg >> 1);
        const bool high = ctl.flip_flop_high;
        ctl.flip_flop_high = !ctl.flip_flop_high;
        uint16_t& base = (reg & 1) ? ch.base_count : ch.base_address;
        base = high ? uint16_t((base & 0x00FF) | (value << 8)) : uint16_t((base & 0xFF00) | value);
        if (reg & 1) {
            ch.current_count = ch.base_count;
        } else {
            ch.current_address = ch.base_address;
        }
        return;
    }
    switch (reg) {
        case kRegStatus:    // command register: nothing the devices here depend on
        case kRegRequest:   // software requests: no memory-to-memory transfers
            break;
        case kRegSingleMask:
            ChannelOf(controller, value & kDmaChannelBits).masked = (value & kDmaMaskBit) != 0;
            break;
        case kRegMode: {
            DmaChannelState& ch = ChannelOf(controller, value & kDmaChannelBits);
            ch.mode = value;
            break;
        }
        case kRegClearFlipFlop:
            ctl.flip_flop_high = false;
            break;
        case kRegMasterClear:
            ctl.flip_flop_high = false;
            for (int i = 0; i < 4; ++i) {
                ChannelOf(controller, i).masked = true;
                ChannelOf(controller, i).terminal_count = false;
            }
            break;
        case kRegClearMask:
            for (int i = 0; i < 4; ++i) ChannelOf(controller, i).masked = false;
            break;
        case kRegWriteAllMask:
            for (int i = 0; i < 4; ++i) ChannelOf(controller, i).masked = ((value >> i) & 1) != 0;
            break;
        default:
            break;
    }
}

uint8_t ReadRegister(int controller, uint8_t reg) {
    DmaController& ctl = Dma.controllers[controller];
    if (reg < 8) {
        const DmaChannelState& ch = ChannelOf(controller, reg >> 1);
        const uint16_t value = (reg & 1) ? ch.current_count : ch.current_address;
        const bool high = ctl.flip_flop_high;
        ctl.flip_flop_high = !ctl.flip_flop_high;
        return high ? uint8_t(value >> 8) : uint8_t(value);
    }
    if (reg == kRegStatus) {
        uint8_t status = 0;
        for (int i = 0; i < 4; ++i) {
            DmaChannelState& ch = ChannelOf(controller, i);
            if (ch.terminal_count) status = uint8_t(status | (1 << i));
            ch.terminal_count = false;   // reading the status clears the terminal counts
        }
        return status;
    }
    return 0xFF;
}

// The ports of controller 1 are its register numbers; controller 2 has a register at every
// other port.
void WriteController1(uint16_t port, uint8_t value) { WriteRegister(0, uint8_t(port), value); }
uint8_t ReadController1(uint16_t port) { return ReadRegister(0, uint8_t(port)); }
void WriteController2(uint16_t port, uint8_t value) {
    WriteRegister(1, uint8_t((port - kDma2First) >> 1), value);
}
uint8_t ReadController2(uint16_t port) { return ReadRegister(1, uint8_t((port - kDma2First) >> 1)); }

int PageChannel(uint16_t port) {
    for (int c = 0; c < kChannels; ++c) {
        if (c != 4 && kDmaPagePort[c] == port) return c;
    }
    return -1;
}

}  // namespace

uint32_t DmaCurrentLinear(uint8_t channel) {
    const DmaChannelState& ch = Dma.channels[channel & 7];
    if (channel >= 4) {
        // 16-bit channels address words: the page's bit 0 is not used and the address
        // register supplies A1-A16, so a transfer never leaves its 128K block.
        return (uint32_t(ch.page & 0xFE) << 16) | (uint32_t(ch.current_address) << 1);
    }
    return (uint32_t(ch.page) << 16) | ch.current_address;
}

namespace {

// The unit just moved was the last of the count: an auto-init channel reloads, any other
// stops and masks itself.
void ReachTerminalCount(DmaChannelState& ch) {
    ch.terminal_count = true;
    if (ch.mode & kDmaModeAutoInit) {
        ch.current_address = ch.base_address;
        ch.current_count = ch.base_count;
    } else {
        ch.current_count = 0xFFFF;
        ch.masked = true;
    }
}

// One unit as the 8237 moves it: from the current address (into out, unless it is null),
// which then steps.
void StepOneUnit(DmaChannelState& ch, uint8_t channel, uint8_t*& out) {
    if (out != nullptr) {
        const uint32_t linear = DmaCurrentLinear(channel);
        *out++ = *LinearPtr(linear);
        if (channel >= 4) *out++ = *LinearPtr(linear + 1);
    }
    ch.current_address = uint16_t(ch.mode & kDmaModeDown ? ch.current_address - 1 : ch.current_address + 1);
    if (ch.current_count-- == 0) ReachTerminalCount(ch);
}

// The transfer of DmaRead, into out, or into nothing when out is null (DmaSkip).
uint32_t Transfer(uint8_t channel, uint8_t* out, uint32_t units) {
    DmaChannelState& ch = Dma.channels[channel & 7];
    channel &= 7;
    const uint32_t unit_bytes = channel >= 4 ? 2 : 1;
    uint32_t moved = 0;
    while (moved < units && !ch.masked) {
        if (ch.mode & kDmaModeDown) {
            StepOneUnit(ch, channel, out);
            ++moved;
            continue;
        }
        // Counting up, the units up to the terminal count and the address's wrap round its
        // page lie in one piece: one copy moves them, and the registers step as they would
        // unit by unit. A page (64K, or 128K of words) ends where the 1 MiB does, so the
        // piece never runs past the end of memory.
        const uint32_t linear = DmaCurrentLinear(channel) & (kMemorySize - 1);
        const uint32_t to_terminal = uint32_t(ch.current_count) + 1;
        uint32_t run = units - moved;
        if (run > to_terminal) run = to_terminal;
        if (run > 0x10000u - ch.current_address) run = 0x10000u - ch.current_address;
        if (out != nullptr) {
            std::memcpy(out, LinearPtr(linear), run * unit_bytes);
            out += run * unit_bytes;
        }
        moved += run;
        ch.current_address = uint16_t(ch.current_address + run);
        if (run < to_terminal) {
            ch.current_count = uint16_t(ch.current_count - run);
            continue;
        }
        ReachTerminalCount(ch);
    }
    return moved;
}

}  // namespace

uint32_t DmaRead(uint8_t channel, uint8_t* out, uint32_t units) { return Transfer(channel, out, units); }
uint32_t DmaSkip(uint8_t channel, uint32_t units) { return Transfer(channel, nullptr, units); }

void DmaInstall() {
    Dma = DmaPair{};
    RegisterPortWriter(kDma1First, WriteController1, kDma1Ports);
    RegisterPortReader(kDma1First, ReadController1, kDma1Ports);
    RegisterPortWriter(kDma2First, WriteController2, kDma2Ports);
    RegisterPortReader(kDma2First, ReadController2, kDma2Ports);
    for (int c = 0; c < kChannels; ++c) {
        if (c == 4) continue;
        RegisterPortWriter(kDmaPagePort[c], [](uint16_t p, uint8_t v) {
            Dma.channels[PageChannel(p)].page = v;
        });
        RegisterPortReader(kDmaPagePort[c], [](uint16_t p) { return Dma.channels[PageChannel(p)].page; });
    }
}

}  // namespace pc
