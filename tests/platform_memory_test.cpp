// The address space and the first-fit heap.
#include <gtest/gtest.h>

#include "platform/memory.h"
#include "support/test_support.h"

namespace {

using pc::GetMem;
using pc::FreeMem;
using pc::kHeapBase;

uint32_t At(const uint8_t* p) { return pc::LinearOf(p); }

TEST(FarPointers, LinearAddressesAndNormalisation) {
    EXPECT_EQ((pc::FarPtr{0x0010, 0xA000}.Linear()), 0xA0010u);
    EXPECT_EQ((pc::FarPtr{0xFFFF, 0x1000}.Linear()), 0x1FFFFu);
    const pc::FarPtr p = pc::NormalisedFar(0x12345);
    EXPECT_EQ(p.segment, 0x1234);
    EXPECT_EQ(p.offset, 0x5);
    // FFFF:0010 is one past the first megabyte: the 8086 wraps it to 0.
    EXPECT_EQ(pc::Ptr(pc::FarPtr{0x0010, 0xFFFF}), &pc::Mem[0]);
    EXPECT_EQ(pc::FarOf(&pc::Mem[0xA0000]), (pc::FarPtr{0, 0xA000}));
}

TEST(Heap, BlocksAreHandedOutInOrderRoundedToEightBytes) {
    support::Machine machine;
    pc::HeapReset(4096);
    uint8_t* a = GetMem(100);
    uint8_t* b = GetMem(1);
    uint8_t* c = GetMem(64);
    EXPECT_EQ(At(a), kHeapBase);
    EXPECT_EQ(At(b), kHeapBase + 104);
    EXPECT_EQ(At(c), kHeapBase + 112);
    EXPECT_EQ(pc::MemAvail(), 4096u - 176);
}

TEST(Heap, FirstFitTakesTheLowestHoleThatFitsNotTheTightest) {
    support::Machine machine;
    pc::HeapReset(4096);
    uint8_t* big = GetMem(200);
    uint8_t* keep1 = GetMem(8);
    uint8_t* small = GetMem(64);
    uint8_t* keep2 = GetMem(8);
    FreeMem(big, 200);
    FreeMem(small, 64);
    // A best fit would take the 64-byte hole; first fit takes the 200-byte one below it.
    uint8_t* p = GetMem(64);
    EXPECT_EQ(At(p), kHeapBase);
    // The rest of the big hole (136 bytes) is next in line for what fits in it.
    uint8_t* q = GetMem(136);
    EXPECT_EQ(At(q), kHeapBase + 64);
    // Now only the 64-byte hole is left below the end.
    uint8_t* r = GetMem(64);
    EXPECT_EQ(At(r), At(small));
    (void)keep1;
    (void)keep2;
}

TEST(Heap, FreedNeighboursMergeIntoOneBlock) {
    support::Machine machine;
    pc::HeapReset(3 * 1024);
    uint8_t* a = GetMem(1024);
    uint8_t* b = GetMem(1024);
    uint8_t* c = GetMem(1024);
    EXPECT_EQ(pc::MemAvail(), 0u);
    FreeMem(b, 1024);
    FreeMem(a, 1024);
    EXPECT_EQ(pc::MaxAvail(), 2048u);
    FreeMem(c, 1024);
    EXPECT_EQ(pc::MaxAvail(), 3u * 1024);
    // The whole heap is one block again: a request of all of it fits at the base.
    EXPECT_EQ(At(GetMem(3 * 1024)), kHeapBase);
}

TEST(Heap, FragmentedFreeSpaceCountsInMemAvailButNotMaxAvail) {
    support::Machine machine;
    pc::HeapReset(1024);
    uint8_t* blocks[8];
    for (auto& block : blocks) block = GetMem(128);
    for (int i = 0; i < 8; i += 2) FreeMem(blocks[i], 128);
    EXPECT_EQ(pc::MemAvail(), 512u);
    EXPECT_EQ(pc::MaxAvail(), 128u);
}

void AllocateTooMuch() {
    pc::HeapReset(1024);
    GetMem(512);
    GetMem(513);
}

TEST(Heap, ARequestNoBlockCanHoldIsRunError203) {
    support::Machine machine;
    EXPECT_EQ(support::ExitCodeOf(AllocateTooMuch), 203);
    EXPECT_NE(support::last_stderr.find("Runtime error 203: Heap overflow error"), std::string::npos)
        << support::last_stderr;
}

void FreeTwice() {
    pc::HeapReset(1024);
    uint8_t* a = GetMem(16);
    FreeMem(a, 16);
    FreeMem(a, 16);
}

void FreeOutsideTheHeap() {
    pc::HeapReset(1024);
    FreeMem(&pc::Mem[0xB8000], 16);
}

TEST(Heap, FreeingABlockTwiceOrOutsideTheHeapIsRunError204) {
    support::Machine machine;
    EXPECT_EQ(support::ExitCodeOf(FreeTwice), 204);
    EXPECT_NE(support::last_stderr.find("Invalid pointer operation"), std::string::npos);
    EXPECT_EQ(support::ExitCodeOf(FreeOutsideTheHeap), 204);
}

TEST(Heap, SizeComesFromTheConfigAndStopsBelowTheVideoWindow) {
    {
        pc::MachineConfig config = support::Machine::Quiet();
        config.heap_kb = 100;
        support::Machine machine(config);
        EXPECT_EQ(pc::MemAvail(), 100u * 1024);
    }
    {
        pc::MachineConfig config = support::Machine::Quiet();
        config.heap_kb = 4096;
        support::Machine machine(config);
        EXPECT_EQ(pc::MemAvail(), pc::kHeapLimit - kHeapBase);
        // The last byte handed out lies below A000:0000.
        uint8_t* all = GetMem(pc::kHeapLimit - kHeapBase);
        EXPECT_EQ(At(all) + (pc::kHeapLimit - kHeapBase), pc::kHeapLimit);
    }
}

}  // namespace
