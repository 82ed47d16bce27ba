// The 8237's reads for a device, many units at a time, held to the controller's rule of one
// unit at a time over generated channels: 8- and 16-bit, counting up and down, auto-init and
// single-cycle, runs that cross the terminal count, the address's wrap round its page and
// the end of memory, a channel masked between reads, and reads whose data is not wanted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/dma.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "sound_fixture.h"

namespace {

// A channel as the rule steps it, unit by unit.
struct RuleChannel {
    uint16_t base_address = 0, base_count = 0, address = 0, count = 0;
    uint8_t page = 0;
    bool auto_init = false, down = false, masked = false, terminal = false;

    uint32_t Read(uint8_t channel, std::vector<uint8_t>& out, uint32_t units) {
        uint32_t moved = 0;
        for (; moved < units && !masked; ++moved) {
            if (channel >= 4) {
                const uint32_t linear = (uint32_t(page & 0xFE) << 16) | (uint32_t(address) << 1);
                out.push_back(pc::Mem[linear & (pc::kMemorySize - 1)]);
                out.push_back(pc::Mem[(linear + 1) & (pc::kMemorySize - 1)]);
            } else {
                out.push_back(pc::Mem[((uint32_t(page) << 16) | address) & (pc::kMemorySize - 1)]);
            }
            address = uint16_t(down ? address - 1 : address + 1);
            if (count-- == 0) {
                terminal = true;
                if (auto_init) {
                    address = base_address;
                    count = base_count;
                } else {
                    count = 0xFFFF;
                    masked = true;
                }
            }
        }
        return moved;
    }
};

void Program(uint8_t channel, const RuleChannel& c) {
    const bool wide = channel >= 4;
    const uint8_t line = channel & 3;
    const uint16_t mask = wide ? pc::kDma2SingleMask : pc::kDma1SingleMask;
    pc::Out8(mask, uint8_t(pc::kDmaMaskBit | line));
    pc::Out8(wide ? pc::kDma2ClearFlipFlop : pc::kDma1ClearFlipFlop, 0);
    pc::Out8(wide ? pc::kDma2Mode : pc::kDma1Mode,
             uint8_t(pc::kDmaModeSingle | pc::kDmaModeRead | (c.auto_init ? pc::kDmaModeAutoInit : 0) |
                     (c.down ? pc::kDmaModeDown : 0) | line));
    pc::Out8(pc::DmaAddressPort(channel), uint8_t(c.base_address));
    pc::Out8(pc::DmaAddressPort(channel), uint8_t(c.base_address >> 8));
    pc::Out8(pc::DmaCountPort(channel), uint8_t(c.base_count));
    pc::Out8(pc::DmaCountPort(channel), uint8_t(c.base_count >> 8));
    pc::Out8(pc::kDmaPagePort[channel], c.page);
    pc::Out8(mask, line);
}

TEST(DmaRuns, ReadMoveWhatOneUnitAtATimeWouldAndLeaveTheChannelAsItWould) {
    soundtest::SoundMachine m;
    std::mt19937 random(20261225);
    for (uint32_t i = 0; i < pc::kMemorySize; ++i) pc::Mem[i] = uint8_t(random());
    const uint8_t channels[] = {0, 1, 2, 3, 5, 6, 7};
    const auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    for (int c = 0; c < 3000; ++c) {
        const uint8_t channel = channels[pick(7)];
        RuleChannel rule;
        // Addresses and pages near their ends as often as anywhere, short counts as often
        // as long ones, so that runs meet every edge.
        const uint16_t edges[] = {0, 1, 0xFFFF, 0xFFFE, 0xFFF0, uint16_t(random())};
        rule.base_address = pick(2) ? edges[pick(6)] : uint16_t(random());
        rule.base_count = pick(2) ? uint16_t(pick(40)) : uint16_t(random());
        rule.page = pick(3) == 0 ? uint8_t(0x0E + pick(4)) : uint8_t(random());
        rule.auto_init = pick(2) != 0;
        rule.down = pick(4) == 0;
        rule.address = rule.base_address;
        rule.count = rule.base_count;
        Program(channel, rule);
        for (int r = 0; r < 6; ++r) {
            if (pick(8) == 0) {
                // Masked or unmasked between reads, through the port.
                rule.masked = pick(2) != 0;
                pc::Out8(channel >= 4 ? pc::kDma2SingleMask : pc::kDma1SingleMask,
                         uint8_t((rule.masked ? pc::kDmaMaskBit : 0) | (channel & 3)));
            }
            const uint32_t units = pick(3) == 0 ? pick(4) : pick(300);
            std::vector<uint8_t> expected;
            const uint32_t expected_moved = rule.Read(channel, expected, units);
            // Now and then the data is of no use to the device: the channel steps the same.
            const bool skip = pick(4) == 0;
            std::vector<uint8_t> got(2 * units + 1, 0xA5);
            const uint32_t moved = skip ? pc::DmaSkip(channel, units) : pc::DmaRead(channel, got.data(), units);
            if (skip) std::copy(expected.begin(), expected.end(), got.begin());
            const pc::DmaChannelState& s = pc::DmaChannel(channel);
            SCOPED_TRACE(testing::Message() << "case " << c << " read " << r << " channel " << int(channel)
                                            << " units " << units << (skip ? " skipped" : ""));
            ASSERT_EQ(moved, expected_moved);
            ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + long(expected.size())), expected);
            ASSERT_EQ(got[expected.size()], 0xA5);   // nothing written past what was moved
            ASSERT_EQ(s.current_address, rule.address);
            ASSERT_EQ(s.current_count, rule.count);
            ASSERT_EQ(s.masked, rule.masked);
            ASSERT_EQ(s.terminal_count, rule.terminal);
        }
        // Reading the status clears the terminal counts, as before the next case.
        pc::In8(channel >= 4 ? pc::kDma2Status : pc::kDma1Status);
    }
}

}  // namespace
