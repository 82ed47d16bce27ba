// The card driver against a stand-in DSP: the output mode it picks, the registers it
// programs and the order of every port write, recorded from the bus.
#include <gtest/gtest.h>

#include <vector>

#include "platform/interrupts.h"
#include "platform/runtime.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "sound_fixture.h"

namespace {

using soundtest::DspBytes;
using soundtest::FakeDsp;
using soundtest::PortLog;
using soundtest::Write;
using soundtest::WritesTo;

// An XMS-equipped machine as WithCard gives it, but with the card switched off, so that FakeDsp
// alone answers at the card's ports.
pc::MachineConfig NoCard() {
    pc::MachineConfig config = soundtest::WithCard();
    config.card.present = false;
    return config;
}

// The machine comes first among the members because booting it and clearing the sound state must
// precede the port hooks the constructor installs. DSP, DMA and interrupt controller writes all go
// into one shared vector, which is what lets the tests check order across devices.
struct Bench {
    soundtest::SoundMachine machine{NoCard()};
    PortLog log;
    FakeDsp dsp;
    explicit Bench(uint16_t version = 0x0405, bool silent = false) {
        // Version and silence have to be set before Install, which copies both into its port
        // handlers; changing them afterwards has no effect.
        dsp.version = version;
        dsp.silent = silent;
        dsp.Install(log);
        log.RecordDma();
        // These writes end in the log and never reach the interrupt controllers, while reads of
        // the same ports still do.
        for (uint16_t p : {0x20, 0x21, 0xA0, 0xA1}) log.Record(p);
    }
};

struct ModeCase {
    uint16_t version;
    // DMA channels are given as the caller passes them; 255 stands for no 16-bit channel.
    uint8_t irq, dma8, dma16;
    bool sixteen, auto_init;
    // Counted in DMA units, bytes or words. The DSP is given 512 samples at a time, so an
    // auto-initialised round of 1024 holds two DSP blocks, and a single-cycle transfer of 512
    // holds one.
    uint16_t block_length;
    uint8_t mask_port, flip_flop_port, mode_port, address_port, count_port, page_port;
    uint8_t stop_mask, start_mask, mode_byte;
    uint16_t ack_port;
    // IRQ 0-7 map to vectors from 0x08 and are masked at 0x21; IRQ 8-15 map from 0x70 and are
    // masked at 0xA1. IRQ 10 thus gives vector 0x72 and bit 0x04.
    uint8_t vector, pic_mask_port, pic_bit;
    std::vector<uint8_t> start_commands;   // after the rate
};

// Lengths go low byte first and one less than the sample count: 0xFF, 0x01 is 511, for 512
// samples. The 8-bit sequences begin with 0xD1, speaker on, which the 16-bit one does without.
const std::vector<uint8_t> kStart16 = {0xB6, 0x10, 0xFF, 0x01};
const std::vector<uint8_t> kStartAuto8 = {0xD1, 0x48, 0xFF, 0x01, 0x1C};
const std::vector<uint8_t> kStartSingle8 = {0xD1, 0x14, 0xFF, 0x01};

class OutputMode : public testing::TestWithParam<ModeCase> {};

TEST_P(OutputMode, ProgramsTheRegistersOfItsTable) {
    const ModeCase& c = GetParam();
    Bench bench(c.version);
    // Kept to prove at the end that removal restores the very handler found here.
    const pc::FarPtr before = pc::GetVector(c.vector);
    ASSERT_TRUE(InitSoundCard(0x220, c.irq, c.dma8, c.dma16));
    EXPECT_EQ(Driver.DSPVersion, c.version);
    EXPECT_EQ(Driver.SixteenBit, c.sixteen);
    EXPECT_EQ(Driver.AutoInit, c.auto_init);
    EXPECT_EQ(Driver.BlockLength, c.block_length);
    EXPECT_EQ(Driver.CardPorts.Ack, c.ack_port);
    EXPECT_EQ(Driver.CardPorts.Vector, c.vector);
    EXPECT_TRUE(Driver.CardReady);
    EXPECT_EQ(Driver.SampleRate, 22025);

    // Installing masks the line, takes the vector, then opens the line again.
    const auto install = bench.log.Take();
    EXPECT_EQ(WritesTo(install, {0x21, 0xA1}),
              (std::vector<Write>{{c.pic_mask_port, c.pic_bit}, {c.pic_mask_port, 0}}));
    EXPECT_EQ(pc::GetVector(c.vector), pc::RegisterRoutine(SoundInterrupt));
    EXPECT_TRUE(Driver.HandlerInstalled);

    // Page and offset reach the controller unscaled, for 16-bit channels too, so a caller passes
    // the address in the channel's own units.
    StartPlayback(0x04, 0x1234);
    const auto start = bench.log.Take();
    const uint16_t count = uint16_t(c.block_length - 1);
    // The channel stays masked while it is half programmed. Clearing the flip-flop makes the next
    // byte count as the low one; without that, address and count could be taken with their halves
    // swapped.
    const std::vector<Write> dma = {
        {c.mask_port, c.stop_mask}, {c.flip_flop_port, 0}, {c.mode_port, c.mode_byte},
        {c.address_port, 0x34},     {c.address_port, 0x12},
        {c.count_port, uint8_t(count)}, {c.count_port, uint8_t(count >> 8)},
        {c.page_port, 0x04},        {c.mask_port, c.start_mask}};
    std::vector<Write> dma_seen;
    // Everything except DSP commands is kept, so a stray write to an interrupt controller or the
    // reset port would fail the comparison as well.
    for (auto w : start) {
        if (w.first != 0x22C) dma_seen.push_back(w);
    }
    EXPECT_EQ(dma_seen, dma);
    // The 16-bit path sends the rate itself, high byte first: 0x5609 is 22025. The 8-bit path
    // sends a time constant, 0xD3.
    std::vector<uint8_t> commands = c.sixteen ? std::vector<uint8_t>{0x41, 0x56, 0x09}
                                              : std::vector<uint8_t>{0x40, 0xD3};
    commands.insert(commands.end(), c.start_commands.begin(), c.start_commands.end());
    EXPECT_EQ(DspBytes(start), commands);
    // The DMA channel is ready before the DSP is told to start.
    EXPECT_EQ(start.back().first, 0x22C);

    StopPlayback();
    const auto stop = bench.log.Take();
    const std::vector<uint8_t> pause = c.sixteen ? std::vector<uint8_t>{0xD5} : std::vector<uint8_t>{0xD0, 0xD3};
    EXPECT_EQ(DspBytes(stop), pause);
    // The channel is masked last, after the DSP has been told to pause.
    EXPECT_EQ(stop.back(), (Write{c.mask_port, c.stop_mask}));

    // Status polls during initialisation were logged at 0x22E, the same port 8-bit output
    // acknowledges through, so they must go before the single read can be checked.
    bench.dsp.reads->clear();
    AcknowledgeInterrupt();
    EXPECT_EQ(*bench.dsp.reads, std::vector<uint16_t>{c.ack_port});
    // End of interrupt goes to the second controller and then the first, whichever line the card
    // uses.
    EXPECT_EQ(bench.log.Take(), (std::vector<Write>{{0xA0, 0x20}, {0x20, 0x20}}));

    RemoveSoundInterrupt();
    EXPECT_EQ(WritesTo(bench.log.Take(), {0x21, 0xA1}),
              (std::vector<Write>{{c.pic_mask_port, c.pic_bit}}));   // the line stays masked
    EXPECT_EQ(pc::GetVector(c.vector), before);
    EXPECT_FALSE(Driver.HandlerInstalled);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputMode, testing::Values(
    // 4.05 on DMA16 5: 16-bit.
    ModeCase{0x0405, 7, 1, 5, true, true, 1024, 0xD4, 0xD8, 0xD6, 0xC4, 0xC6, 0x8B, 5, 1, 0x59,
             0x22F, 0x0F, 0x21, 0x80, kStart16},
    ModeCase{0x0400, 15, 3, 7, true, true, 1024, 0xD4, 0xD8, 0xD6, 0xCC, 0xCE, 0x8A, 7, 3, 0x5B,
             0x22F, 0x77, 0xA1, 0x80, kStart16},
    ModeCase{0x0405, 2, 0, 6, true, true, 1024, 0xD4, 0xD8, 0xD6, 0xC8, 0xCA, 0x89, 6, 2, 0x5A,
             0x22F, 0x0A, 0x21, 0x04, kStart16},
    // 4.05 without DMA16: 8-bit auto-initialised.
    ModeCase{0x0405, 5, 1, 255, false, true, 1024, 0x0A, 0x0C, 0x0B, 0x02, 0x03, 0x83, 5, 1, 0x59,
             0x22E, 0x0D, 0x21, 0x20, kStartAuto8},
    // 3.02 with DMA16 5: 16-bit needs 4.00.
    ModeCase{0x0302, 10, 1, 5, false, true, 1024, 0x0A, 0x0C, 0x0B, 0x02, 0x03, 0x83, 5, 1, 0x59,
             0x22E, 0x72, 0xA1, 0x04, kStartAuto8},
    ModeCase{0x0201, 3, 0, 255, false, true, 1024, 0x0A, 0x0C, 0x0B, 0x00, 0x01, 0x87, 4, 0, 0x58,
             0x22E, 0x0B, 0x21, 0x08, kStartAuto8},
    // 1.05: single-cycle.
    ModeCase{0x0105, 7, 1, 5, false, false, 512, 0x0A, 0x0C, 0x0B, 0x02, 0x03, 0x83, 5, 1, 0x49,
             0x22E, 0x0F, 0x21, 0x80, kStartSingle8},
    // DMA16 4 or above 7 on a 4.xx DSP: 8-bit output on DMA8.
    ModeCase{0x0405, 7, 2, 4, false, true, 1024, 0x0A, 0x0C, 0x0B, 0x04, 0x05, 0x81, 6, 2, 0x5A,
             0x22E, 0x0F, 0x21, 0x80, kStartAuto8},
    ModeCase{0x0405, 7, 3, 8, false, true, 1024, 0x0A, 0x0C, 0x0B, 0x06, 0x07, 0x82, 7, 3, 0x5B,
             0x22E, 0x0F, 0x21, 0x80, kStartAuto8},
    ModeCase{0x0405, 9, 1, 3, false, true, 1024, 0x0A, 0x0C, 0x0B, 0x02, 0x03, 0x83, 5, 1, 0x59,
             0x22E, 0x71, 0xA1, 0x02, kStartAuto8}));

// Offset 0xFE00 plus 512 bytes ends exactly at the 64 KB page's last byte, 0xFFFF, so the block
// needs no wrap.
TEST(SingleCycle, RestartBlockProgramsTheHalfAndOneBlock) {
    Bench bench(0x0105);
    ASSERT_TRUE(InitSoundCard(0x220, 7, 1, 255));
    bench.log.Take();
    RestartBlock(0x02, 0xFE00);
    const auto writes = bench.log.Take();
    EXPECT_EQ(DspBytes(writes), (std::vector<uint8_t>{0x14, 0xFF, 0x01}));   // no rate, no speaker
    EXPECT_EQ(WritesTo(writes, {0x02, 0x03, 0x83}),
              (std::vector<Write>{{0x02, 0x00}, {0x02, 0xFE}, {0x03, 0xFF}, {0x03, 0x01}, {0x83, 0x02}}));
}

// The time constant is 256 minus 1000000 / rate, with the division truncated: 11025 gives 90.7,
// cut to 90, hence 166, where rounding would give 165. From the 4.05 DSP on 16-bit output, the
// rate is sent as it is.
TEST(SampleRateCommand, SendsRateOrTimeConstant) {
    struct Case { uint16_t version; uint8_t dma16; uint16_t rate; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {0x0302, 255, 22025, {0x40, 211}},
        {0x0302, 255, 11025, {0x40, 166}},
        {0x0302, 255, 44100, {0x40, 234}},
        {0x0405, 5, 22025, {0x41, 0x56, 0x09}},
        {0x0405, 5, 44100, {0x41, 0xAC, 0x44}}};
    for (const Case& c : cases) {
        Bench bench(c.version);
        ASSERT_TRUE(InitSoundCard(0x220, 7, 1, c.dma16));
        bench.log.Take();
        SetSampleRate(c.rate);
        EXPECT_EQ(DspBytes(bench.log.Take()), c.bytes) << c.rate;
    }
}

TEST(CardInit, ASilentDspFailsQuicklyWithoutMovingTheClock) {
    // The silent DSP reads as busy at 0x22C and as having no data at 0x22E, so waiting on either
    // runs to its limit.
    Bench bench(0x0405, true);
    const pc::FarPtr vector = pc::GetVector(0x0F);
    const uint64_t before = bench.machine.machine.host.now_us;
    EXPECT_FALSE(InitSoundCard(0x220, 7, 1, 5));
    // Only the reset pulse's 1 ms passes; the polls give up by count.
    EXPECT_EQ(bench.machine.machine.host.now_us - before, 1000u);
    // Both status ports add to this count, which leaves room for two waits run to the full limit.
    EXPECT_LE(*bench.dsp.polls, int(2 * DSPPollLimit));
    EXPECT_FALSE(Driver.CardReady);
    EXPECT_FALSE(Driver.HandlerInstalled);
    EXPECT_EQ(pc::GetVector(0x0F), vector);
}

TEST(CardInit, AMissingCardFails) {
    // Bench is not used here, since its FakeDsp would answer in the card's place.
    soundtest::SoundMachine machine(NoCard());
    EXPECT_FALSE(InitSoundCard(0x220, 7, 1, 5));
    EXPECT_FALSE(Driver.CardReady);
}

TEST(CardInit, ChannelsAndLinesThePcLacksAreRefusedUntouched) {
    struct Case { uint8_t irq, dma8, dma16; };
    // Channel 4 joins the two controllers and cannot serve a card, and lines end at 15. An
    // unusable 8-bit channel is refused, whereas an unusable 16-bit one only falls back to 8-bit
    // output.
    for (Case c : {Case{7, 4, 5}, Case{7, 255, 5}, Case{16, 1, 5}, Case{255, 1, 255}}) {
        Bench bench;
        EXPECT_FALSE(InitSoundCard(0x220, c.irq, c.dma8, c.dma16));
        EXPECT_TRUE(bench.log.Take().empty());
        EXPECT_EQ(*bench.dsp.polls, 0);
        EXPECT_FALSE(Driver.CardReady);
    }
}

TEST(CardInit, ResetGivesUpAfterAHundredWrongBytes) {
    Bench bench;
    // A successful start comes first because ResetDSP takes no port argument and relies on what
    // initialisation stored.
    ASSERT_TRUE(InitSoundCard(0x220, 7, 1, 5));
    // From now on a DSP that always has a byte waiting, never AAh.
    pc::RegisterPortReader(0x22E, [](uint16_t) -> uint8_t { return 0x80; });
    int reads = 0;
    pc::RegisterPortReader(0x22A, [&reads](uint16_t) -> uint8_t { ++reads; return 0x55; });
    EXPECT_FALSE(ResetDSP());
    EXPECT_EQ(reads, 100);
}

TEST(ExitProcedure, MixerExitStopsAndResetsACardThatWasReady) {
    Bench bench;
    // MixerInit remembers whatever procedure it finds, so this makes the remembered one null.
    pc::ExitProc = nullptr;
    MixerInit();
    EXPECT_EQ(pc::ExitProc, &MixerExit);
    ASSERT_TRUE(InitSoundCard(0x220, 7, 1, 5));
    bench.log.Take();
    pc::ExitProc = nullptr;   // as the chain does before it calls the procedure
    MixerExit();
    EXPECT_EQ(pc::ExitProc, nullptr);   // the one before it: none
    const auto writes = bench.log.Take();
    // The pause is sent even though playback never began: being ready is enough. 0xD5 is the
    // 16-bit form, as channel 5 on a 4.05 DSP selects.
    EXPECT_EQ(DspBytes(writes), std::vector<uint8_t>{0xD5});
    EXPECT_EQ(WritesTo(writes, {0x226}), (std::vector<Write>{{0x226, 1}, {0x226, 0}}));
    EXPECT_FALSE(Driver.HandlerInstalled);
}

// DOS's vector functions as the driver calls them: (AH, AL) of every INT 21h.
std::vector<std::pair<uint8_t, uint8_t>> DosCalls;
// DosSpy is registered as a plain function and can capture nothing, so the real entry and the call
// list live outside it.
pc::FarPtr RealDos;
void DosSpy(pc::Registers& r) {
    DosCalls.emplace_back(r.ah(), r.al());
    // Passing the call on matters: the vector has to change for real, since the test also checks
    // the table.
    pc::CallFar(RealDos, r);
}

TEST(Vectors, AreSavedSetAndPutBackThroughDos) {
    Bench bench;
    RealDos = pc::GetVector(0x21);
    pc::SetVector(0x21, pc::RegisterRoutine(DosSpy, 0x0900));
    DosCalls.clear();
    const pc::FarPtr before = pc::GetVector(0x0D);
    ASSERT_TRUE(InitSoundCard(0x220, 5, 1, 5));
    // AH 35h reads the old vector before 25h replaces it; the other way round, the driver would
    // save its own handler. IRQ 5 is vector 0x0D.
    EXPECT_EQ(DosCalls, (std::vector<std::pair<uint8_t, uint8_t>>{{0x35, 0x0D}, {0x25, 0x0D}}));
    EXPECT_EQ(pc::GetVector(0x0D), pc::RegisterRoutine(SoundInterrupt));
    DosCalls.clear();
    RemoveSoundInterrupt();
    // Removal only sets the saved vector, with no further read.
    EXPECT_EQ(DosCalls, (std::vector<std::pair<uint8_t, uint8_t>>{{0x25, 0x0D}}));
    EXPECT_EQ(pc::GetVector(0x0D), before);
}

// Needed for its address alone, as the procedure that was installed before the mixer's.
void Previous() {}

TEST(ExitProcedure, MixerExitHandsOnAndLeavesAnUnusedCardAlone) {
    Bench bench;
    pc::ExitProc = Previous;
    MixerInit();
    pc::ExitProc = nullptr;
    MixerExit();
    EXPECT_EQ(pc::ExitProc, &Previous);
    // InitSoundCard was never called, so no pause, reset or mask write may appear.
    EXPECT_TRUE(bench.log.Take().empty());
    // ExitProc is global, so it is cleared to keep Previous from staying behind after the test.
    pc::ExitProc = nullptr;
}

}  // namespace
