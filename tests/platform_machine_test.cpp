// Boot and shutdown: every machine starts as a fresh PC, however many one process boots.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dma.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

// Boots machines and checks the state that the pc functions share behind them: what a second boot
// finds, who answers a port, and where the interrupt vectors lead. A support::Machine starts and
// ends one life of that state, so it must exist before anything in pc is used, and the first test
// closes a block to end one machine before it builds the next. The two empty routines only serve
// as values to install as a vector and as an exit procedure.
void Handler() {}
void ExitProcedure() {}

TEST(Machine, ASecondBootForgetsEverythingTheFirstMachineDid) {
    {
        pc::MachineConfig config = support::Machine::Quiet();
        config.environment = {{"BLASTER", "A220"}};
        support::Machine first(config);
        pc::SetVector(9, pc::RegisterRoutine(Handler));
        // The block is never freed, so a heap carried over would show up in MemAvail below.
        pc::GetMem(1000);
        pc::RandSeed = 77;
        pc::ExitProc = ExitProcedure;
        pc::Out8(pc::kPicMasterData, 0xFF);
        // The mask written just before covers all eight lines, so this request cannot be served
        // and stays pending.
        pc::RaiseIrq(3);
        first.host.QueueKey(0x1E);
        pc::Delay(1);   // no handler reads the port, the byte sits in the controller
        pc::Write("text");
        pc::RequestClose();
        static uint8_t frame[pc::kScreenBytes] = {1};
        pc::CopyFrameToVideo(frame);
        first.dir.Write("a.dat", "x");
        // The file is still open when the block ends. The second machine can only hand out the
        // first handle again if shutdown closed it.
        uint16_t handle = 0;
        ASSERT_EQ(pc::DosOpen("a.dat", pc::OpenMode::Read, handle), pc::kDosOk);
        EXPECT_EQ(handle, pc::kDosFirstHandle);
    }
    support::Machine second;
    EXPECT_NE(pc::GetVector(9), pc::RegisterRoutine(Handler));
    EXPECT_EQ(pc::MemAvail(), 512u * 1024);
    EXPECT_EQ(pc::RandSeed, 0u);
    EXPECT_EQ(pc::ExitProc, nullptr);
    EXPECT_EQ(pc::PicMask(false), 0x00);
    EXPECT_FALSE(pc::IrqPending(3));
    EXPECT_FALSE(pc::BiosKeyWaiting());
    // Bit 0 of port 0x64 is the 8042's output-full flag. The unread byte of the first machine
    // would keep it set.
    EXPECT_EQ(pc::BusRead8(0x64) & 0x01, 0);
    EXPECT_EQ(pc::TextScreen()[0].ch, ' ');
    EXPECT_FALSE(pc::CloseRequested());
    EXPECT_EQ(pc::FramesShown(), 0u);
    EXPECT_EQ(pc::VideoMode(), 0x03);
    EXPECT_EQ(pc::GetEnv("BLASTER"), "");
    EXPECT_EQ(pc::GameDirectory(), second.dir.path());
    second.dir.Write("b.dat", "y");
    uint16_t handle = 0;
    ASSERT_EQ(pc::DosOpen("b.dat", pc::OpenMode::Read, handle), pc::kDosOk);
    EXPECT_EQ(handle, pc::kDosFirstHandle);   // the first machine's handle was closed
    EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST(Machine, UnclaimedPortsReadFFAndIgnoreWrites) {
    support::Machine machine;   // no sound card
    pc::Out8(0x22C, 0xD1);
    EXPECT_EQ(pc::In8(0x22A), 0xFF);
    EXPECT_EQ(pc::In8(0x22E), 0xFF);
    int writes = 0;
    pc::RegisterPortWriter(0x300, [&writes](uint16_t, uint8_t) { ++writes; });
    // The answer is computed from the port number, so the reader must be told which port was read:
    // 0x300 >> 4 is 0x30.
    pc::RegisterPortReader(0x300, [](uint16_t port) { return uint8_t(port >> 4); });
    pc::Out8(0x300, 1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(pc::In8(0x300), 0x30);
    pc::UnregisterPort(0x300);
    EXPECT_EQ(pc::In8(0x300), 0xFF);
}

TEST(Machine, ARangeOfPortsIsClaimedInOneCallEachAccessNamingItsPort) {
    support::Machine machine;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    // The last argument is the number of ports, so 4 claims 0x300 to 0x303. The recorded pairs
    // show which port each write named.
    pc::RegisterPortWriter(0x300, [&writes](uint16_t port, uint8_t v) { writes.emplace_back(port, v); }, 4);
    pc::RegisterPortReader(0x300, [](uint16_t port) { return uint8_t(port); }, 4);
    EXPECT_EQ(pc::In8(0x2FF), 0xFF);
    for (uint16_t port = 0x300; port < 0x304; ++port) EXPECT_EQ(pc::In8(port), uint8_t(port));
    EXPECT_EQ(pc::In8(0x304), 0xFF);
    pc::Out8(0x2FF, 1);
    pc::Out8(0x303, 2);
    pc::Out8(0x304, 3);
    // Of the three writes only the middle one lies in the range. Those to 0x2FF and 0x304, just
    // outside either end, must leave no trace.
    EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x303, 2}}));

    pc::UnregisterPort(0x301, 2);   // the middle two go; the ends stay
    EXPECT_EQ(pc::In8(0x300), 0x00);
    EXPECT_EQ(pc::In8(0x301), 0xFF);
    EXPECT_EQ(pc::In8(0x302), 0xFF);
    EXPECT_EQ(pc::In8(0x303), 0x03);

    // A range that would run past FFFFh stops there instead of wrapping onto the DMA ports.
    const uint8_t dma_address = pc::In8(0x0002);
    // Eight ports from 0xFFFE would wrap to 0x0000 through 0x0005. Port 0x0002 would then answer
    // 0x42 instead of the DMA address byte saved above.
    pc::RegisterPortReader(0xFFFE, [](uint16_t) -> uint8_t { return 0x42; }, 8);
    EXPECT_EQ(pc::In8(0xFFFE), 0x42);
    EXPECT_EQ(pc::In8(0xFFFF), 0x42);
    // A DMA address register gives its low and high bytes on alternate reads. Clearing the
    // flip-flop makes the next read start from the low byte again, so that it can be compared with
    // the first.
    pc::Out8(pc::kDma1ClearFlipFlop, 0);
    EXPECT_EQ(pc::In8(0x0002), dma_address);
}

TEST(Machine, EveryVectorLeadsSomewhereAtBoot) {
    support::Machine machine;
    // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
    for (int vector = 0; vector < 256; ++vector) {
        pc::Registers regs;
        regs.ax = 0x0100;   // a harmless request wherever it lands
        // These three choose a function by AH, so 0x0100 would ask each of them for its function
        // 1.
        if (vector == 0x21 || vector == 0x16 || vector == 0x10) continue;
        EXPECT_FALSE(pc::GetVector(uint8_t(vector)).IsNull()) << vector;
        pc::Intr(uint8_t(vector), regs);   // no run-time error 204
    }
}

}  // namespace
