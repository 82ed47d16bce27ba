// Faults the fuzzers found, each kept as the smallest case that shows it.
#include <gtest/gtest.h>

#include <string>

#include "host/settings/host_settings.h"
#include "platform/environment.h"
#include "sound/settings.h"
#include "support/test_support.h"

namespace {

// Every card the host can emulate is found by the game through the BLASTER value the host
// hands it. The game takes the first D anywhere in the value, so a base of 2D0 written
// first used to hide the channel (DMA8 came out 0).
TEST(FuzzRegression, TheGameReadsTheHostsBlasterAsTheCardIs) {
    support::Machine machine;
    for (uint16_t base = 0x200; base <= 0x2F0; base += 0x10) {
        for (const uint8_t dma8 : {0, 1, 3}) {
            for (const uint8_t dma16 : {0, 5, 7}) {
                for (const uint8_t irq : {2, 7, 10, 15}) {
                    pc::SoundCardConfig card;
                    card.base = base;
                    card.irq = irq;
                    card.dma8 = dma8;
                    card.dma16 = dma16;
                    const std::string blaster = host::BlasterFor(card);
                    pc::SetEnv("BLASTER", blaster);
                    ASSERT_TRUE(ReadBlasterSettings()) << blaster;
                    EXPECT_EQ(SoundCardSettings.BaseIO, base) << blaster;
                    EXPECT_EQ(SoundCardSettings.IRQ, irq) << blaster;
                    EXPECT_EQ(SoundCardSettings.DMA8, dma8) << blaster;
                    EXPECT_EQ(SoundCardSettings.DMA16, dma16 == 0 ? 255 : dma16) << blaster;
                    if (HasFailure()) return;
                }
            }
        }
    }
}

}  // namespace
