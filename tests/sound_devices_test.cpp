// The PC's sound devices on their own: the 8237 pair, the Sound Blaster DSP and the XMS
// driver, driven through their ports and entry points only.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "host/session/headless_clock.h"
#include "platform/dma.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/sound_blaster.h"
#include "platform/xms.h"
#include "sound_fixture.h"

namespace {

using soundtest::WithCard;

// ---- DMA ----

void ProgramChannel(uint8_t channel, uint32_t linear, uint16_t count_minus_one, bool auto_init) {
    // Channels 4 to 7 belong to the second controller, which moves 16-bit words and has its own
    // registers.
    const bool wide = channel >= 4;
    const uint8_t c = channel & 3;
    const uint16_t mask = wide ? pc::kDma2SingleMask : pc::kDma1SingleMask;
    const uint16_t flip = wide ? pc::kDma2ClearFlipFlop : pc::kDma1ClearFlipFlop;
    const uint16_t mode = wide ? pc::kDma2Mode : pc::kDma1Mode;
    // The first controller's registers are one port apart and the second's two: channel 1 has its
    // address at 02h and count at 03h, channel 5 has them at C4h and C6h.
    const uint16_t address = wide ? uint16_t(0xC0 + 4 * c) : uint16_t(2 * c);
    const uint16_t count = wide ? uint16_t(0xC2 + 4 * c) : uint16_t(2 * c + 1);
    // A 16-bit channel is given its address in words. For linear 25000h the halved value is
    // 12800h, of which the register keeps 2800h.
    const uint16_t offset = uint16_t(wide ? linear >> 1 : linear);
    // The channel is masked first, so that no transfer can run on a half-written address or count.
    pc::Out8(mask, uint8_t(0x04 | c));
    // Resets the byte order, so that the next write to an address or count port is taken as the
    // low byte. The value written does not matter.
    pc::Out8(flip, 0);
    // Both modes are single transfers from memory to the device. Bit 10h adds auto-init, which
    // reloads the address and count at the end.
    pc::Out8(mode, uint8_t((auto_init ? 0x58 : 0x48) | c));
    pc::Out8(address, uint8_t(offset));
    pc::Out8(address, uint8_t(offset >> 8));
    // The register holds one less than the number of transfers, so 3 means four bytes on channel 1
    // or four words on channel 5.
    pc::Out8(count, uint8_t(count_minus_one));
    pc::Out8(count, uint8_t(count_minus_one >> 8));
    // The page supplies the address bits from 16 up. It is not carried into when the offset
    // overflows.
    pc::Out8(pc::kDmaPagePort[channel], uint8_t(linear >> 16));
    // The channel number without bit 2 opens the channel; this must come last, once every register
    // is set.
    pc::Out8(mask, c);
}

TEST(Dma, EightBitChannelReadsBytesFromItsPageAndStopsAtTerminalCount) {
    soundtest::SoundMachine m;
    for (int i = 0; i < 8; ++i) pc::Mem[0x23450 + i] = uint8_t(0x10 + i);
    ProgramChannel(1, 0x23450, 3, false);   // four bytes
    uint8_t out[8] = {};
    // Eight are asked for but the count allows four, and the return value says how many were
    // really moved.
    EXPECT_EQ(pc::DmaRead(1, out, 8), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
    EXPECT_TRUE(pc::DmaMasked(1));           // a single-cycle channel masks itself at the end
    EXPECT_EQ(pc::In8(pc::kDma1Status) & 0x02, 0x02);   // terminal count of channel 1
    // The second read has to find the bit gone, so a caller that needs the status must keep the
    // first value.
    EXPECT_EQ(pc::In8(pc::kDma1Status) & 0x02, 0x00);   // cleared by reading
}

TEST(Dma, AutoInitChannelWrapsToItsStart) {
    soundtest::SoundMachine m;
    for (int i = 0; i < 4; ++i) pc::Mem[0x30000 + i] = uint8_t(i + 1);
    ProgramChannel(3, 0x30000, 3, true);
    uint8_t out[10] = {};
    // Ten bytes from a buffer of four: two full rounds and two bytes of the third, without
    // reprogramming the channel.
    EXPECT_EQ(pc::DmaRead(3, out, 10), 10u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 10),
              (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2}));
    EXPECT_FALSE(pc::DmaMasked(3));
}

TEST(Dma, SixteenBitChannelCountsWordsAndIgnoresPageBitZero) {
    soundtest::SoundMachine m;
    // Word offset 2800h on page 3: the controller reads from 20000h + 5000h, as the page's
    // bit 0 is not an address line of the 16-bit controller.
    const uint32_t linear = 0x25000;
    pc::Mem[linear] = 0x34;
    pc::Mem[linear + 1] = 0x12;
    pc::Mem[linear + 2] = 0x78;
    pc::Mem[linear + 3] = 0x56;
    ProgramChannel(5, linear, 1, false);
    // ProgramChannel wrote page 2. Page 3 differs from it in bit 0 alone, so the same words must
    // still be read.
    pc::Out8(pc::kDmaPagePort[5], 3);
    uint8_t out[4] = {};
    // The result counts transfers, which are words on this channel: 2, though four bytes arrive in
    // the buffer.
    EXPECT_EQ(pc::DmaRead(5, out, 4), 2u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));
}

TEST(Dma, AddressWrapsInsideItsPage) {
    soundtest::SoundMachine m;
    pc::Mem[0x2FFFF] = 0xAB;
    pc::Mem[0x20000] = 0xCD;
    pc::Mem[0x30000] = 0xEE;
    // Two bytes starting at the last address of page 2, so the second one must wrap.
    ProgramChannel(1, 0x2FFFF, 1, false);
    uint8_t out[2] = {};
    EXPECT_EQ(pc::DmaRead(1, out, 2), 2u);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);   // not EEh: the page register does not count
}

TEST(Dma, FlipFlopOrdersLowAndHighBytesAndMaskedChannelGivesNothing) {
    soundtest::SoundMachine m;
    pc::Out8(pc::kDma1ClearFlipFlop, 0);
    pc::Out8(0x02, 0x34);
    pc::Out8(0x02, 0x12);
    EXPECT_EQ(pc::DmaChannel(1).base_address, 0x1234);
    // Reading goes through the same flip-flop as writing, so it is reset again to get the low byte
    // first.
    pc::Out8(pc::kDma1ClearFlipFlop, 0);
    EXPECT_EQ(pc::In8(0x02), 0x34);
    EXPECT_EQ(pc::In8(0x02), 0x12);
    pc::Out8(pc::kDma1SingleMask, 0x05);   // mask channel 1
    uint8_t out[1];
    EXPECT_EQ(pc::DmaRead(1, out, 1), 0u);
    // One bit per channel in a single write: zero opens the controller's four channels at once.
    pc::Out8(pc::kDma1WriteAllMask, 0x00);
    EXPECT_FALSE(pc::DmaMasked(1));
    // A master clear leaves the channels masked, including the ones just opened.
    pc::Out8(pc::kDma1MasterClear, 0);
    EXPECT_TRUE(pc::DmaMasked(0));
    EXPECT_TRUE(pc::DmaMasked(3));
}

// ---- Sound Blaster ----

constexpr uint16_t kBase = 0x220;

// Sends command and parameter bytes one at a time. Bit 7 of the write port must be clear before
// each, as the DSP shows there whether it can take a byte. A failed check leaves this helper, not
// the calling test.
void Dsp(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) {
        ASSERT_EQ(pc::In8(kBase + pc::kDspWrite) & 0x80, 0);
        pc::Out8(kBase + pc::kDspWrite, b);
    }
}

// Bit 7 of the status port is set while a byte waits. A missing byte is reported, but the read
// still goes ahead, so the test continues with whatever the port gives.
uint8_t DspRead() {
    EXPECT_NE(pc::In8(kBase + pc::kDspReadStatus) & 0x80, 0) << "no byte waiting";
    return pc::In8(kBase + pc::kDspReadData);
}

TEST(SoundBlaster, ResetAnswersAAAndVersionComesFromTheConfig) {
    soundtest::SoundMachine m(WithCard(0x0302));
    EXPECT_EQ(pc::In8(kBase + pc::kDspReadStatus) & 0x80, 0);
    // A reset is a pulse: 1 and then 0. The AAh answer is what tells a program that a DSP is
    // there.
    pc::Out8(kBase + pc::kDspReset, 1);
    pc::Out8(kBase + pc::kDspReset, 0);
    EXPECT_EQ(DspRead(), 0xAA);
    EXPECT_EQ(pc::In8(kBase + pc::kDspReadStatus) & 0x80, 0);
    Dsp({pc::kDspCmdVersion});
    // The answer is two bytes, major before minor, as 0x0302 was configured.
    EXPECT_EQ(DspRead(), 3);
    EXPECT_EQ(DspRead(), 2);
    Dsp({pc::kDspCmdInvert, 0x5A});   // parameters are collected before a command runs
    EXPECT_EQ(DspRead(), 0xA5);
}

TEST(SoundBlaster, AbsentCardLeavesItsPortsUnclaimed) {
    pc::MachineConfig config = WithCard();
    config.card.present = false;
    soundtest::SoundMachine m(config);
    pc::Out8(kBase + pc::kDspReset, 1);
    pc::Out8(kBase + pc::kDspReset, 0);
    for (uint16_t offset : {0x06, 0x0A, 0x0C, 0x0E, 0x0F}) {
        // An unclaimed port reads as FFh, so a probe that waits for AAh can't mistake it for a
        // card.
        EXPECT_EQ(pc::In8(uint16_t(kBase + offset)), 0xFF) << offset;
    }
}

TEST(SoundBlaster, RateCommandsSetThePlaybackRate) {
    soundtest::SoundMachine m;
    Dsp({pc::kDspCmdTimeConstant, 211});
    // The time constant is 256 minus the microseconds per sample: 256 - 211 = 45, which gives
    // 22222 Hz and not exactly 22025.
    EXPECT_EQ(pc::SoundBlasterInspect().rate_hz, 1000000u / 45);
    // The rate is sent high byte first: 5609h is 22025. Block lengths go the other way round, low
    // byte first.
    Dsp({pc::kDspCmdOutputRate, 0x56, 0x09});
    EXPECT_EQ(pc::SoundBlasterInspect().rate_hz, 22025u);
}

// Plays an 8-bit auto-initialised buffer of 8 samples in blocks of 4 for some time.
TEST(SoundBlaster, AutoInit8BitPlaysThroughDmaInTimeAndInterruptsEachBlock) {
    soundtest::SoundMachine m;
    auto& host = m.machine.host;
    const uint8_t pattern[8] = {0x80, 0xC0, 0xFF, 0x00, 0x40, 0x80, 0x81, 0x7F};
    std::memcpy(&pc::Mem[0x40000], pattern, 8);
    ProgramChannel(1, 0x40000, 7, true);
    // Masking the line keeps the request waiting in the PIC, where IrqPending can see it, instead
    // of having it delivered.
    pc::Out8(pc::kPicMasterData, uint8_t(pc::PicMask(false) | 0x80));   // keep IRQ 7 pending
    Dsp({pc::kDspCmdSpeakerOn, pc::kDspCmdOutputRate, 0x27, 0x10});    // 10000 Hz
    // The length is one less than the block, so 3 means interrupts every four samples, twice per
    // round of the eight-byte buffer.
    Dsp({pc::kDspCmdBlockSize, 3, 0, pc::kDspCmdAuto8});
    EXPECT_TRUE(pc::SoundBlasterInspect().transferring);
    host.now_us += 1000;   // 1 ms: 10 samples
    pc::ServiceInterrupts();
    ASSERT_EQ(host.audio.size(), 10u);
    EXPECT_EQ(host.audio_rate_hz, 10000u);
    // Unsigned bytes are centred on 80h and scaled by 256: C0h gives 4000h and 00h gives -8000h.
    // The last two values are the start of the buffer again.
    const int16_t expected[10] = {0, 0x4000, 0x7F00, -0x8000, -0x4000, 0, 0x100, -0x100, 0, 0x4000};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(host.audio[size_t(i)], expected[i]) << i;
    // Ten samples hold two whole blocks of four, with the third only half played.
    EXPECT_EQ(pc::SoundBlasterInspect().blocks_done, 2u);
    EXPECT_TRUE(pc::IrqPending(7));
}

TEST(SoundBlaster, SixteenBitSingleCycleEndsAfterOneBlock) {
    soundtest::SoundMachine m;
    auto& host = m.machine.host;
    const int16_t words[4] = {1000, -2000, 30000, -32768};
    std::memcpy(&pc::Mem[0x50000], words, sizeof words);
    ProgramChannel(5, 0x50000, 3, false);
    pc::Out8(pc::kPicMasterData, uint8_t(pc::PicMask(false) | 0x80));
    Dsp({pc::kDspCmdOutputRate, 0x03, 0xE8});   // 1000 Hz
    Dsp({0xB0, pc::kDspModeSigned, 3, 0});      // 16-bit single-cycle, 4 samples
    // Much longer than the block needs, so that any sample played past its end would show up in
    // the audio.
    host.now_us += 10000;                       // time for 10
    pc::ServiceInterrupts();
    EXPECT_EQ(host.audio, (std::vector<int16_t>{1000, -2000, 30000, -32768}));
    EXPECT_FALSE(pc::SoundBlasterInspect().transferring);
    EXPECT_TRUE(pc::IrqPending(7));
}

// Unsigned 16-bit words play with their top bit flipped, so that 0x8000 is silence.
TEST(SoundBlaster, SixteenBitUnsignedWordsPlayWithTheTopBitFlipped) {
    soundtest::SoundMachine m;
    auto& host = m.machine.host;
    // Flipping the top bit of 83E8h gives 03E8h, which is 1000; 0000h becomes the lowest value and
    // FFFFh the highest.
    const uint16_t words[4] = {0x8000, 0x0000, 0xFFFF, 0x83E8};
    std::memcpy(&pc::Mem[0x50000], words, sizeof words);
    ProgramChannel(5, 0x50000, 3, false);
    pc::Out8(pc::kPicMasterData, uint8_t(pc::PicMask(false) | 0x80));
    Dsp({pc::kDspCmdOutputRate, 0x03, 0xE8});   // 1000 Hz
    Dsp({0xB0, 0x00, 3, 0});                    // 16-bit single-cycle, unsigned mono, 4 samples
    host.now_us += 10000;
    pc::ServiceInterrupts();
    EXPECT_EQ(host.audio, (std::vector<int16_t>{0, -32768, 32767, 1000}));
}

TEST(SoundBlaster, PauseStopsTheOutputAndAResetStopsTheTransfer) {
    soundtest::SoundMachine m;
    auto& host = m.machine.host;
    // A steady level other than silence. The test counts samples, so their values need not differ.
    std::memset(&pc::Mem[0x40000], 0xC0, 64);
    ProgramChannel(1, 0x40000, 63, true);
    pc::Out8(pc::kPicMasterData, uint8_t(pc::PicMask(false) | 0x80));
    Dsp({pc::kDspCmdSpeakerOn, pc::kDspCmdOutputRate, 0x03, 0xE8});   // 1000 Hz
    // Blocks of 32, longer than the 8 samples played in total, so no block ends and no interrupt
    // mixes into the counts.
    Dsp({pc::kDspCmdBlockSize, 31, 0, pc::kDspCmdAuto8});
    host.now_us += 5000;
    pc::ServiceInterrupts();
    EXPECT_EQ(host.audio.size(), 5u);
    Dsp({pc::kDspCmdPause8});
    host.now_us += 5000;
    pc::ServiceInterrupts();
    // The time spent paused yields no samples, and they are not made up later: after 3 ms more the
    // total is 8, not 13.
    EXPECT_EQ(host.audio.size(), 5u);
    Dsp({pc::kDspCmdContinue8});
    host.now_us += 3000;
    pc::ServiceInterrupts();
    EXPECT_EQ(host.audio.size(), 8u);
    pc::Out8(kBase + pc::kDspReset, 1);
    pc::Out8(kBase + pc::kDspReset, 0);
    EXPECT_FALSE(pc::SoundBlasterInspect().transferring);
    host.now_us += 5000;
    pc::ServiceInterrupts();
    // Still 8 after the reset, though the DMA channel itself remains programmed and open.
    EXPECT_EQ(host.audio.size(), 8u);
}

// An installed handler gets every block, even when a long stretch of time passes at once.
int BlocksSeen = 0;
// Does the two things a handler owes: the status read acknowledges the card, and the end of
// interrupt lets the PIC deliver the line again. Without the latter, IRQ 7 would stay in service
// and hold back the blocks that follow.
void CountingHandler() {
    ++BlocksSeen;
    pc::In8(kBase + pc::kDspReadStatus);
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
}

TEST(SoundBlaster, HandlerIsCalledForEveryBlockOfALongWait) {
    soundtest::SoundMachine m;
    auto& host = m.machine.host;
    BlocksSeen = 0;
    pc::SetVector(0x0F, pc::RegisterRoutine(CountingHandler));
    std::memset(&pc::Mem[0x40000], 0x80, 1024);
    ProgramChannel(1, 0x40000, 1023, true);
    Dsp({pc::kDspCmdSpeakerOn, pc::kDspCmdOutputRate, 0x27, 0x10});   // 10000 Hz
    // 01FFh, low byte first, is 511 and so 512 samples, half of the DMA buffer. 10000 / 512 is
    // 19.5, hence 19 calls.
    Dsp({pc::kDspCmdBlockSize, 0xFF, 0x01, pc::kDspCmdAuto8});         // blocks of 512
    host.now_us += 1000000;   // one second: 10000 samples, 19 whole blocks
    pc::ServiceInterrupts();
    EXPECT_EQ(host.audio.size(), 10000u);
    EXPECT_EQ(BlocksSeen, 19);
}

// A host that takes no output gets none, and the card plays for it as for any other: the
// channel steps, blocks end and its handler runs at the same moments.
TEST(SoundBlaster, AHostThatTakesNoOutputGetsNoneAndTheCardKeepsItsTime) {
    // What a program could observe after a step: where the channel stands, how many blocks have
    // ended and how often the handler has run. The comparison lets whole runs be checked with one
    // equality.
    struct Moment {
        uint16_t address, count;
        uint32_t blocks;
        int handled;
        bool operator==(const Moment&) const = default;
    };
    // Plays one set-up on a fresh machine and returns the moments seen. The two runs of a case
    // differ in takes alone, so any difference in the result comes from the host.
    const auto play = [](bool takes, uint8_t channel, uint8_t command, uint8_t mode) {
        soundtest::SoundMachine m;
        auto& host = m.machine.host;
        host.takes_audio = takes;
        BlocksSeen = 0;
        pc::SetVector(0x0F, pc::RegisterRoutine(CountingHandler));
        for (int i = 0; i < 3000; ++i) pc::Mem[0x40000 + i] = uint8_t(i * 7);
        // B0h and C0h are the single-cycle commands, and the channel is made to match. Its 1000
        // transfers are longer than a block and no multiple of it, so block ends fall at changing
        // places in the buffer.
        ProgramChannel(channel, 0x40000, 999, command != 0xB0 && command != 0xC0);
        Dsp({pc::kDspCmdSpeakerOn, pc::kDspCmdOutputRate, 0x56, 0x22});   // 22050 Hz
        // These commands carry their mode and length with them, so no separate block size command
        // is sent.
        Dsp({command, mode, 0xFF, 0x01});                                  // blocks of 512
        std::vector<Moment> moments;
        for (int step = 0; step < 40; ++step) {
            // Uneven steps from 1 to 3.8 ms, so that a step rarely ends exactly on a block
            // boundary. The forty add up to 96 ms, about 2100 samples or four whole blocks.
            host.now_us += 1000 + 700 * uint64_t(step % 5);
            pc::ServiceInterrupts();
            const pc::DmaChannelState& ch = pc::DmaChannel(channel);
            moments.push_back({ch.current_address, ch.current_count, pc::SoundBlasterInspect().blocks_done,
                               BlocksSeen});
        }
        EXPECT_EQ(host.audio.empty(), !takes);
        return moments;
    };
    // 8-bit and 16-bit, auto-init and single-cycle (one block, then the channel masks).
    const struct { uint8_t channel, command, mode; } cases[] = {
        {1, 0xC6, 0x00}, {1, 0xC0, 0x00}, {5, 0xB6, pc::kDspModeSigned}, {5, 0xB0, 0x00}};
    for (const auto& c : cases) {
        const auto taken = play(true, c.channel, c.command, c.mode);
        // Guards the comparison below: two runs in which no block ended would agree without
        // showing anything.
        EXPECT_GT(taken.back().blocks, 0u);
        EXPECT_EQ(play(false, c.channel, c.command, c.mode), taken) << int(c.command);
    }
}

// Delivery points before the devices say they are due can be left out, as the headless
// clock leaves them out (the test runs it too): over generated cards (8- and 16-bit, auto-init and single-cycle
// restarted by the handler or not, DMA counts shorter and longer than the block, the line
// masked, or left in service by a handler without its end of interrupt, or neither, a host
// taking the output or not, the handler writing the buffer anew) the card plays, interrupts,
// hands over the same samples and leaves its channel exactly as when every 1 ms step is a
// delivery point.
struct DueCard {
    uint8_t command = 0, mode = 0;
    uint16_t block_minus_one = 0;
    bool restart = false;
    bool end_of_interrupt = true;   // without it the line stays in service
};
DueCard DueCardNow;
std::vector<std::vector<uint64_t>> DueHandled;   // per run: the time and channel at each handler
void DueHandler() {
    const pc::DmaChannelState& ch = pc::DmaChannel(DueCardNow.command < 0xC0 ? 5 : 1);
    DueHandled.back().push_back(pc::CurrentHost().NowMicros());
    DueHandled.back().push_back(uint64_t(ch.current_address) << 16 | ch.current_count);
    // The output handed over so far, and the buffer written anew as a mixer writes it: a
    // card that took its samples later than it played them would hand over the new bytes.
    DueHandled.back().push_back(static_cast<support::FakeHost&>(pc::CurrentHost()).audio.size());
    const uint8_t round = uint8_t(DueHandled.back().size());
    for (int i = 0; i < 9000; ++i) pc::Mem[0x40000 + i] = uint8_t(i * 7 + round * 31);
    pc::In8(kBase + pc::kDspReadStatus);
    if (DueCardNow.end_of_interrupt) pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    if (DueCardNow.restart) {
        Dsp({DueCardNow.command, DueCardNow.mode, uint8_t(DueCardNow.block_minus_one),
             uint8_t(DueCardNow.block_minus_one >> 8)});
    }
}

TEST(SoundBlaster, DeliveryPointsBeforeTheDevicesAreDueCanBeLeftOut) {
    // The fixed seed makes every run of the test draw the same cases, so a failing case number can
    // be reproduced.
    std::mt19937 random(7);
    const auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    int played = 0;   // cases whose card ended a block
    for (int c = 0; c < 120; ++c) {
        const bool sixteen = pick(2) != 0;
        const bool auto_init = pick(2) != 0;
        DueCardNow.command = uint8_t((sixteen ? 0xB0 : 0xC0) | (auto_init ? pc::kDspBxAutoInit : 0));
        DueCardNow.mode = pick(2) ? pc::kDspModeSigned : 0;
        // Half of the cases have blocks of at most 64 samples, which end many times within one
        // wait; the others go up to 3000.
        DueCardNow.block_minus_one = uint16_t(pick(2) ? pick(64) : pick(3000));
        DueCardNow.restart = !auto_init && pick(4) != 0;
        DueCardNow.end_of_interrupt = pick(6) != 0;
        // Either up to four transfers longer than the block, to catch mistakes near its end, or
        // anything up to 4000 transfers, which may be far shorter or longer.
        const uint16_t dma_count = uint16_t(pick(2) ? DueCardNow.block_minus_one + pick(5) : pick(4000));
        const bool dma_auto = pick(4) != 0;
        const bool takes = pick(2) != 0;
        const bool line_masked = pick(5) == 0;
        const uint16_t rate = uint16_t(4000 + pick(44100));
        std::vector<uint32_t> frames;
        // Thirty waits of 1 to 12 ms, every third one up to 40. They are drawn before the runs, so
        // that the three ways of passing time get identical waits.
        for (int f = 0; f < 30; ++f) frames.push_back(1 + pick(f % 3 ? 12 : 40));
        struct Run {
            std::vector<uint64_t> states;
            std::vector<int16_t> audio;
        };
        // How the time passes: every step served, the steps before the devices are due left
        // out, or the headless host's own clock.
        enum class Waits { EveryStep, LeaveOut, HeadlessClock };
        // Plays the whole case once on a fresh machine and returns what the program could see
        // after each wait, with the audio. It draws no random numbers, so the runs differ only in
        // how time passes.
        const auto run = [&](Waits waits) {
            soundtest::SoundMachine m;
            // A host whose present is the headless clock's, for the third way.
            struct ClockHost : support::FakeHost {
                std::unique_ptr<host::HeadlessClock> clock = host::MakeHeadlessClock(host::ClockKind::Virtual);
                uint64_t NowMicros() override { return clock->NowMicros(); }
            } clock_host;
            support::FakeHost& host = waits == Waits::HeadlessClock ? clock_host : m.machine.host;
            // Made current before the card is programmed, so that the start of playback is timed
            // by the same clock as the rest of the run.
            pc::SetHost(&host);
            host.takes_audio = takes;
            // A new log for this run. The runs are made in a fixed order, so entry 0 is every
            // step, 1 the left-out steps and 2 the headless clock.
            DueHandled.emplace_back();
            pc::SetVector(0x0F, pc::RegisterRoutine(DueHandler));
            // The longest channel count is 4000 words or 8000 bytes, so these 9000 cover every
            // read. Adding c gives each case its own data.
            for (int i = 0; i < 9000; ++i) pc::Mem[0x40000 + i] = uint8_t(i * 13 + c);
            ProgramChannel(sixteen ? 5 : 1, 0x40000, dma_count, dma_auto);
            if (line_masked) pc::Out8(pc::kPicMasterData, uint8_t(pc::PicMask(false) | 0x80));
            Dsp({pc::kDspCmdSpeakerOn, pc::kDspCmdOutputRate, uint8_t(rate >> 8), uint8_t(rate)});
            Dsp({DueCardNow.command, DueCardNow.mode, uint8_t(DueCardNow.block_minus_one),
                 uint8_t(DueCardNow.block_minus_one >> 8)});
            Run r;
            for (uint32_t ms : frames) {
                // A wait of ms, in steps of 1 ms, as the headless clock makes it.
                if (waits == Waits::HeadlessClock) {
                    clock_host.clock->AdvanceTo(clock_host.clock->NowMicros() + 1000 * uint64_t(ms));
                } else {
                    const uint64_t target = host.now_us + 1000 * uint64_t(ms);
                    uint64_t due = pc::DevicesDueAt(host.now_us);
                    while (host.now_us < target) {
                        host.now_us += 1000;
                        // A step is left out only before the due time and before the end of the
                        // wait. The last step is served in any case, as the program looks at the
                        // devices after it.
                        if (waits == Waits::LeaveOut && host.now_us < due && host.now_us < target) continue;
                        pc::ServiceInterrupts();
                        // Asked again after each service, because a block may have ended and the
                        // handler may have started another, which moves the due time.
                        due = pc::DevicesDueAt(host.now_us);
                    }
                }
                pc::ServiceInterrupts();   // as the platform call that waited ends
                // What the program finds when it runs again.
                const pc::DmaChannelState& ch = pc::DmaChannel(sixteen ? 5 : 1);
                const pc::SoundBlasterStatus sb = pc::SoundBlasterInspect();
                // Packs the channel's address, count, mask and terminal count and the card's
                // transfer flag into separate bits of one number, so that a mismatch in one of
                // them makes the states differ.
                r.states.push_back(uint64_t(ch.current_address) << 32 | uint64_t(ch.current_count) << 16 |
                                   uint64_t(ch.masked) << 8 | uint64_t(ch.terminal_count) << 4 |
                                   uint64_t(sb.transferring));
                r.states.push_back(sb.blocks_done);
                r.states.push_back(uint64_t(pc::IrqPending(7)));
            }
            r.audio = host.audio;
            // Back to the machine's own host before the local clock host goes out of scope, as the
            // machine is destroyed after it and must not find a dangling host.
            pc::SetHost(&m.machine.host);
            return r;
        };
        // Drops the logs of the case before, so that the indexes 0 to 2 below belong to this case.
        DueHandled.clear();
        const Run every = run(Waits::EveryStep);
        const Run some = run(Waits::LeaveOut);
        const Run clocked = run(Waits::HeadlessClock);
        SCOPED_TRACE(testing::Message() << "case " << c << " command " << std::hex << int(DueCardNow.command)
                                        << std::dec << " block " << DueCardNow.block_minus_one + 1
                                        << " dma count " << dma_count << " rate " << rate);
        // Each wait adds three numbers, so the second from the end is the block count after the
        // last wait.
        if (every.states[every.states.size() - 2] > 0) ++played;
        ASSERT_EQ(some.states, every.states);
        // Equal logs mean that the handlers ran at the same microsecond and channel position, not
        // merely equally often.
        ASSERT_EQ(DueHandled[1], DueHandled[0]);
        ASSERT_EQ(some.audio, every.audio);
        ASSERT_EQ(clocked.states, every.states);
        ASSERT_EQ(DueHandled[2], DueHandled[0]);
        ASSERT_EQ(clocked.audio, every.audio);
        ASSERT_EQ(every.audio.empty(), !takes);
    }
    // Masked lines, short waits and long blocks leave some cases without a finished block. At
    // least 81 of the 120 must have one, or the comparisons would cover too little.
    EXPECT_GT(played, 80);
}

// A card on a slave line (IRQ 10) waits at each block for its handler only while the PIC says
// the line reaches the processor: its own mask and the master's cascade line both open.
std::vector<size_t> SamplesAtHandler;
// Lets the handler, which has no parameters, see how much has been played. It points into the
// current case's machine, so it is cleared after the loop.
const support::FakeHost* SlaveCardHost = nullptr;
// Records how many samples had been played when the handler ran. A slave line is in service on
// both controllers, so both need an end of interrupt, the slave first.
void SlaveLineHandler() {
    SamplesAtHandler.push_back(SlaveCardHost->audio.size());
    pc::In8(kBase + pc::kDspReadStatus);
    pc::Out8(pc::kPicSlaveCommand, pc::kPicEndOfInterrupt);
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
}

TEST(SoundBlaster, ACardOnASlaveLineWaitsForItsHandlerOnlyWhenTheLineReachesTheCpu) {
    struct Case {
        uint8_t master_mask, slave_mask;
        std::vector<size_t> handler_saw;   // samples played when each block's handler ran
        const char* what;
    };
    // Bit 2 matters in both masks: on the master it is the cascade line, on the slave it is IRQ
    // 10. 04h closes just that line and FBh closes the other seven. The values 4 and 8 show that
    // the card stopped at each block end; had it played on first, the handler would have seen 10.
    const Case cases[] = {
        {0x00, 0x00, {4, 8}, "both open: the handler gets each block before the card plays on"},
        {0x04, 0x00, {}, "cascade line masked: nobody serves it, the card plays on"},
        {0x00, 0x04, {}, "its slave line masked: the same"},
        {0xFB, 0xFB, {4, 8}, "every other line masked: still open"},
    };
    for (const Case& c : cases) {
        pc::MachineConfig config = WithCard();
        config.card.irq = 10;
        soundtest::SoundMachine m(config);
        auto& host = m.machine.host;
        SlaveCardHost = &host;
        SamplesAtHandler.clear();
        pc::SetVector(uint8_t(pc::kPicSlaveVectorBase + 2), pc::RegisterRoutine(SlaveLineHandler));
        std::memset(&pc::Mem[0x40000], 0x80, 8);
        ProgramChannel(1, 0x40000, 7, true);
        pc::Out8(pc::kPicMasterData, c.master_mask);
        pc::Out8(pc::kPicSlaveData, c.slave_mask);
        Dsp({pc::kDspCmdSpeakerOn, pc::kDspCmdOutputRate, 0x27, 0x10});   // 10000 Hz
        Dsp({pc::kDspCmdBlockSize, 3, 0, pc::kDspCmdAuto8});               // blocks of 4
        host.now_us += 1000;   // 10 samples: two whole blocks
        pc::ServiceInterrupts();
        EXPECT_EQ(host.audio.size(), 10u) << c.what;
        EXPECT_EQ(SamplesAtHandler, c.handler_saw) << c.what;
        // A request nobody could serve must still be waiting in the PIC, while a served one is
        // gone.
        EXPECT_EQ(pc::IrqPending(10), c.handler_saw.empty()) << c.what;
    }
    SlaveCardHost = nullptr;
}

// ---- XMS ----

pc::FarPtr XmsEntry() {
    // Finds the driver as a DOS program does: first the multiplex interrupt is asked whether a
    // driver is installed, then for its entry point, which comes back in ES:BX. Later calls go to
    // that address directly.
    pc::Registers r;
    r.ax = pc::kXmsInstalledCheck;
    pc::Intr(pc::kVectorMultiplex, r);
    EXPECT_EQ(r.al(), pc::kXmsInstalled);
    r.ax = pc::kXmsGetEntry;
    pc::Intr(pc::kVectorMultiplex, r);
    return pc::FarPtr{r.bx, r.es};
}

// Calls one driver function, with its number in AH. DX carries a size in KB for an allocation and
// a handle for the other calls, and BX the new size for a reallocation. On return AX is 1 for
// success or 0 for failure, with the error code in BL.
pc::Registers Xms(pc::FarPtr entry, uint8_t function, uint16_t dx = 0, uint16_t bx = 0) {
    pc::Registers r;
    r.SetAH(function);
    r.dx = dx;
    r.bx = bx;
    pc::CallFar(entry, r);
    return r;
}

TEST(XmsDriver, AbsentDriverLeavesTheMultiplexUnanswered) {
    pc::MachineConfig config = WithCard();
    config.xms_present = false;
    soundtest::SoundMachine m(config);
    pc::Registers r;
    r.ax = pc::kXmsInstalledCheck;
    pc::Intr(pc::kVectorMultiplex, r);
    // With no driver the registers come back as they were sent, which is how a program learns that
    // nobody answered.
    EXPECT_EQ(r.ax, pc::kXmsInstalledCheck);
}

TEST(XmsDriver, FreeMemoryCountsEveryPieceAndLargestOnlyOne) {
    pc::MachineConfig config = WithCard();
    config.xms_kb = 150;
    soundtest::SoundMachine m(config);
    const pc::FarPtr entry = XmsEntry();
    pc::Registers a = Xms(entry, pc::kXmsAllocate, 50);
    pc::Registers b = Xms(entry, pc::kXmsAllocate, 50);
    pc::Registers c = Xms(entry, pc::kXmsAllocate, 50);
    ASSERT_EQ(a.ax, 1);
    ASSERT_EQ(b.ax, 1);
    ASSERT_EQ(c.ax, 1);
    EXPECT_EQ(Xms(entry, pc::kXmsAllocate, 1).ax, 0);   // nothing left
    // Freeing the first and third blocks leaves the second between them, so the free 100 KB are in
    // two pieces that can't be joined.
    EXPECT_EQ(Xms(entry, pc::kXmsFree, a.dx).ax, 1);
    EXPECT_EQ(Xms(entry, pc::kXmsFree, c.dx).ax, 1);
    const pc::Registers q = Xms(entry, pc::kXmsQueryFree);
    EXPECT_EQ(q.dx, 100);   // total: two pieces of 50
    EXPECT_EQ(q.ax, 50);    // largest
    // 60 KB is less than the total but more than either piece, and a block has to be contiguous.
    EXPECT_EQ(Xms(entry, pc::kXmsAllocate, 60).ax, 0);
    EXPECT_EQ(Xms(entry, pc::kXmsAllocate, 60).bl(), pc::kXmsErrNoMemory);
}

TEST(XmsDriver, ReallocateKeepsTheContentsAndTheHandle) {
    pc::MachineConfig config = WithCard();
    config.xms_kb = 10;
    soundtest::SoundMachine m(config);
    const pc::FarPtr entry = XmsEntry();
    // A block of no size is still a valid handle, which can be grown later and freed like any
    // other.
    const pc::Registers empty = Xms(entry, pc::kXmsAllocate, 0);
    ASSERT_EQ(empty.ax, 1);
    EXPECT_EQ(pc::XmsBlockKB(empty.dx), 0u);
    EXPECT_EQ(Xms(entry, pc::kXmsReallocate, empty.dx, 3).ax, 1);
    EXPECT_EQ(pc::XmsBlockKB(empty.dx), 3u);
    EXPECT_EQ(Xms(entry, pc::kXmsFree, empty.dx).ax, 1);

    const pc::Registers a = Xms(entry, pc::kXmsAllocate, 2);
    const pc::Registers blocker = Xms(entry, pc::kXmsAllocate, 1);   // right behind it
    pc::XmsBlockData(a.dx)[0] = 0x11;
    // The last byte of the 2 KB block, so that a copy that stops short is noticed.
    pc::XmsBlockData(a.dx)[2047] = 0x5A;
    EXPECT_EQ(Xms(entry, pc::kXmsReallocate, a.dx, 4).ax, 1);        // moves past the blocker
    EXPECT_EQ(pc::XmsBlockKB(a.dx), 4u);
    EXPECT_EQ(pc::XmsBlockData(a.dx)[0], 0x11);
    EXPECT_EQ(pc::XmsBlockData(a.dx)[2047], 0x5A);
    // Of the 10 KB, 4 and 1 are in use. The free 5 KB lie in pieces of 2, where the block used to
    // be, and 3.
    EXPECT_EQ(Xms(entry, pc::kXmsQueryFree).dx, 5);
    EXPECT_EQ(Xms(entry, pc::kXmsQueryFree).ax, 3);
    EXPECT_EQ(Xms(entry, pc::kXmsReallocate, a.dx, 10).ax, 0);   // the blocker's 1 KB is taken
    // A refused reallocation leaves the block at its old size.
    EXPECT_EQ(pc::XmsBlockKB(a.dx), 4u);
    EXPECT_EQ(Xms(entry, pc::kXmsFree, blocker.dx).ax, 1);
    // Now the block can take up the whole memory. Its contents have to survive another move, this
    // time into a range that overlaps the old one.
    EXPECT_EQ(Xms(entry, pc::kXmsReallocate, a.dx, 10).ax, 1);
    EXPECT_EQ(pc::XmsBlockData(a.dx)[2047], 0x5A);
    EXPECT_EQ(Xms(entry, pc::kXmsQueryFree).dx, 0);
    EXPECT_EQ(Xms(entry, pc::kXmsFree, 999).bl(), pc::kXmsErrBadHandle);
}

// Lays out the 16 bytes of a move request: length at 0, source handle at 4 and offset at 6,
// destination handle at 10 and offset at 12. They are written byte by byte, lowest first, because
// the offset at 6 is not aligned for a 32-bit value.
void PutMove(uint8_t* s, uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t doff) {
    auto put32 = [](uint8_t* at, uint32_t v) {
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
    };
    put32(s, length);
    s[4] = uint8_t(sh);
    s[5] = uint8_t(sh >> 8);
    put32(s + 6, so);
    s[10] = uint8_t(dh);
    s[11] = uint8_t(dh >> 8);
    put32(s + 12, doff);
}

TEST(XmsDriver, MovesBetweenConventionalMemoryAndBlocks) {
    soundtest::SoundMachine m;
    const pc::FarPtr entry = XmsEntry();
    const uint16_t h = Xms(entry, pc::kXmsAllocate, 1).dx;
    // The request itself must lie in the emulated memory, as the driver is given its address in
    // DS:SI and not a host pointer.
    uint8_t* request = &pc::Mem[0x7000];
    const pc::FarPtr at = pc::FarOf(request);
    auto move = [&](uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t doff) {
        PutMove(request, length, sh, so, dh, doff);
        pc::Registers r;
        r.SetAH(pc::kXmsMove);
        r.ds = at.segment;
        r.si = at.offset;
        pc::CallFar(entry, r);
        return r;
    };
    // Handle 0: the offset is segment:offset, here 2000:0010 = linear 20010h.
    for (int i = 0; i < 6; ++i) pc::Mem[0x20010 + i] = uint8_t(0xA0 + i);
    // The six bytes go to 1017 through 1022 of a 1024-byte block, so the move fits, although it
    // starts at an odd offset.
    EXPECT_EQ(move(6, 0, 0x20000010, h, 1017).ax, 1);
    EXPECT_EQ(pc::XmsBlockData(h)[1017], 0xA0);
    EXPECT_EQ(pc::XmsBlockData(h)[1022], 0xA5);
    // Starts one byte into the data just stored, so A1h to A4h arrive at 3000:0000.
    EXPECT_EQ(move(4, h, 1018, 0, 0x30000000).ax, 1);
    EXPECT_EQ(pc::Mem[0x30000], 0xA1);
    EXPECT_EQ(pc::Mem[0x30003], 0xA4);
    EXPECT_EQ(move(3, h, 0, 0, 0x30000000).bl(), pc::kXmsErrBadLength);   // odd
    // 1020 + 8 is 1028, past the 1024 bytes of the block. The start alone would be valid, so the
    // driver must check the end as well.
    EXPECT_EQ(move(8, h, 1020, 0, 0x30000000).bl(), pc::kXmsErrBadSourceOffset);
    // The same on the other side: 1018 + 8 is 1026, and the error names the destination.
    EXPECT_EQ(move(8, 0, 0x30000000, h, 1018).bl(), pc::kXmsErrBadDestOffset);
    EXPECT_EQ(move(2, 7, 0, 0, 0x30000000).bl(), pc::kXmsErrBadSourceHandle);
}

}  // namespace
