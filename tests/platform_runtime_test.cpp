// Program end, the exit procedure chain, the environment, the clock and the random generator.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "support/test_support.h"

namespace {

// Shared by the exit chain and run error tests: each procedure adds its letter, so the string
// shows which ones ran and in what order. It outlives a test, so each test that reads it clears it
// first.
std::string Log;
// What ExitProc held just before A, B or C was installed. Putting it back is how a procedure hands
// on to the older one.
pc::ExitProcedure SavedA, SavedB, SavedC;

void ExitA() {
    Log += "A";
    pc::ExitProc = SavedA;
}
void ExitB() {
    Log += "B";
    pc::ExitProc = SavedB;
}
void ExitC() {
    Log += "C";
    pc::ExitProc = SavedC;
}
// Does not hand on: everything older is cut off.
void ExitSelfish() { Log += "S"; }
// Changes the exit code on the way out.
void ExitHalting() {
    // ExitProc is put back before Halt: the halt inside the chain goes on from whatever ExitProc
    // holds then, so ExitA still runs and code 9 replaces the 0 the chain began with.
    Log += "H";
    pc::ExitProc = SavedB;
    pc::Halt(9);
}

// Each save must come before the assignment that follows it. Afterwards SavedC holds ExitB, SavedB
// holds ExitA and SavedA what was there at first, so the walk is C, B, A.
void InstallABC() {
    SavedA = pc::ExitProc;
    pc::ExitProc = ExitA;
    SavedB = pc::ExitProc;
    pc::ExitProc = ExitB;
    SavedC = pc::ExitProc;
    pc::ExitProc = ExitC;
}

void HaltSeven() {
    InstallABC();
    pc::Halt(7);
}

TEST(ExitChain, RunsNewestFirstAndEachHandsOnToTheOneItReplaced) {
    support::Machine machine;
    Log.clear();
    EXPECT_EQ(support::ExitCodeOf(HaltSeven), 7);
    EXPECT_EQ(Log, "CBA");
    // The last procedure put back what stood before A, and that was null: the end of the chain.
    EXPECT_EQ(pc::ExitProc, nullptr);
    EXPECT_EQ(machine.host.ended_with, 7);
}

void HaltWithSelfishInTheMiddle() {
    SavedA = pc::ExitProc;
    pc::ExitProc = ExitA;
    // ExitA is replaced without being saved, so nothing can lead back to it and its letter must be
    // missing from the log.
    pc::ExitProc = ExitSelfish;
    pc::Halt(1);
}

TEST(ExitChain, AProcedureThatDoesNotRestoreEndsTheChain) {
    support::Machine machine;
    Log.clear();
    EXPECT_EQ(support::ExitCodeOf(HaltWithSelfishInTheMiddle), 1);
    EXPECT_EQ(Log, "S");
}

void HaltInsideTheChain() {
    SavedA = pc::ExitProc;
    pc::ExitProc = ExitA;
    SavedB = pc::ExitProc;
    pc::ExitProc = ExitHalting;
    pc::Halt(0);
}

TEST(ExitChain, AHaltInsideAnExitProcedureChangesTheCodeAndTheRestStillRuns) {
    support::Machine machine;
    Log.clear();
    EXPECT_EQ(support::ExitCodeOf(HaltInsideTheChain), 9);
    EXPECT_EQ(Log, "HA");
}

// ExitCodeOf is given a function without parameters, so the code of the current case reaches
// FailWithError through this variable.
int ErrorCode = 0;
void FailWithError() {
    InstallABC();
    pc::RunError(ErrorCode, "gfx\\bomba.imm");
}

TEST(RunErrors, WriteOneLineAndRunTheChain) {
    struct Case {
        int code;
        const char* line;
    };
    const Case cases[] = {
        {2, "Runtime error 2: File not found (gfx\\bomba.imm)\n"},
        {3, "Runtime error 3: Path not found (gfx\\bomba.imm)\n"},
        {5, "Runtime error 5: File access denied (gfx\\bomba.imm)\n"},
        {100, "Runtime error 100: Disk read error (gfx\\bomba.imm)\n"},
        {106, "Runtime error 106: Invalid numeric format (gfx\\bomba.imm)\n"},
        {201, "Runtime error 201: Range check error (gfx\\bomba.imm)\n"},
        {203, "Runtime error 203: Heap overflow error (gfx\\bomba.imm)\n"},
        {204, "Runtime error 204: Invalid pointer operation (gfx\\bomba.imm)\n"},
    };
    for (const Case& c : cases) {
        support::Machine machine;
        Log.clear();
        ErrorCode = c.code;
        EXPECT_EQ(support::ExitCodeOf(FailWithError), c.code);
        EXPECT_EQ(support::last_stderr, c.line);
        EXPECT_EQ(Log, "CBA") << c.code;
    }
}

// The generator computed here from its definition, in 64-bit arithmetic.
struct Lcg {
    uint64_t seed;
    uint64_t Draw(uint64_t n) {
        // The seed stays below 2^32 and the multiplier is below 2^28, so the product cannot
        // overflow 64 bits. Seed 1 steps to 134775814.
        seed = (seed * 134775813ull + 1ull) % (1ull << 32);
        // Scales the seed to 0..n-1: 134775814 with n = 320 gives 10. With n = 2^32 the result is
        // the new seed itself, and the product still fits, which the tests below use to draw whole
        // 32-bit values.
        return (seed * n) / (1ull << 32);
    }
};

TEST(Random, FollowsTheLinearCongruentialGenerator) {
    support::Machine machine;
    const uint16_t ranges[] = {10, 1, 2, 320, 200, 65535, 7, 0, 100, 3, 40000, 1000};
    for (const uint32_t start : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) {
        pc::RandSeed = start;
        Lcg model{start};
        for (const uint16_t n : ranges) {
            const uint64_t expected = model.Draw(n);
            EXPECT_EQ(pc::Random(n), expected) << "seed " << start << " n " << n;
            // Compared after every draw, the one with range 0 included, because the next draw goes
            // on from this seed.
            EXPECT_EQ(pc::RandSeed, model.seed);
        }
    }
}

// RandomIs<n, k> against Random(n) == k from the same seed: at the seeds (after the step) on
// either side of each end of k's run, and at many seeds drawn at random.
template <uint16_t n, uint16_t k>
void ExpectRandomIsAsRandom() {
    SCOPED_TRACE(::testing::Message() << "n " << n << " k " << k);
    // The seed before the step that gives `after`: the multiplier is odd, so it has an inverse.
    uint32_t inverse = 1;
    // Newton's iteration modulo 2^32. For an odd multiplier the start value 1 is right in the
    // lowest bit, and each round doubles the number of right bits: 1, 2, 4, 8, 16, 32.
    for (int bit = 0; bit < 5; ++bit) inverse *= 2u - pc::kRandMultiplier * inverse;
    ASSERT_EQ(pc::kRandMultiplier * inverse, 1u);
    const auto before = [inverse](uint32_t after) { return (after - 1u) * inverse; };
    std::vector<uint32_t> starts;
    // Random gives k for the seeds from k * 2^32 / n up to, not including, (k + 1) * 2^32 / n. For
    // n = 10, k = 1 the divisions give 429496729 and 858993459, and the run is 429496730 to
    // 858993459. Two seeds to either side cover the rounding.
    for (const uint64_t end : {(uint64_t(k) << 32) / n, ((uint64_t(k) + 1) << 32) / n}) {
        // Both casts wrap on purpose: an end of 0 with off = -2 becomes seed 0xFFFFFFFE, and an
        // end of 2^32 becomes 0.
        for (int64_t off = -2; off <= 2; ++off) starts.push_back(before(uint32_t(end + uint64_t(off))));
    }
    Lcg spread{12345u + n + k};
    for (int i = 0; i < 20000; ++i) starts.push_back(uint32_t(spread.Draw(1ull << 32)));
    int hits = 0;
    for (const uint32_t start : starts) {
        // Two copies, so that each call advances its own; they must agree in the answer and in the
        // seed left behind.
        uint32_t seed = start, plain = start;
        const bool is = pc::RandomIs<n, k>(seed);
        const bool expected = pc::Random(n, plain) == k;
        ASSERT_EQ(is, expected) << "seed " << start;
        ASSERT_EQ(seed, plain);
        hits += is ? 1 : 0;
    }
    // Guards against a test that only ever compares false with false. For n = 65535 the random
    // seeds may miss k altogether, but those around the ends of its run do not.
    EXPECT_GT(hits, 0);
}

TEST(Random, ADrawOfOneValueTestedWithoutTheMultiplyGivesWhatRandomGives) {
    // The pairs take in the first value of a range, the last one (319 of 320), a power of two and
    // the largest n that 16 bits hold.
    ExpectRandomIsAsRandom<10, 1>();
    ExpectRandomIsAsRandom<20, 5>();
    ExpectRandomIsAsRandom<2, 0>();
    ExpectRandomIsAsRandom<2, 1>();
    ExpectRandomIsAsRandom<3, 2>();
    ExpectRandomIsAsRandom<7, 3>();
    ExpectRandomIsAsRandom<320, 319>();
    ExpectRandomIsAsRandom<65535, 0>();
    ExpectRandomIsAsRandom<65535, 40000>();
}

TEST(Random, AJumpOfKStepsGivesTheSeedOfKStepsOneAfterAnother) {
    constexpr pc::SeedJumps<150> jumps;
    // Zero steps must give the seed back and one step the plain formula; checked by the compiler,
    // so After has to stay usable in constant expressions.
    static_assert(jumps.After(0, 12345u) == 12345u && jumps.After(1, 12345u) == 12345u * pc::kRandMultiplier + 1);
    Lcg spread{99};
    for (int start = 0; start < 200; ++start) {
        // The first four starts are edge values, where wrapping matters; the rest are drawn.
        const uint32_t from = start < 4 ? uint32_t(std::array<uint32_t, 4>{0u, 1u, 0x80000000u, 0xFFFFFFFFu}[size_t(start)])
                                        : uint32_t(spread.Draw(1ull << 32));
        uint32_t seed = from;
        for (int k = 0; k <= 150; ++k) {
            ASSERT_EQ(jumps.After(k, from), seed) << "from " << from << ", " << k << " steps";
            // Used only for its step; a range of 1 can give nothing but 0. It comes after the
            // comparison, so k = 0 is checked against the start itself.
            pc::Random(1, seed);
        }
    }
    EXPECT_EQ(jumps.After(2, 777u), pc::TwoSteps(777u));
}

TEST(Random, ZeroRangeGivesZeroAndStillAdvances) {
    support::Machine machine;
    pc::RandSeed = 42;
    EXPECT_EQ(pc::Random(0), 0);
    EXPECT_EQ(pc::RandSeed, 42u * 134775813u + 1u);
}

TEST(Random, RandomizeSeedsFromTheTimeOfDay) {
    support::Machine machine;
    // 13:45:30.27, then 2.34 s of delays: 13:45:32.61.
    machine.host.time_of_day_hundredths = ((13 * 60 + 45) * 60 + 30) * 100 + 27;
    // 30.27 s and 2.345 s make 32.615 s; the hundredths are cut, not rounded, hence 61.
    pc::Delay(2345);
    pc::Randomize();
    EXPECT_EQ(pc::RandSeed, (13u << 24) | (45u << 16) | (32u << 8) | 61u);
}

TEST(Clock, GetTimeSplitsTheHostsTimeOfDay) {
    support::Machine machine;
    // The last hundredth of the day: 10 ms more must wrap every field to 0 and not give hour 24.
    machine.host.time_of_day_hundredths = ((23 * 60 + 59) * 60 + 59) * 100 + 99;
    pc::TimeOfDay t = pc::GetTime();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.hundredths, 99);
    pc::Delay(10);   // past midnight
    t = pc::GetTime();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.hundredths, 0);
}

int IrqCount = 0;
uint8_t LastByte = 0;
void CountingKeyboardHandler() {
    ++IrqCount;
    LastByte = pc::In8(pc::kKeyboardData);
    // Without the end of interrupt the controller would hold back the second byte's interrupt.
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
}

TEST(Clock, DelayWaitsThroughTheHostAndIsAnInputPoint) {
    support::Machine machine;
    pc::SetVector(9, pc::RegisterRoutine(CountingKeyboardHandler));
    // The counter is global, so it starts from 0 here before any byte is queued.
    IrqCount = 0;
    machine.host.Queue({0x1E, 0x9E});
    pc::Delay(25);
    EXPECT_EQ(machine.host.delays_ms, 25u);
    EXPECT_EQ(machine.host.now_us, 25000u);
    EXPECT_EQ(machine.host.input_points, 1);
    EXPECT_EQ(machine.host.point_kinds, std::vector<pc::InputPointKind>{pc::InputPointKind::Delay});
    // The bytes fed at the point are served before Delay returns, one interrupt each.
    EXPECT_EQ(IrqCount, 2);
    EXPECT_EQ(LastByte, 0x9E);
}

TEST(Environment, NamesIgnoreCaseAndMissingOnesAreEmpty) {
    pc::MachineConfig config = support::Machine::Quiet();
    config.environment = {{"BLASTER", "A220 I7 D1 H5 T6"}, {"path", "C:\\DOS"}};
    support::Machine machine(config);
    EXPECT_EQ(pc::GetEnv("BLASTER"), "A220 I7 D1 H5 T6");
    EXPECT_EQ(pc::GetEnv("blaster"), "A220 I7 D1 H5 T6");
    // The name was configured as "path": case is ignored in the stored name as well as in the one
    // asked for.
    EXPECT_EQ(pc::GetEnv("PATH"), "C:\\DOS");
    EXPECT_EQ(pc::GetEnv("COMSPEC"), "");
    pc::SetEnv("BLASTER", "A240");
    EXPECT_EQ(pc::GetEnv("BLASTER"), "A240");
}

}  // namespace
