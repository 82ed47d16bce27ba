// The game's extended memory calls against the PC's XMS driver.
#include <gtest/gtest.h>

#include "platform/memory.h"
#include "platform/xms.h"
#include "sound/xms.h"
#include "sound_fixture.h"

namespace {

using soundtest::XmsSpy;

pc::MachineConfig Xms(bool present, uint32_t kb = 16384) {
    pc::MachineConfig config = soundtest::WithCard();
    config.xms_present = present;
    config.xms_kb = kb;
    return config;
}

TEST(XmsInterface, WithoutADriverInitFailsAndLeavesTheEntryUnset) {
    soundtest::SoundMachine m(Xms(false));
    EXPECT_FALSE(XMSPresent());
    EXPECT_FALSE(XMSInit());
    EXPECT_TRUE(ExtendedMemory.XMSDriver.IsNull());
}

TEST(XmsInterface, FreeMemoryIsTheTotalOfAllPieces) {
    soundtest::SoundMachine m(Xms(true, 150));
    ASSERT_TRUE(XMSPresent());
    ASSERT_TRUE(XMSInit());
    EXPECT_FALSE(ExtendedMemory.XMSDriver.IsNull());
    EXPECT_EQ(XMSFreeKB(), 150);
    uint16_t a, b, c;
    ASSERT_TRUE(XMSAllocate(50, a));
    ASSERT_TRUE(XMSAllocate(50, b));
    ASSERT_TRUE(XMSAllocate(50, c));
    XMSFree(a);
    XMSFree(c);
    EXPECT_EQ(XMSFreeKB(), 100);   // two pieces of 50, not the largest one
}

TEST(XmsInterface, AnEmptyBlockGrowsUnderItsHandle) {
    soundtest::SoundMachine m(Xms(true));
    ASSERT_TRUE(XMSInit());
    uint16_t handle = 0;
    ASSERT_TRUE(XMSAllocate(0, handle));
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(XMSReallocate(handle, 3));
    EXPECT_EQ(pc::XmsBlockKB(handle), 3u);
    EXPECT_EQ(XMSFreeKB(), 16384 - 3);
    EXPECT_FALSE(XMSReallocate(handle, 20000));
    EXPECT_EQ(pc::XmsBlockKB(handle), 3u);
}

TEST(XmsInterface, AFailedAllocationStillStoresWhatTheDriverReturned) {
    soundtest::SoundMachine m(Xms(true, 10));
    ASSERT_TRUE(XMSInit());
    uint16_t handle = 0xBEEF;
    EXPECT_FALSE(XMSAllocate(11, handle));
    EXPECT_NE(handle, 0xBEEF);
}

TEST(XmsInterface, MovesCarryTheStructureAndPointIntoConventionalMemory) {
    soundtest::SoundMachine m(Xms(true));
    ASSERT_TRUE(XMSInit());
    XmsSpy::Attach();
    uint16_t handle = 0;
    ASSERT_TRUE(XMSAllocate(1, handle));
    uint8_t* buffer = pc::GetMem(16);
    for (int i = 0; i < 6; ++i) buffer[i] = uint8_t(0x40 + i);
    XMSMove(6, 0, ConventionalOffset(buffer), handle, 10);
    EXPECT_EQ(pc::XmsBlockData(handle)[10], 0x40);
    EXPECT_EQ(pc::XmsBlockData(handle)[15], 0x45);
    const auto moves = XmsSpy::Of(0x0B);
    ASSERT_EQ(moves.size(), 1u);
    const pc::FarPtr far = pc::FarOf(buffer);
    EXPECT_EQ(moves[0].length, 6u);
    EXPECT_EQ(moves[0].source_handle, 0);
    EXPECT_EQ(moves[0].source_offset, (uint32_t(far.segment) << 16) | far.offset);
    EXPECT_EQ(moves[0].dest_handle, handle);
    EXPECT_EQ(moves[0].dest_offset, 10u);
    XMSMove(4, handle, 12, 0, ConventionalOffset(buffer + 8));
    EXPECT_EQ(buffer[8], 0x42);
    EXPECT_EQ(buffer[11], 0x45);
}

}  // namespace
