// The Sound Blaster DSP: ports, command collection, playback by DMA in time with the host.
#include "platform/sound_blaster.h"

#include <bit>
#include <cstring>

#include "platform/device_state.h"
#include "platform/dma.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/pic.h"
#include "platform/ports.h"

namespace pc {

SoundCard SB;
namespace {

constexpr uint32_t kMicrosPerSecond = 1000000;
constexpr int kQueueSize = kDspQueueBytes;
constexpr int kOutChunk = kDspOutChunk;
// The most playing time the card keeps owing while it waits for the program's interrupt
// handler to take each block: a few seconds, so a machine that was held up (a window being
// dragged, a debugger) plays on from the present instead of from long ago.
constexpr uint64_t kMaxBacklogSamples = 4 * 48000;

// Commands this card takes but does nothing with (no MIDI, no recording, no ADPCM);
// their parameters are still collected so that the next byte is read as a command.
constexpr uint8_t kDspCmdMidiWrite = 0x38;
constexpr uint8_t kDspCmdAdpcm2 = 0x16, kDspCmdAdpcm2Ref = 0x17;
constexpr uint8_t kDspCmdAdpcm4 = 0x74, kDspCmdAdpcm4Ref = 0x75;
constexpr uint8_t kDspCmdAdpcm3 = 0x76, kDspCmdAdpcm3Ref = 0x77;
constexpr uint8_t kDspCmdInput8 = 0x24;
constexpr uint8_t kDspCmdIdentify = 0xE2;
constexpr uint8_t kDspCmdWriteTest = 0xE4;
constexpr uint8_t kDspCmdReadTest = 0xE8;
constexpr uint8_t kDspCmd8Last = 0xCF;

// Status port values: bit 7 clear means ready to write, or no data waiting.
constexpr uint8_t kDspReady = 0x7F;
constexpr uint8_t kDspDataWaiting = 0xFF;

// Parameter bytes each command takes before it runs.
constexpr uint8_t ParameterCount(uint8_t command) {
    if (command >= kDspCmd16First && command <= kDspCmd8Last) return 3;
    switch (command) {
        case kDspCmdDirectDac: case kDspCmdMidiWrite: case kDspCmdTimeConstant:
        case kDspCmdInvert: case kDspCmdWriteTest: case kDspCmdIdentify:
            return 1;
        case kDspCmdSingle8: case kDspCmdAdpcm2: case kDspCmdAdpcm2Ref: case kDspCmdInput8:
        case kDspCmdOutputRate: case kDspCmdInputRate: case kDspCmdBlockSize:
        case kDspCmdAdpcm4: case kDspCmdAdpcm4Ref: case kDspCmdAdpcm3: case kDspCmdAdpcm3Ref:
        case kDspCmdSilence:
            return 2;
        default:
            return 0;
    }
}



void Push(uint8_t value) {
    if (SB.queue_count == kQueueSize) return;
    SB.queue[(SB.queue_head + SB.queue_count) % kQueueSize] = value;
    ++SB.queue_count;
}

uint8_t Pop() {
    if (SB.queue_count > 0) {
        SB.last_read = SB.queue[SB.queue_head];
        SB.queue_head = (SB.queue_head + 1) % kQueueSize;
        --SB.queue_count;
    }
    return SB.last_read;
}

void Flush() {
    if (SB.out_count == 0) return;
    AudioBlock block;
    block.samples = SB.out;
    block.count = SB.out_count;
    block.rate_hz = SB.rate_hz;
    block.sixteen_bit = SB.sixteen;
    CurrentHost().AudioOut(block);
    SB.out_count = 0;
}

void StopTransfer() {
    Flush();
    SB.transferring = false;
    SB.paused = false;
    SB.awaiting_restart = false;
    SB.backlog = 0;
    SB.micro_rate_acc = 0;
}

// A transfer's form, as the DSP command names it.
struct TransferForm {
    enum class Width : uint8_t { Eight, Sixteen } width;
    enum class Cycle : uint8_t { Single, Auto } cycle;
    enum class Samples : uint8_t { Unsigned, Signed } samples;
};
using Width = TransferForm::Width;
using Cycle = TransferForm::Cycle;
using Samples = TransferForm::Samples;

void StartTransfer(TransferForm form, uint32_t samples) {
    Flush();
    SB.transferring = true;
    SB.sixteen = form.width == Width::Sixteen;
    SB.auto_init = form.cycle == Cycle::Auto;
    SB.is_signed = form.samples == Samples::Signed;
    SB.paused = false;
    SB.exit_auto = false;
    SB.block_samples = samples;
    SB.block_left = samples;
    SB.host_takes_audio = CurrentHost().TakesAudio();
    if (!SB.awaiting_restart) {
        // A fresh start; a restart right after a single-cycle block plays on in time, so
        // the time that passed while the program was being told stays owed.
        SB.last_us = CurrentHost().NowMicros();
        SB.micro_rate_acc = 0;
        SB.backlog = 0;
    }
    SB.awaiting_restart = false;
}

void Reset() {
    StopTransfer();
    SB.queue_head = SB.queue_count = 0;
    SB.collecting = false;
    SB.speaker = false;
    SB.block_8 = 0x800;
    SB.blocks_done = 0;
    Push(kDspResetAnswer);
}

void Run() {
    const uint8_t cmd = SB.command;
    const uint16_t length = uint16_t(SB.params[0] | (SB.params[1] << 8));
    if (cmd >= kDspCmd16First && cmd <= kDspCmd8Last) {
        if (cmd & kDspBxInput) return;   // recording: no input source here
        const uint16_t count = uint16_t(SB.params[1] | (SB.params[2] << 8));
        const TransferForm form{cmd < kDspCmd8First ? Width::Sixteen : Width::Eight,
                                (cmd & kDspBxAutoInit) != 0 ? Cycle::Auto : Cycle::Single,
                                (SB.params[0] & kDspModeSigned) != 0 ? Samples::Signed : Samples::Unsigned};
        StartTransfer(form, uint32_t(count) + 1);
        return;
    }
    switch (cmd) {
        case kDspCmdSingle8:
            StartTransfer({Width::Eight, Cycle::Single, Samples::Unsigned}, uint32_t(length) + 1);
            break;
        case kDspCmdAuto8:
            StartTransfer({Width::Eight, Cycle::Auto, Samples::Unsigned}, SB.block_8);
            break;
        case kDspCmdBlockSize:
            SB.block_8 = uint32_t(length) + 1;
            break;
        case kDspCmdTimeConstant:
            Flush();
            SB.rate_hz = kMicrosPerSecond / (256 - SB.params[0]);
            break;
        case kDspCmdOutputRate:
        case kDspCmdInputRate:
            Flush();
            SB.rate_hz = uint32_t((SB.params[0] << 8) | SB.params[1]);
            if (SB.rate_hz == 0) SB.rate_hz = 1;
            break;
        case kDspCmdPause8:
        case kDspCmdPause16:
            Flush();
            SB.paused = true;
            break;
        case kDspCmdContinue8:
        case kDspCmdContinue16:
            if (SB.paused) {
                SB.paused = false;
                SB.last_us = CurrentHost().NowMicros();
            }
            break;
        case kDspCmdExitAuto8:
        case kDspCmdExitAuto16:
            SB.exit_auto = true;
            break;
        case kDspCmdSpeakerOn:
            SB.speaker = true;
            break;
        case kDspCmdSpeakerOff:
            Flush();
            SB.speaker = false;
            break;
        case kDspCmdSpeakerStatus:
            Push(SB.speaker ? 0xFF : 0x00);
            break;
        case kDspCmdInvert:
            Push(uint8_t(~SB.params[0]));
            break;
        case kDspCmdVersion:
            Push(uint8_t(SB.config.dsp_version >> 8));
            Push(uint8_t(SB.config.dsp_version));
            break;
        case kDspCmdWriteTest:
            SB.test_register = SB.params[0];
            break;
        case kDspCmdReadTest:
            Push(SB.test_register);
            break;
        case kDspCmdIrq8:
        case kDspCmdIrq16:
            RaiseIrq(SB.config.irq);
            break;
        default:
            break;   // accepted and ignored: the program here needs nothing more
    }
}

void WriteData(uint8_t value) {
    if (SB.collecting) {
        SB.params[SB.params_have++] = value;
        if (SB.params_have == SB.params_needed) {
            SB.collecting = false;
            Run();
        }
        return;
    }
    SB.command = value;
    SB.params_have = 0;
    SB.params_needed = ParameterCount(value);
    if (SB.params_needed == 0) {
        Run();
    } else {
        SB.collecting = true;
    }
}

// The most samples taken from the channel in one transfer.
constexpr uint32_t kPullRun = 256;

// PullSamples through a buffer of the transfer's bytes, each turned into the host's sample.
// Apart from it, so that the run taken straight into the chunk sets up no buffer.
[[gnu::noinline]] uint32_t PullConverted(uint8_t channel, uint32_t count) {
    const bool wide = SB.sixteen && channel >= 4;
    const uint16_t flip16 = SB.is_signed ? 0 : 0x8000;
    const uint8_t flip8 = SB.is_signed ? 0x80 : 0;
    const bool audible = SB.speaker || SB.sixteen;
    uint8_t bytes[2 * kPullRun];
    const uint32_t moved = DmaRead(channel, bytes, count);
    // An 8-bit transfer on a 16-bit channel still moves words: the low byte plays.
    const uint32_t step = wide || channel >= 4 ? 2 : 1;
    const uint8_t* b = bytes;
    // Straight into the output chunk, a part at a time up to its end, where it goes to the
    // host; silent while the speaker is off (16-bit output plays regardless).
    for (uint32_t done = 0; done < moved;) {
        const uint32_t room = uint32_t(kOutChunk) - SB.out_count;
        const uint32_t n = moved - done < room ? moved - done : room;
        int16_t* out = SB.out + SB.out_count;
        if (!audible) {
            for (uint32_t i = 0; i < n; ++i) out[i] = 0;
        } else if (wide && std::endian::native == std::endian::little) {
            // Little-endian words are the host's own: one copy, then the sign flip.
            std::memcpy(out, b, 2 * n);
            for (uint32_t i = 0; i < n; ++i) out[i] = int16_t(uint16_t(out[i]) ^ flip16);
        } else if (wide) {
            for (uint32_t i = 0; i < n; ++i) out[i] = int16_t(uint16_t(b[2 * i] | (b[2 * i + 1] << 8)) ^ flip16);
        } else {
            for (uint32_t i = 0; i < n; ++i) out[i] = int16_t((int(uint8_t(b[step * i] ^ flip8)) - 128) * 256);
        }
        b += step * n;
        SB.out_count += n;
        done += n;
        if (SB.out_count == kOutChunk) Flush();
    }
    return moved;
}

// Produces count samples (at most kPullRun) from the channel in one transfer; the number
// produced, fewer when the channel is masked on the way.
uint32_t PullSamples(uint32_t count) {
    const uint8_t channel = SB.sixteen ? SB.config.dma16 : SB.config.dma8;
    if (channel > 7) return 0;
    // A host that takes no output gets none: the channel steps all the same.
    if (!SB.host_takes_audio) return DmaSkip(channel, count);
    const bool wide = SB.sixteen && channel >= 4;
    const bool audible = SB.speaker || SB.sixteen;
    if (wide && audible && std::endian::native == std::endian::little && count <= uint32_t(kOutChunk) - SB.out_count) {
        // Little-endian words are the host's own, and the run fits in the chunk: taken from
        // the channel straight into it, then the sign flip, as PullConverted does.
        const uint16_t flip16 = SB.is_signed ? 0 : 0x8000;
        int16_t* out = SB.out + SB.out_count;
        const uint32_t moved = DmaRead(channel, reinterpret_cast<uint8_t*>(out), count);
        // Signed words need no flip: an exclusive or with 0 leaves every one as it is.
        if (flip16 != 0) {
            for (uint32_t i = 0; i < moved; ++i) out[i] = int16_t(uint16_t(out[i]) ^ flip16);
        }
        SB.out_count += moved;
        if (SB.out_count == kOutChunk) Flush();
        return moved;
    }
    return PullConverted(channel, count);
}

void Advance(uint64_t now_us) {
    if ((!SB.transferring && !SB.awaiting_restart) || SB.paused) {
        SB.last_us = now_us;
        return;
    }
    if (now_us > SB.last_us) {
        SB.micro_rate_acc += (now_us - SB.last_us) * SB.rate_hz;
        SB.last_us = now_us;
        SB.backlog += SB.micro_rate_acc / kMicrosPerSecond;
        SB.micro_rate_acc %= kMicrosPerSecond;
        if (SB.backlog > kMaxBacklogSamples) SB.backlog = kMaxBacklogSamples;
    }
    while (SB.backlog > 0 && SB.transferring) {
        // A run up to the block's end at most (a count of 0 goes on for 2^32 samples).
        const uint64_t to_end = SB.block_left == 0 ? uint64_t(1) << 32 : SB.block_left;
        const uint64_t due = SB.backlog < to_end ? SB.backlog : to_end;
        const uint32_t wanted = due < kPullRun ? uint32_t(due) : kPullRun;
        const uint32_t got = PullSamples(wanted);
        SB.backlog -= got;
        SB.block_left = uint32_t(SB.block_left - got);
        if (got < wanted) {
            SB.backlog = 0;   // the channel is masked: the card waits, the time is gone
            break;
        }
        if (SB.block_left > 0) continue;
        ++SB.blocks_done;
        if (SB.exit_auto) {
            StopTransfer();
        } else if (!SB.auto_init) {
            Flush();
            SB.transferring = false;
            SB.awaiting_restart = true;
        } else {
            SB.block_left = SB.block_samples;
        }
        RaiseIrq(SB.config.irq);
        // The program's handler gets each block before the card plays on past it.
        if (IrqPending(SB.config.irq) && IrqReachesCpu(SB.config.irq)) break;
    }
    Flush();
}

// When Advance will next do anything that a later Advance would not do the same. Without a
// transfer playing, time only accrues (or is let go), exactly as it would in one later step;
// with one, the next thing to happen is the block's end (or the backlog growing big, well
// before its cap). The samples due before then are taken at the later step all together, and
// they are the same samples: nothing runs between the two steps to change the memory they
// come from (a handler runs only at a step some device is due at, and the program only once
// the wait is over, whose last step serves the devices always), and a host that takes them
// gets them in the same order, in fewer and longer blocks.
uint64_t AdvanceDue(uint64_t now_us) {
    if (!SB.transferring || SB.paused) return kNeverDue;
    if (SB.backlog > 0) return now_us;
    const uint64_t to_end = SB.block_left == 0 ? uint64_t(1) << 32 : SB.block_left;
    const uint64_t samples = to_end < kMaxBacklogSamples / 2 ? to_end : kMaxBacklogSamples / 2;
    // The first time at which (elapsed x rate + the fraction kept) makes that many samples.
    const uint64_t owed = samples * kMicrosPerSecond - SB.micro_rate_acc;
    return SB.last_us + (owed + SB.rate_hz - 1) / SB.rate_hz;
}

uint8_t ReadPort(uint16_t port) {
    switch (uint16_t(port - SB.config.base)) {
        case kDspReadData:
            return Pop();
        case kDspWrite:
            return kDspReady;   // always ready for the next byte
        case kDspReadStatus:
            return SB.queue_count > 0 ? kDspDataWaiting : kDspReady;
        default:
            return 0xFF;   // the 16-bit acknowledge reads as nothing in particular
    }
}

void WritePort(uint16_t port, uint8_t value) {
    switch (uint16_t(port - SB.config.base)) {
        case kDspReset:
            if (value & 1) {
                SB.reset_high = true;
            } else if (SB.reset_high) {
                SB.reset_high = false;
                Reset();
            }
            break;
        case kDspWrite:
            WriteData(value);
            break;
        default:
            break;
    }
}

}  // namespace

void SoundBlasterInstall(const SoundCardConfig& config) {
    SB = SoundCard{};
    SB.config = config;
    if (!config.present) return;   // no card: its ports stay unclaimed and read FFh
    SB.present = true;
    for (uint16_t offset : {kDspReset, kDspReadData, kDspWrite, kDspReadStatus, kDspAck16}) {
        RegisterPortReader(uint16_t(config.base + offset), ReadPort);
        RegisterPortWriter(uint16_t(config.base + offset), WritePort);
    }
    AddDeviceStep(Advance, AdvanceDue);
}

}  // namespace pc
