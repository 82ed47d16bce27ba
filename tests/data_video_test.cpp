// The screen's geometry, the two buffers on the heap, the pixel, the two whole-screen
// copies and the two mode switches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/video.h"
#include "platform/bios.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "guarded_screen.h"
#include "support/test_support.h"

namespace {

using datatest::GuardedScreen;

// Checks the pixel, the two heap buffers and the path a picture takes to the screen. Drawing goes
// into the arena buffer, RestoreBackground copies that into the frame buffer, and ShowScreen
// copies the frame to video memory. The buffers are global pointers, allocated before a copy and
// released afterwards, and they lie on the heap of the machine the test has set up. The pixel
// tests need no machine and work on a guarded screen instead.
constexpr uint8_t kUntouched = GuardedScreen::kUntouched;

TEST(PutPixel, StoresAtRowTimes320PlusColumn) {
    struct Case {
        int16_t x, y;
        uint8_t colour;
        long index;
    };
    // The corners pin the formula: 199 * 320 + 319 = 63999 is the last byte of the screen. Colour
    // 0 is stored like the others, whereas in a sprite it means transparent.
    const Case cases[] = {
        {0, 0, 7, 0},          {319, 0, 14, 319},  {0, 1, 21, 320},  {319, 199, 145, 63999},
        {160, 100, 4, 32160},  {1, 0, 255, 1},     {0, 0, 0, 0},     {10, 10, 0, 3210},
    };
    for (const Case& c : cases) {
        // A new screen for each case, so the list of changed bytes holds this pixel alone.
        GuardedScreen screen;
        PutPixel(c.x, c.y, c.colour, screen.target());
        EXPECT_EQ(screen.Changed(), std::vector<long>{c.index}) << c.x << "," << c.y;
        EXPECT_EQ(screen.target()[c.index], c.colour) << c.x << "," << c.y;   // colour 0 too
    }
}

TEST(PutPixel, NothingOutsideTheTargetIsWritten) {
    // For each of these places 320 * y + x falls outside 0 to 63999: 320,199 would be byte 64000,
    // the first one past the screen, and -1,0 the byte just before it.
    const int16_t places[][2] = {{0, 200}, {0, -1}, {-1, 0}, {320, 199}, {319, 200},
                                 {-32768, -32768}, {32767, 32767}, {0, 32767}, {-320, 0}};
    for (const auto& place : places) {
        GuardedScreen screen;
        PutPixel(place[0], place[1], 7, screen.target());
        EXPECT_TRUE(screen.Changed().empty()) << place[0] << "," << place[1];
    }
}

class BuffersTest : public ::testing::Test {
protected:
    support::Machine machine;
};

TEST_F(BuffersTest, ScreenBufferComesFirstAndBothAreReleased) {
    AllocateScreenBuffers();
    ASSERT_NE(ScreenBuffer, nullptr);
    ASSERT_NE(ArenaBuffer, nullptr);
    // The addresses are taken now because the release sets both pointers to null.
    const uint32_t screen = pc::LinearOf(ScreenBuffer);
    const uint32_t arena = pc::LinearOf(ArenaBuffer);
    EXPECT_GE(screen, pc::kHeapBase);
    EXPECT_GE(arena, screen + ScreenSize);   // the heap is first fit: the second lies above
    ReleaseScreenBuffers();
    EXPECT_EQ(ScreenBuffer, nullptr);
    EXPECT_EQ(ArenaBuffer, nullptr);
    // Both blocks are free again: the same two places are handed out once more.
    AllocateScreenBuffers();
    EXPECT_EQ(pc::LinearOf(ScreenBuffer), screen);
    EXPECT_EQ(pc::LinearOf(ArenaBuffer), arena);
    ReleaseScreenBuffers();
}

TEST(Buffers, AHeapWithoutRoomForBothIsHeapOverflow) {
    // Two blocks of 64,000 bytes need 128,000. A heap of 64 KB has 65,536 bytes and one of 100 KB
    // has 102,400, so neither can hold both.
    for (const uint32_t heap_kb : {64u, 100u}) {
        pc::MachineConfig config = support::Machine::Quiet();
        config.heap_kb = heap_kb;
        // Built inside the loop with its own heap size, which is why this test does not use the
        // fixture and its ready-made machine.
        support::Machine machine(config);
        EXPECT_EQ(support::ExitCodeOf(AllocateScreenBuffers), 203) << heap_kb << " KB";
        EXPECT_NE(support::last_stderr.find("Runtime error 203"), std::string::npos) << support::last_stderr;
    }
}

// Adds allocated buffers and graphics mode to the machine of its base class.
class CopiesTest : public BuffersTest {
protected:
    void SetUp() override {
        AllocateScreenBuffers();
        // The mode switch also clears video memory; the RestoreBackground test counts on those
        // zeros to show that the copy went no further than the frame.
        SetGraphicsMode();
    }
    // Runs before the fixture's members are destroyed, so the heap is still there when the blocks
    // go back.
    void TearDown() override { ReleaseScreenBuffers(); }
    static bool SameBytes(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, ScreenSize) == 0; }
};

TEST_F(CopiesTest, RestoreBackgroundCopiesTheArenaIntoTheFrame) {
    for (uint32_t i = 0; i < ScreenSize; ++i) ArenaBuffer[i] = uint8_t(i * 7 + i / 320);
    std::memset(ScreenBuffer, 0x55, ScreenSize);
    // Copied before the call, so the test can also tell that the arena itself was not changed.
    const std::vector<uint8_t> arena(ArenaBuffer, ArenaBuffer + ScreenSize);
    RestoreBackground();
    EXPECT_TRUE(SameBytes(ScreenBuffer, arena.data()));
    EXPECT_TRUE(SameBytes(ArenaBuffer, arena.data()));
    // Video memory is written by ShowScreen only.
    for (uint32_t i = 0; i < ScreenSize; ++i) ASSERT_EQ(VideoMemory()[i], 0) << "byte " << i;
}

TEST_F(CopiesTest, ShowScreenCopiesTheFrameToVideoMemoryAndNothingBeyond) {
    uint8_t* const video = pc::LinearPtr(pc::kVideoLinear);
    // A marker in the first byte after the visible screen, which a copy that ran too far would
    // overwrite.
    video[ScreenSize] = kUntouched;
    // Gives values from 5 to 255 and never 0, so a byte that was not copied stands out against the
    // cleared video memory. The pattern repeats every 251 bytes, not every 320, so rows copied to
    // the wrong place differ as well.
    for (uint32_t i = 0; i < ScreenSize; ++i) ScreenBuffer[i] = uint8_t(255 - i % 251);
    const std::vector<uint8_t> frame(ScreenBuffer, ScreenBuffer + ScreenSize);
    const size_t frames = machine.host.frame_crcs.size();
    ShowScreen();
    EXPECT_TRUE(SameBytes(video, frame.data()));
    EXPECT_TRUE(SameBytes(ScreenBuffer, frame.data()));
    EXPECT_EQ(video[ScreenSize], kUntouched);
    // One call presents exactly one frame.
    EXPECT_EQ(machine.host.frame_crcs.size(), frames + 1);
}

TEST_F(CopiesTest, DrawingIntoTheArenaShowsOnlyAfterRestoreAndShow) {
    std::memset(ArenaBuffer, 145, ScreenSize);
    RestoreBackground();
    ShowScreen();
    EXPECT_EQ(VideoMemory()[320 * 50 + 60], 145);
    // Changes the arena alone. The frame buffer still holds the old background, so the ShowScreen
    // that follows shows 145 here.
    PutPixel(60, 50, 4, ArenaBuffer);
    ShowScreen();
    EXPECT_EQ(VideoMemory()[320 * 50 + 60], 145);
    // Brings the pixel into the frame buffer, but video memory keeps the old value until the next
    // ShowScreen.
    RestoreBackground();
    EXPECT_EQ(VideoMemory()[320 * 50 + 60], 145);
    ShowScreen();
    EXPECT_EQ(VideoMemory()[320 * 50 + 60], 4);
    // The background shown unchanged: every other byte is still the floor.
    for (uint32_t i = 0; i < ScreenSize; ++i) {
        if (i == 320 * 50 + 60) continue;
        ASSERT_EQ(VideoMemory()[i], 145) << "byte " << i;
    }
}

// Uses the plain fixture, since the setup of CopiesTest would already have switched the mode.
TEST_F(BuffersTest, ModeSwitches) {
    uint8_t* const video = pc::LinearPtr(pc::kVideoLinear);
    // Filled with something other than 0 so that the clearing done by the mode switch can be seen.
    std::memset(video, 0x33, ScreenSize);
    const size_t frames = machine.host.frame_crcs.size();
    SetGraphicsMode();
    EXPECT_EQ(pc::VideoMode(), 0x13);
    // The BIOS clears the frame buffer: black until the first ShowScreen.
    for (uint32_t i = 0; i < ScreenSize; ++i) ASSERT_EQ(video[i], 0) << "byte " << i;
    SetTextMode();
    EXPECT_EQ(pc::VideoMode(), 0x03);
    EXPECT_EQ(machine.host.frame_crcs.size(), frames);   // a mode switch shows no frame
}

}  // namespace
