// The 8237 DMA pair. Controller 1 serves the 8-bit channels 0-3 at ports 00h-0Fh,
// controller 2 the 16-bit channels 4-7 at C0h-DEh (every other port); the page registers
// sit at 81h-8Bh. A device pulls its data through its channel.
#pragma once
#include <cstdint>

namespace pc {

// Controller 1 (8-bit channels).
constexpr uint16_t kDma1Status = 0x08;       // read: terminal count bits; write: command
constexpr uint16_t kDma1Request = 0x09;
constexpr uint16_t kDma1SingleMask = 0x0A;   // bits 0-1 channel, bit 2 set = masked
constexpr uint16_t kDma1Mode = 0x0B;         // bits 0-1 channel, bit 4 auto-init
constexpr uint16_t kDma1ClearFlipFlop = 0x0C;
constexpr uint16_t kDma1MasterClear = 0x0D;
constexpr uint16_t kDma1ClearMask = 0x0E;
constexpr uint16_t kDma1WriteAllMask = 0x0F;
// Controller 2 (16-bit channels); the channel registers start at C0h, 4 ports apart.
constexpr uint16_t kDma2Base = 0xC0;
constexpr uint16_t kDma2Status = 0xD0;
constexpr uint16_t kDma2Request = 0xD2;
constexpr uint16_t kDma2SingleMask = 0xD4;
constexpr uint16_t kDma2Mode = 0xD6;
constexpr uint16_t kDma2ClearFlipFlop = 0xD8;
constexpr uint16_t kDma2MasterClear = 0xDA;
constexpr uint16_t kDma2ClearMask = 0xDC;
constexpr uint16_t kDma2WriteAllMask = 0xDE;
// Page registers, by channel (channel 4 is the cascade and has none of use).
constexpr uint16_t kDmaPagePort[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

// Address and count registers of a channel: 2c and 2c + 1 on controller 1; C0h + 4(c - 4)
// and C2h + 4(c - 4) on controller 2.
constexpr uint16_t DmaAddressPort(uint8_t channel) {
    return channel < 4 ? uint16_t(2 * channel) : uint16_t(kDma2Base + 4 * (channel - 4));
}
constexpr uint16_t DmaCountPort(uint8_t channel) {
    return channel < 4 ? uint16_t(2 * channel + 1) : uint16_t(kDma2Base + 4 * (channel - 4) + 2);
}

constexpr uint8_t kDmaChannelBits = 0x03;   // channel within its controller, in mask and mode
constexpr uint8_t kDmaMaskBit = 0x04;
constexpr uint8_t kDmaModeAutoInit = 0x10;
constexpr uint8_t kDmaModeDown = 0x20;
constexpr uint8_t kDmaModeTransferMask = 0x0C;   // 00 verify, 04 write to memory, 08 read
constexpr uint8_t kDmaModeRead = 0x08;           // memory to device
constexpr uint8_t kDmaModeSingle = 0x40;         // bits 6-7: 00 demand, 40 single, 80 block

struct DmaChannelState {
    uint16_t base_address = 0, base_count = 0;     // as programmed
    uint16_t current_address = 0, current_count = 0;
    uint8_t page = 0;
    uint8_t mode = 0;
    bool masked = true;
    bool terminal_count = false;                   // reached since the status was read
};

// Reads up to units transfer units (bytes on channels 0-3, 16-bit words on 5-7) from
// memory for a device, into out (2 bytes per word, little-endian). A masked channel
// transfers nothing. At terminal count an auto-init channel reloads and goes on; any
// other channel stops there (and masks itself, as the 8237 does). Returns the units moved.
uint32_t DmaRead(uint8_t channel, uint8_t* out, uint32_t units);
// The same transfer for a device that has no use for the data: the channel steps, stops and
// reloads exactly as for DmaRead, and memory is not read.
uint32_t DmaSkip(uint8_t channel, uint32_t units);
// A channel's registers. (tests only: inspection.cpp)
bool DmaMasked(uint8_t channel);
const DmaChannelState& DmaChannel(uint8_t channel);
// Linear address of the channel's next transfer.
uint32_t DmaCurrentLinear(uint8_t channel);

void DmaInstall();   // every channel masked; registers both controllers and the page registers

}  // namespace pc
