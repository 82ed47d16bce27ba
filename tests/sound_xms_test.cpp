// The game's extended memory calls against the PC's XMS driver.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory.h"
#include "platform/xms.h"
#include "sound/xms.h"
#include "sound_fixture.h"

namespace {

using soundtest::XmsSpy;

// These tests drive the game's extended memory functions against the emulated driver, on a machine
// whose driver and memory size Xms sets. XMSInit has to succeed before blocks are allocated,
// resized, moved or freed. Results are checked from both sides, by what the game's functions
// return and by the driver's own view of block sizes, block contents and recorded calls.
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
    // A block of 0 KB still gets a real handle, which can be resized later.
    ASSERT_TRUE(XMSAllocate(0, handle));
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(XMSReallocate(handle, 3));
    EXPECT_EQ(pc::XmsBlockKB(handle), 3u);
    EXPECT_EQ(XMSFreeKB(), 16384 - 3);
    // More than the 16384 KB of the machine: the call fails and the block keeps its 3 KB.
    EXPECT_FALSE(XMSReallocate(handle, 20000));
    EXPECT_EQ(pc::XmsBlockKB(handle), 3u);
}

// The driver reads the move structure at DS:SI where it lies, or, when it runs past the end
// of the first megabyte, as its bytes' addresses wrap, as each does on the 8086: the same
// move from either place.
TEST(XmsInterface, AMoveStructureIsReadAlikeInPlaceAndAcrossTheEndOfMemory) {
    soundtest::SoundMachine m(Xms(true));
    ASSERT_TRUE(XMSInit());
    uint16_t handle = 0;
    ASSERT_TRUE(XMSAllocate(4, handle));
    uint8_t* data = pc::XmsBlockData(handle);
    for (int i = 0; i < 4096; ++i) data[i] = uint8_t(i * 13 + 7);
    uint8_t vectors[pc::kXmsMoveSize];   // the wrapped structure's tail lies on them
    std::memcpy(vectors, pc::Mem, sizeof vectors);
    constexpr uint32_t Target = 0x30000;
    // How far before the end of memory the structure starts: whole there, or cut anywhere.
    for (const uint32_t before_end : {0x40000u, 17u, 16u, 15u, 12u, 10u, 9u, 6u, 4u, 1u}) {
        const uint32_t at = pc::kMemorySize - before_end;
        const uint32_t length = 2 * (before_end % 64 + 40), source = 3 * (before_end % 64);
        uint8_t fields[pc::kXmsMoveSize];
        const uint32_t target = (uint32_t(Target >> 4) << 16);   // 3000:0000
        const auto put32 = [&](uint32_t offset, uint32_t v) {
            for (int b = 0; b < 4; ++b) fields[offset + b] = uint8_t(v >> (8 * b));
        };
        put32(pc::kXmsMoveLength, length);
        fields[pc::kXmsMoveSrcHandle] = uint8_t(handle);
        fields[pc::kXmsMoveSrcHandle + 1] = uint8_t(handle >> 8);
        put32(pc::kXmsMoveSrcOffset, source);
        fields[pc::kXmsMoveDstHandle] = fields[pc::kXmsMoveDstHandle + 1] = 0;
        put32(pc::kXmsMoveDstOffset, target);
        for (uint32_t i = 0; i < pc::kXmsMoveSize; ++i) *pc::LinearPtr(at + i) = fields[i];
        std::memset(&pc::Mem[Target], 0, length + 2);
        pc::Registers r;
        r.ds = uint16_t(at >> 4);
        r.si = uint16_t(at & 15);
        r.SetAH(pc::kXmsMove);
        pc::CallFar(ExtendedMemory.XMSDriver, r);
        ASSERT_EQ(r.ax, 1) << before_end;
        for (uint32_t i = 0; i < length; ++i) ASSERT_EQ(pc::Mem[Target + i], data[source + i]) << before_end << " " << i;
        EXPECT_EQ(pc::Mem[Target + length], 0) << before_end;
        std::memcpy(pc::Mem, vectors, sizeof vectors);
    }
}

TEST(XmsInterface, AFailedAllocationStillStoresWhatTheDriverReturned) {
    soundtest::SoundMachine m(Xms(true, 10));
    ASSERT_TRUE(XMSInit());
    // A marker that shows whether the variable was written at all.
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
    // The arguments are length, source handle and offset, then destination handle and offset.
    // Handle 0 means conventional memory, where the offset is a far pointer with the segment in
    // the upper 16 bits.
    XMSMove(6, 0, ConventionalOffset(buffer), handle, 10);
    EXPECT_EQ(pc::XmsBlockData(handle)[10], 0x40);
    EXPECT_EQ(pc::XmsBlockData(handle)[15], 0x45);
    // 0x0B is the XMS function that moves a block.
    const auto moves = XmsSpy::Of(0x0B);
    ASSERT_EQ(moves.size(), 1u);
    const pc::FarPtr far = pc::FarOf(buffer);
    EXPECT_EQ(moves[0].length, 6u);
    EXPECT_EQ(moves[0].source_handle, 0);
    EXPECT_EQ(moves[0].source_offset, (uint32_t(far.segment) << 16) | far.offset);
    EXPECT_EQ(moves[0].dest_handle, handle);
    EXPECT_EQ(moves[0].dest_offset, 10u);
    // Offset 12 is the third byte copied above, so 0x42 to 0x45 arrive in buffer[8] to buffer[11].
    XMSMove(4, handle, 12, 0, ConventionalOffset(buffer + 8));
    EXPECT_EQ(buffer[8], 0x42);
    EXPECT_EQ(buffer[11], 0x45);
}

}  // namespace
