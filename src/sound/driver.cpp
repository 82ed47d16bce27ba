// The Sound Blaster driver: reset and version, the output mode, block playback and the
// card's interrupt line.
#include "sound/driver.h"

#include "platform/clock.h"
#include "platform/dma.h"
#include "platform/dos_services.h"
#include "platform/interrupts.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "platform/sound_blaster.h"
#include "sound/mixer.h"
#include "sound/resource.h"

// Drives the card through its I/O ports, with Driver holding the port addresses, mask values and
// output mode that the functions share. InitSoundCard has to succeed first: it resets the DSP,
// reads its version, picks 16-bit, 8-bit auto-initialised or 8-bit single-cycle output and hooks
// the interrupt. StartPlayback then programs the DMA controller before it commands the DSP, and in
// single-cycle mode RestartBlock does so again for a further block. MixerInit puts MixerExit on
// the exit chain, so a card left ready is stopped when the program ends.
SoundDriver Driver;

namespace {

constexpr int ResetReads = 100;

// B6h: 16-bit output, auto-initialised, FIFO on; then 10h: signed mono.
constexpr uint8_t CmdOutput16 = pc::kDspCmd16First | pc::kDspBxAutoInit | pc::kDspBxFifo;
constexpr uint8_t ModeSignedMono = pc::kDspModeSigned;

// Single transfers from memory, addresses going up; with automatic re-initialisation or not.
constexpr uint8_t ModeSingle = pc::kDmaModeSingle | pc::kDmaModeRead;   // 48h
constexpr uint8_t ModeAutoInit = ModeSingle | pc::kDmaModeAutoInit;     // 58h

// The highest settings the register tables cover.
constexpr uint8_t LastDMA8 = 3;
constexpr uint8_t FirstDMA16 = 5, LastDMA16 = 7;
constexpr uint8_t LastIRQ = 15;

constexpr uint16_t AutoInitVersion = 0x0200;
// A version 3.1 DSP gives 0301h, which lies between the two limits: auto-initialised, but 8-bit.
constexpr uint16_t SixteenBitVersion = 0x0400;
constexpr uint16_t BlockLengthAutoInit = 1024;   // both halves: the controller wraps by itself
// Exactly one DSP block, so the DMA transfer and the DSP's block end together.
constexpr uint16_t BlockLengthSingle = 512;


void WriteLowHigh(uint16_t port, uint16_t value) {
    pc::Out8(port, uint8_t(value));
    pc::Out8(port, uint8_t(value >> 8));
}

// The channel stays masked while its registers change, so no transfer can run with a half-written
// address. Clearing the flip-flop makes the controller take the next byte as a low one, which
// WriteLowHigh relies on. The offset is written as given: for a 16-bit channel the controller
// counts in words, so the caller must pass a word offset.
void ProgramDMA(uint8_t page, uint16_t offset) {
    pc::Out8(Driver.CardPorts.DMAMaskPort, Driver.CardPorts.DMAStopMask);
    pc::Out8(Driver.CardPorts.DMAFlipFlopPort, 0);
    pc::Out8(Driver.CardPorts.DMAModePort, Driver.CardPorts.DMAMode);
    WriteLowHigh(Driver.CardPorts.DMAAddressPort, offset);
    // The controller performs one transfer more than its count: 1024 is written as 1023, bytes FFh
    // and then 03h.
    WriteLowHigh(Driver.CardPorts.DMACountPort, uint16_t(Driver.BlockLength - 1));
    pc::Out8(Driver.CardPorts.DMAPagePort, page);
    pc::Out8(Driver.CardPorts.DMAMaskPort, Driver.CardPorts.DMAStartMask);
}

void SendBlockLength() {
    // The DSP interrupts after every 512 samples, whatever the DMA count.
    WriteDSP(uint8_t(BlockSamples - 1));
    // The DSP also takes the length less one, low byte first: 512 becomes 511, sent as FFh and
    // 01h.
    WriteDSP(uint8_t((BlockSamples - 1) >> 8));
}

}  // namespace

// Waits until the DSP's busy bit clears, for at most DSPPollLimit polls; after that the byte is
// dropped. Every call to this function or ReadDSP that finishes sets DSPTimedOut afresh, so the
// flag describes only the latest access.
void WriteDSP(uint8_t value) {
    for (uint32_t poll = 0; poll < DSPPollLimit; ++poll) {
        if ((pc::In8(Driver.CardPorts.Write) & pc::kDspStatusBit) == 0) {
            pc::Out8(Driver.CardPorts.Write, value);
            Driver.DSPTimedOut = false;
            return;
        }
    }
    Driver.DSPTimedOut = true;
}

uint8_t ReadDSP() {
    for (uint32_t poll = 0; poll < DSPPollLimit; ++poll) {
        if (pc::In8(Driver.CardPorts.Status) & pc::kDspStatusBit) {
            Driver.DSPTimedOut = false;
            return pc::In8(Driver.CardPorts.Read);
        }
    }
    Driver.DSPTimedOut = true;
    // Zero can also be real data; only DSPTimedOut tells the two apart.
    return 0;
}

// Pulses the reset port and then looks for the DSP's answer among up to 100 bytes, discarding
// others that arrive before it.
bool ResetDSP() {
    pc::Out8(Driver.CardPorts.Reset, 1);
    pc::Delay(1);
    pc::Out8(Driver.CardPorts.Reset, 0);
    for (int i = 0; i < ResetReads; ++i) {
        const uint8_t value = ReadDSP();
        if (Driver.DSPTimedOut) return false;   // a DSP that stays silent will not answer later
        if (value == pc::kDspResetAnswer) return true;
    }
    return false;
}

// Returns false before any vector or mask is changed, so a failed call leaves no interrupt handler
// to remove. The order matters: the version decides SixteenBit, which decides the DMA channel, its
// registers and the acknowledge port.
bool InitSoundCard(uint16_t base_io, uint8_t irq, uint8_t dma8, uint8_t dma16) {
    // Channels and lines the PC does not have: there is no register set to program.
    if (dma8 > LastDMA8 || irq > LastIRQ) return false;

    Driver.CardPorts.Reset = uint16_t(base_io + pc::kDspReset);
    Driver.CardPorts.Read = uint16_t(base_io + pc::kDspReadData);
    Driver.CardPorts.Write = uint16_t(base_io + pc::kDspWrite);
    Driver.CardPorts.Status = uint16_t(base_io + pc::kDspReadStatus);
    if (!ResetDSP()) return false;

    WriteDSP(pc::kDspCmdVersion);
    const uint8_t major = ReadDSP();
    const uint8_t minor = ReadDSP();
    if (Driver.DSPTimedOut) return false;
    Driver.DSPVersion = uint16_t(major * 256 + minor);

    Driver.AutoInit = Driver.DSPVersion >= AutoInitVersion;
    // A 16-bit channel outside 5-7 falls back to 8-bit output on DMA8.
    Driver.SixteenBit = Driver.DSPVersion >= SixteenBitVersion && dma16 != 255 && dma16 >= FirstDMA16 &&
                 dma16 <= LastDMA16;

    Driver.CardPorts.Vector = uint8_t(irq < 8 ? pc::kPicMasterVectorBase + irq
                                       : pc::kPicSlaveVectorBase + (irq - 8));
    Driver.CardPorts.MaskPort = uint8_t(irq < 8 ? pc::kPicMasterData : pc::kPicSlaveData);
    Driver.CardPorts.MaskBit = uint8_t(1 << (irq % 8));
    // The channel's registers: on the second controller for a 16-bit channel.
    const uint8_t c = Driver.SixteenBit ? dma16 : dma8;
    // Each controller numbers its channels 0 to 3, so channel 5 is addressed as 1 on the second
    // one.
    const uint8_t within = uint8_t(c & pc::kDmaChannelBits);
    Driver.CardPorts.DMAChannel = c;
    Driver.CardPorts.DMAMaskPort = uint8_t(Driver.SixteenBit ? pc::kDma2SingleMask : pc::kDma1SingleMask);
    Driver.CardPorts.DMAFlipFlopPort =
        uint8_t(Driver.SixteenBit ? pc::kDma2ClearFlipFlop : pc::kDma1ClearFlipFlop);
    Driver.CardPorts.DMAModePort = uint8_t(Driver.SixteenBit ? pc::kDma2Mode : pc::kDma1Mode);
    Driver.CardPorts.DMAAddressPort = uint8_t(pc::DmaAddressPort(c));
    Driver.CardPorts.DMACountPort = uint8_t(pc::DmaCountPort(c));
    Driver.CardPorts.DMAPagePort = uint8_t(pc::kDmaPagePort[c]);
    Driver.CardPorts.DMAStopMask = uint8_t(within | pc::kDmaMaskBit);
    Driver.CardPorts.DMAStartMask = within;
    // 16-bit output is always auto-initialised.
    Driver.CardPorts.DMAMode = uint8_t((Driver.SixteenBit || Driver.AutoInit ? ModeAutoInit : ModeSingle) | within);
    // The 16-bit interrupt is acknowledged at its own port, the 8-bit one by reading the status.
    Driver.CardPorts.Ack = uint16_t(base_io + (Driver.SixteenBit ? pc::kDspAck16 : pc::kDspReadStatus));
    // AutoInit alone is enough to test, as a version that allows 16-bit output is also above the
    // auto-initialise limit.
    Driver.BlockLength = Driver.AutoInit ? BlockLengthAutoInit : BlockLengthSingle;

    InstallSoundInterrupt();
    // MixerExit touches the card only once this is set.
    Driver.CardReady = true;
    Driver.SampleRate = PlaybackRate;
    return true;
}

// The 16-bit command takes the rate itself, high byte first, unlike the block length. The 8-bit
// one takes a time constant: at 22050, 1000000 / 22050 is 45 and 256 - 45 = 211 is sent. The rate
// must not be zero there, and below 3907 the constant no longer fits its byte properly.
void SetSampleRate(uint16_t rate) {
    if (Driver.SixteenBit) {
        WriteDSP(pc::kDspCmdOutputRate);
        WriteDSP(uint8_t(rate >> 8));
        WriteDSP(uint8_t(rate));
    } else {
        WriteDSP(pc::kDspCmdTimeConstant);
        WriteDSP(uint8_t(256 - 1000000 / rate));
    }
}

// The DMA channel is ready before the final DSP command, because the DSP begins requesting samples
// as soon as it has the whole command.
void StartPlayback(uint8_t page, uint16_t offset) {
    ProgramDMA(page, offset);
    SetSampleRate(Driver.SampleRate);
    if (Driver.SixteenBit) {
        WriteDSP(CmdOutput16);
        WriteDSP(ModeSignedMono);
        SendBlockLength();
    } else if (Driver.AutoInit) {
        WriteDSP(pc::kDspCmdSpeakerOn);
        WriteDSP(pc::kDspCmdBlockSize);
        SendBlockLength();
        WriteDSP(pc::kDspCmdAuto8);
    } else {
        WriteDSP(pc::kDspCmdSpeakerOn);
        WriteDSP(pc::kDspCmdSingle8);
        SendBlockLength();
    }
}

// For single-cycle output only, where the DSP stops after each block and the DMA channel does not
// reload itself. The sample rate and speaker setting from StartPlayback stay in force.
void RestartBlock(uint8_t page, uint16_t offset) {
    ProgramDMA(page, offset);
    WriteDSP(pc::kDspCmdSingle8);
    SendBlockLength();
}

void StopPlayback() {
    if (Driver.SixteenBit) {
        WriteDSP(pc::kDspCmdPause16);
    } else {
        WriteDSP(pc::kDspCmdPause8);
        WriteDSP(pc::kDspCmdSpeakerOff);
    }
    // Masked after the pause command, so the DSP is told to stop before its channel is cut off.
    pc::Out8(Driver.CardPorts.DMAMaskPort, Driver.CardPorts.DMAStopMask);
}

// Reading the Ack port makes the card drop its request. Both controllers are then sent an end of
// interrupt whatever the line, since IRQs 8 to 15 reach the processor through the master as well.
void AcknowledgeInterrupt() {
    pc::In8(Driver.CardPorts.Ack);
    pc::Out8(pc::kPicSlaveCommand, pc::kPicEndOfInterrupt);
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
}

void InstallSoundInterrupt() {
    pc::DisableInterrupts();
    // Only this card's bit changes; the other lines keep their masks. The line is opened again
    // after the new vector is in place, so no request can reach the old handler in between.
    pc::Out8(Driver.CardPorts.MaskPort, uint8_t(pc::In8(Driver.CardPorts.MaskPort) | Driver.CardPorts.MaskBit));
    Driver.PreviousVector = pc::GetInterruptVector(Driver.CardPorts.Vector);
    pc::SetInterruptVector(Driver.CardPorts.Vector, pc::RegisterRoutine(SoundInterrupt));
    pc::Out8(Driver.CardPorts.MaskPort, uint8_t(pc::In8(Driver.CardPorts.MaskPort) & ~Driver.CardPorts.MaskBit));
    pc::EnableInterrupts();
    Driver.HandlerInstalled = true;
}

// Leaves the line masked, so the card cannot raise an interrupt into the restored handler.
void RemoveSoundInterrupt() {
    pc::DisableInterrupts();
    pc::Out8(Driver.CardPorts.MaskPort, uint8_t(pc::In8(Driver.CardPorts.MaskPort) | Driver.CardPorts.MaskBit));
    pc::SetInterruptVector(Driver.CardPorts.Vector, Driver.PreviousVector);
    pc::EnableInterrupts();
    Driver.HandlerInstalled = false;
}

void ReleaseSoundCard() {
    // The test keeps a second call, such as MixerExit after StopSoundCard, from restoring the
    // vector again.
    if (Driver.HandlerInstalled) RemoveSoundInterrupt();
    ResetDSP();
}

// Has to run before LoadSounds hooks SoundExit: the procedure installed last runs first, so the
// sounds are released before the card is shut down.
void MixerInit() {
    Driver.CardReady = false;
    Driver.HandlerInstalled = false;
    Resource.UseSharedBlock = false;
    Resource.ResourceMode = false;
    Driver.PreviousExit = pc::ExitProc;
    pc::ExitProc = MixerExit;
}

void MixerExit() {
    // Unhooks itself first, so the chain goes on to the earlier procedure whether or not there is
    // a card to stop.
    pc::ExitProc = Driver.PreviousExit;
    if (Driver.CardReady) {
        StopPlayback();
        ReleaseSoundCard();
    }
}
