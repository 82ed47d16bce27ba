// Vectors, far calls, the 8259 pair and the rules of interrupt delivery.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/dos_services.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/xms.h"
#include "support/test_support.h"

namespace {

// Log that the handlers append to and the tests compare whole, so both order and count are
// checked. It sits at file level because handlers take no arguments and have no other way to
// report. The Delivery fixture empties it before each of its tests; a plain TEST that reads it has
// to clear it itself.
std::vector<std::string> Events;
// Depth counts the handlers running at this moment and MaxDepth keeps its peak, so a peak of 1
// proves that no handler ran inside another.
int Depth = 0, MaxDepth = 0;
// Read by Irq3 and Irq5 only. When it is false they return without ending their interrupt, which
// leaves the line in service for the test to examine.
bool SendEoi = true;

// Does the entry half of the bookkeeping; each caller has to lower Depth itself before it returns,
// or later peaks come out too high.
void Enter(const char* name) {
    Events.push_back(name);
    MaxDepth = std::max(MaxDepth, ++Depth);
}

// The end of interrupt goes out while Depth is still raised. That port write is itself a platform
// call, so a delivery nested inside it would show up as a MaxDepth of 2.
void Irq3() {
    Enter("irq3");
    if (SendEoi) pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    --Depth;
}
void Irq5() {
    Enter("irq5");
    if (SendEoi) pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    --Depth;
}
void Irq10() {
    Enter("irq10");
    --Depth;
}
// Turns interrupts on (STI), raises another line and reads a port: a platform call of its
// own, inside the handler.
void Irq4RaisesIrq3() {
    // IRQ 3 outranks IRQ 4, so priority alone would let it in here. If the port read did deliver
    // it, "irq3" would be logged before "irq4 done".
    Enter("irq4");
    pc::EnableInterrupts();
    pc::RaiseIrq(3);
    pc::In8(pc::kPicMasterData);
    Events.push_back("irq4 done");
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    --Depth;
}

class Delivery : public ::testing::Test {
protected:
    // Master lines use vectors from 08h, so IRQ 3 is 0Bh and IRQ 5 is 0Dh; slave lines use vectors
    // from 70h, so IRQ 10 is 70h + 2 = 72h. The machine member is already built when this runs, so
    // the vectors go into the machine the test will use.
    void SetUp() override {
        Events.clear();
        Depth = MaxDepth = 0;
        SendEoi = true;
        pc::SetVector(0x0B, pc::RegisterRoutine(Irq3));
        pc::SetVector(0x0C, pc::RegisterRoutine(Irq4RaisesIrq3));
        pc::SetVector(0x0D, pc::RegisterRoutine(Irq5));
        pc::SetVector(0x72, pc::RegisterRoutine(Irq10));
    }
    support::Machine machine;
};

TEST_F(Delivery, NothingRunsOutsideAPlatformCall) {
    pc::RaiseIrq(3);
    EXPECT_TRUE(Events.empty());
    EXPECT_TRUE(pc::IrqPending(3));
    pc::In8(0x300);   // any port access is a platform call
    EXPECT_EQ(Events, (std::vector<std::string>{"irq3"}));
    EXPECT_FALSE(pc::IrqPending(3));
}

TEST_F(Delivery, NothingRunsWhileInterruptsAreDisabled) {
    // Three different entry points are tried with interrupts off: a port read, a delay and an
    // explicit service call. The request has to survive all of them and stay pending.
    pc::DisableInterrupts();
    pc::RaiseIrq(3);
    pc::In8(0x300);
    pc::Delay(5);
    pc::ServiceInterrupts();
    EXPECT_TRUE(Events.empty());
    pc::EnableInterrupts();
    EXPECT_TRUE(Events.empty());   // STI alone delivers nothing until the next platform call
    pc::Out8(0x300, 0);
    EXPECT_EQ(Events, (std::vector<std::string>{"irq3"}));
}

TEST_F(Delivery, HigherPriorityFirst) {
    // Both requests must be pending before the first delivery, and the lower priority is raised
    // first, so the expected order can only come from priority and not from the order of raising.
    pc::DisableInterrupts();
    pc::RaiseIrq(5);
    pc::RaiseIrq(3);
    pc::EnableInterrupts();
    pc::ServiceInterrupts();
    EXPECT_EQ(Events, (std::vector<std::string>{"irq3", "irq5"}));
}

TEST_F(Delivery, AHandlerIsNeverInterruptedEvenByItsOwnPlatformCalls) {
    pc::RaiseIrq(4);
    // One service call delivers both: IRQ 3, raised inside the IRQ 4 handler, runs as soon as that
    // handler has returned.
    pc::ServiceInterrupts();
    EXPECT_EQ(Events, (std::vector<std::string>{"irq4", "irq4 done", "irq3"}));
    EXPECT_EQ(MaxDepth, 1);
}

TEST_F(Delivery, MaskedLinesStayPendingUntilUnmasked) {
    pc::Out8(pc::kPicMasterData, 0x08);   // mask IRQ 3
    pc::RaiseIrq(3);
    pc::In8(0x300);
    EXPECT_TRUE(Events.empty());
    EXPECT_TRUE(pc::IrqPending(3));
    EXPECT_EQ(pc::In8(pc::kPicMasterData), 0x08);
    // The write that opens the mask is itself a platform call, so the waiting request is delivered
    // before Out8 returns.
    pc::Out8(pc::kPicMasterData, 0x00);
    EXPECT_EQ(Events, (std::vector<std::string>{"irq3"}));
}

TEST_F(Delivery, ALineInServiceBlocksItselfAndLowerLinesUntilEndOfInterrupt) {
    SendEoi = false;
    pc::RaiseIrq(3);
    pc::ServiceInterrupts();
    EXPECT_TRUE(pc::IrqInService(3));
    // IRQ 3 is held back by its own earlier interrupt, and IRQ 5 because it ranks lower; both
    // requests stay pending.
    pc::RaiseIrq(3);
    pc::RaiseIrq(5);
    pc::ServiceInterrupts();
    EXPECT_EQ(Events, (std::vector<std::string>{"irq3"}));
    // The in-service register reads back through OCW3.
    pc::Out8(pc::kPicMasterCommand, pc::kPicReadIsr);
    // Bit 3 stands for IRQ 3: 1 << 3 = 08h.
    EXPECT_EQ(pc::In8(pc::kPicMasterCommand), 0x08);
    SendEoi = true;
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    EXPECT_EQ(Events, (std::vector<std::string>{"irq3", "irq3", "irq5"}));
}

TEST_F(Delivery, AHigherLineStillGetsThroughWhileALowerOneIsInService) {
    SendEoi = false;
    pc::RaiseIrq(5);
    pc::ServiceInterrupts();
    SendEoi = true;
    pc::RaiseIrq(3);
    pc::ServiceInterrupts();
    EXPECT_EQ(Events, (std::vector<std::string>{"irq5", "irq3"}));
    EXPECT_TRUE(pc::IrqInService(5));
}

TEST_F(Delivery, SlaveRequestsGoThroughMasterLineTwoAndNeedBothEnds) {
    pc::Out8(pc::kPicMasterData, 0x04);   // cascade line masked
    pc::RaiseIrq(10);
    pc::In8(0x300);
    EXPECT_TRUE(Events.empty());
    pc::Out8(pc::kPicMasterData, 0x00);
    EXPECT_EQ(Events, (std::vector<std::string>{"irq10"}));
    EXPECT_TRUE(pc::IrqInService(2));
    EXPECT_TRUE(pc::IrqInService(10));

    pc::RaiseIrq(10);
    pc::Out8(pc::kPicSlaveCommand, pc::kPicEndOfInterrupt);
    EXPECT_EQ(Events.size(), 1u);   // the master still has line 2 in service
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    EXPECT_EQ(Events, (std::vector<std::string>{"irq10", "irq10"}));
}

TEST_F(Delivery, SlaveMaskHoldsItsLine) {
    pc::Out8(pc::kPicSlaveData, 0x04);   // IRQ 10
    pc::RaiseIrq(10);
    pc::In8(0x300);
    EXPECT_TRUE(Events.empty());
    EXPECT_TRUE(pc::IrqPending(10));
    EXPECT_FALSE(pc::IrqInService(2));
}

// A device's step: run with the host's present at every platform call, and again after each
// interrupt delivered, until nothing more is raised.
std::vector<uint64_t> StepTimes;
int StepRaises = 0;   // IRQ 3 requests the step is still to make, one a run
// Logs the time before it decides whether to raise, so StepTimes has one entry for each run,
// including the last one that raises nothing.
void RaisingStep(uint64_t now_us) {
    StepTimes.push_back(now_us);
    if (StepRaises > 0) {
        --StepRaises;
        pc::RaiseIrq(3);
    }
}

TEST_F(Delivery, ADeviceStepRunsAtEveryPointAndAgainAfterEachInterruptDelivered) {
    pc::AddDeviceStep(RaisingStep);
    pc::AddDeviceStep(RaisingStep);   // a step is added once
    StepTimes.clear();
    // With two raises left, the single port read gives: step, irq3, step, irq3, step. That makes
    // two events and three times. The handler's own port write adds no run of the step, or there
    // would be more than three.
    StepRaises = 2;
    machine.host.now_us = 1500;
    pc::In8(0x300);
    EXPECT_EQ(Events, (std::vector<std::string>{"irq3", "irq3"}));
    EXPECT_EQ(StepTimes, (std::vector<uint64_t>{1500, 1500, 1500}));
    StepTimes.clear();
    machine.host.now_us = 2000;
    pc::Out8(0x300, 0);
    EXPECT_EQ(StepTimes, (std::vector<uint64_t>{2000}));
    pc::DisableInterrupts();
    pc::In8(0x300);
    EXPECT_EQ(StepTimes.size(), 1u);   // no delivery point while interrupts are off
    pc::EnableInterrupts();
}

TEST(Pic, AnIrqReachesTheCpuOnlyThroughAnOpenMaskOnEveryChipOnItsWay) {
    // One row gives the masks of both chips, the line asked about and the expected answer; what is
    // printed when a row fails.
    struct Case {
        uint8_t master_mask, slave_mask, irq;
        bool reaches;
        const char* what;
    };
    // A set bit masks a line. FDh leaves only bit 1 open, enough for IRQ 1. FBh leaves only bit 2
    // open, which is the cascade on the master and IRQ 10 (8 + 2) on the slave, so IRQ 10 needs
    // that bit clear in both masks. Valid lines end at 15, so 16 is refused even with everything
    // open.
    const Case cases[] = {
        {0x00, 0x00, 1, true, "a master line, open"},
        {0x02, 0x00, 1, false, "a master line, masked"},
        {0xFD, 0xFF, 1, true, "only its own bit counts"},
        {0x00, 0x00, 10, true, "a slave line, open on both chips"},
        {0x00, 0x04, 10, false, "a slave line masked on the slave"},
        {0x04, 0x00, 10, false, "a slave line behind the master's masked cascade line"},
        {0xFB, 0xFB, 10, true, "every other line masked"},
        {0x00, 0x00, 16, false, "no such line"},
    };
    support::Machine machine;
    for (const Case& c : cases) {
        pc::Out8(pc::kPicMasterData, c.master_mask);
        pc::Out8(pc::kPicSlaveData, c.slave_mask);
        EXPECT_EQ(pc::IrqReachesCpu(c.irq), c.reaches) << c.what;
    }
    // A line in service still reaches the processor: it only has to wait.
    pc::Out8(pc::kPicMasterData, 0x00);
    SendEoi = false;
    pc::SetVector(0x0B, pc::RegisterRoutine(Irq3));
    pc::RaiseIrq(3);
    pc::ServiceInterrupts();
    ASSERT_TRUE(pc::IrqInService(3));
    EXPECT_TRUE(pc::IrqReachesCpu(3));
    // This test does not use the fixture, so it restores the shared flag itself.
    SendEoi = true;
}

TEST_F(Delivery, AnUnclaimedLineIsEndedByTheBiosSoItDoesNotBlock) {
    pc::RaiseIrq(6);   // vector 0Eh still the BIOS's
    pc::ServiceInterrupts();
    EXPECT_FALSE(pc::IrqInService(6));
    pc::RaiseIrq(11);
    pc::ServiceInterrupts();
    EXPECT_FALSE(pc::IrqInService(11));
    EXPECT_FALSE(pc::IrqInService(2));
}

int KeyIrqs = 0;
std::vector<uint8_t> KeyBytes;
// Reads the byte and then ends the interrupt. The next byte needs both before it can raise IRQ 1
// again.
void KeyHandler() {
    ++KeyIrqs;
    KeyBytes.push_back(pc::In8(pc::kKeyboardData));
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
}

TEST(KeyboardController, EveryByteGetsItsOwnInterruptAtTheInputPoint) {
    support::Machine machine;
    KeyIrqs = 0;
    KeyBytes.clear();
    pc::SetVector(9, pc::RegisterRoutine(KeyHandler));
    machine.host.Queue({0xE0, 0x48, 0xE0, 0xC8});
    pc::In8(0x300);
    EXPECT_EQ(KeyIrqs, 0);   // the host hands bytes over only at input points
    // One delay hands over the whole queue: each handler run frees the buffer and the line, which
    // lets the next byte in. An E0h prefix counts as a byte of its own, hence four interrupts.
    pc::Delay(1);
    EXPECT_EQ(KeyIrqs, 4);
    EXPECT_EQ(KeyBytes, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
}

TEST(KeyboardController, TheDataPortKeepsTheLastByteForReadsOutsideTheInterrupt) {
    support::Machine machine;
    pc::SetVector(9, pc::RegisterRoutine(KeyHandler));
    machine.host.Queue({0x01});
    pc::Delay(1);
    // The handler has already taken this byte, yet reading the port again returns it, as often as
    // it is read, until another byte replaces it.
    EXPECT_EQ(pc::In8(pc::kKeyboardData), 0x01);
    EXPECT_EQ(pc::In8(pc::kKeyboardData), 0x01);
}

// Neither reads the byte nor ends the interrupt, so the test can meet the two conditions for the
// next byte separately.
void SilentKeyHandler() { ++KeyIrqs; }

TEST(KeyboardController, TheNextByteWaitsUntilTheBufferIsReadAndTheIrqEnded) {
    support::Machine machine;
    KeyIrqs = 0;
    pc::SetVector(9, pc::RegisterRoutine(SilentKeyHandler));
    machine.host.Queue({0x10, 0x11});
    pc::Delay(1);
    EXPECT_EQ(KeyIrqs, 1);
    EXPECT_TRUE(pc::KeyboardBytesWaiting());
    EXPECT_EQ(pc::BusRead8(pc::kKeyboardStatus) & pc::kKeyboardStatusOutputFull, 1);
    pc::In8(pc::kKeyboardData);   // read, but IRQ 1 is still in service
    EXPECT_EQ(KeyIrqs, 1);
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    EXPECT_EQ(KeyIrqs, 2);
    EXPECT_EQ(pc::BusRead8(pc::kKeyboardData), 0x11);
}

// Leaves IRQ 0, the highest priority, in service, which blocks all other lines.
void TimerWithoutEnd() {}

TEST(KeyboardController, AByteWaitingForItsInterruptIsNotOverwrittenByAPoll) {
    support::Machine machine;
    KeyIrqs = 0;
    KeyBytes.clear();
    pc::SetVector(8, pc::RegisterRoutine(TimerWithoutEnd));
    pc::SetVector(9, pc::RegisterRoutine(KeyHandler));
    pc::RaiseIrq(0);
    pc::ServiceInterrupts();   // IRQ 0 stays in service and holds IRQ 1 back
    machine.host.Queue({0x10, 0x11});
    pc::Delay(1);
    EXPECT_EQ(KeyIrqs, 0);
    // This read comes before IRQ 1 was delivered, so it must not release the buffer. If it did,
    // 11h would move in and the handler would miss 10h.
    EXPECT_EQ(pc::In8(pc::kKeyboardData), 0x10);   // the main flow polls the port
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    // The handler still sees the first byte, then the second gets its own interrupt.
    EXPECT_EQ(KeyBytes, (std::vector<uint8_t>{0x10, 0x11}));
}

void Service(pc::Registers&) {}
// FarPtr takes the offset first and the segment second, so this is the address 1234:5678 that the
// error message prints.
void CallNowhere() {
    pc::Registers regs;
    pc::CallFar(pc::FarPtr{0x5678, 0x1234}, regs);
}

TEST(Vectors, TheTableLivesInMemoryAtZero) {
    support::Machine machine;
    // Each vector takes four bytes, so vector 9 starts at 9 * 4 = 36. The offset comes first and
    // then the segment, each with its low byte first: 34 12 78 56. The second half of the test
    // goes the other way and writes raw bytes at 0Ah * 4 = 40 for GetVector to read.
    pc::SetVector(0x09, pc::FarPtr{0x1234, 0x5678});
    EXPECT_EQ(pc::Mem[36], 0x34);
    EXPECT_EQ(pc::Mem[37], 0x12);
    EXPECT_EQ(pc::Mem[38], 0x78);
    EXPECT_EQ(pc::Mem[39], 0x56);
    pc::Mem[40] = 0xCD;
    pc::Mem[41] = 0xAB;
    pc::Mem[42] = 0x01;
    pc::Mem[43] = 0xF0;
    EXPECT_EQ(pc::GetVector(0x0A), (pc::FarPtr{0xABCD, 0xF001}));
}

TEST(Vectors, ARoutineKeepsItsAddressAndTwoRoutinesDiffer) {
    support::Machine machine;
    const pc::FarPtr a = pc::RegisterRoutine(Service);
    const pc::FarPtr b = pc::RegisterRoutine(KeyHandler);
    EXPECT_EQ(pc::RegisterRoutine(Service), a);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.IsNull());
}

TEST(Vectors, AFarCallToNothingIsRunError204WithTheAddress) {
    support::Machine machine;
    EXPECT_EQ(support::ExitCodeOf(CallNowhere), 204);
    EXPECT_NE(support::last_stderr.find("Runtime error 204: Invalid pointer operation (1234:5678)"),
              std::string::npos)
        << support::last_stderr;
}

// Routines that each leave their own number in AX.
template <int N>
void Numbered(pc::Registers& r) { r.ax = uint16_t(N); }
// Expands to one separate function for each number, so the entry at index i is the routine that
// puts i in AX.
template <int... N>
std::vector<pc::Routine> NumberedRoutines(std::integer_sequence<int, N...>) { return {Numbered<N>...}; }

// Far calls remember where they last found their routine: routines at neighbouring
// addresses and in different segments (the program's, the BIOS's, a driver's), called in
// any order, each still reach their own, as a search of the whole table finds them.
TEST(Vectors, EveryFarCallReachesItsOwnRoutineInAnyOrder) {
    support::Machine machine;
    const std::vector<pc::Routine> routines = NumberedRoutines(std::make_integer_sequence<int, 60>());
    const uint16_t segments[] = {pc::kProgramCodeSegment, pc::kBiosSegment, pc::kXmsSegment, 0x1234};
    std::vector<pc::FarPtr> at;
    // The segments are dealt out in turn, so neighbours in the list land in different segments and
    // each segment gets 15 of the 60 routines.
    for (size_t i = 0; i < routines.size(); ++i) at.push_back(pc::RegisterRoutine(routines[i], segments[i % 4]));
    // A fixed seed makes the call sequence the same in every run, so a failing call number can be
    // reproduced. The unsigned arithmetic simply wraps.
    uint32_t seed = 1;
    for (int call = 0; call < 5000; ++call) {
        seed = seed * 1103515245u + 12345u;
        // Runs of the same routine and jumps between any two, as a driver's entry is called
        // again and again between interrupt handlers.
        const size_t i = (seed >> 16) % 7 == 0 ? size_t(call % 3) : size_t((seed >> 8) % routines.size());
        pc::Registers r;
        pc::CallFar(at[i], r);
        ASSERT_EQ(r.ax, i) << "call " << call;
    }
}

void PreviousKeyHandler() { Events.push_back("previous"); }
// The vector that was in place before the chaining handler was installed; kept at file level
// because the handler takes no arguments.
pc::FarPtr Saved;
void ChainingHandler() {
    Events.push_back("mine");
    pc::CallInterruptHandler(Saved);
}

TEST(DosServices, GetAndSetVectorThroughInt21) {
    support::Machine machine;
    Events.clear();
    pc::SetVector(9, pc::RegisterRoutine(PreviousKeyHandler));
    pc::Registers regs;
    // AH = 35h asks for a vector and AL = 09h names it; the answer comes back in ES:BX. The set
    // call below uses AH = 25h and takes the new address in DS:DX.
    regs.ax = 0x3509;
    pc::Intr(pc::kVectorDos, regs);
    Saved = pc::FarPtr{regs.bx, regs.es};
    EXPECT_EQ(Saved, pc::GetVector(9));

    const pc::FarPtr mine = pc::RegisterRoutine(ChainingHandler);
    regs = {};
    regs.ax = 0x2509;
    regs.ds = mine.segment;
    regs.dx = mine.offset;
    pc::Intr(pc::kVectorDos, regs);
    EXPECT_EQ(pc::GetVector(9), mine);

    // Raising the line proves that the vector set through DOS is the one used for delivery, and
    // that the saved address can still be called from inside the new handler.
    pc::RaiseIrq(1);
    pc::ServiceInterrupts();
    EXPECT_EQ(Events, (std::vector<std::string>{"mine", "previous"}));
}

TEST(DosServices, TimeOfDayInRegisters) {
    support::Machine machine;
    // 7:08:09.10 as hundredths of a second since midnight, 2568910. Four different values show up
    // any swap between the registers.
    machine.host.time_of_day_hundredths = ((7 * 60 + 8) * 60 + 9) * 100 + 10;
    pc::Registers regs;
    regs.SetAH(pc::kDosGetTime);
    pc::Intr(pc::kVectorDos, regs);
    EXPECT_EQ(regs.ch(), 7);
    EXPECT_EQ(regs.cl(), 8);
    EXPECT_EQ(regs.dh(), 9);
    EXPECT_EQ(regs.dl(), 10);
}

void ExitThroughDos() {
    pc::Registers regs;
    // AH = 4Ch ends the program and AL carries the exit code, here 2Ah.
    regs.ax = 0x4C2A;
    pc::Intr(pc::kVectorDos, regs);
}

TEST(DosServices, ProgramEndThroughInt21) {
    support::Machine machine;
    EXPECT_EQ(support::ExitCodeOf(ExitThroughDos), 0x2A);
}

TEST(DosServices, MultiplexFindsNoXmsDriverWhenNoneIsInstalled) {
    support::Machine machine;   // no XMS driver
    pc::Registers regs;
    regs.ax = pc::kXmsInstalledCheck;
    pc::Intr(pc::kVectorMultiplex, regs);
    // An installed XMS driver would answer 80h in AL.
    EXPECT_EQ(regs.al(), 0x00);
}

}  // namespace
