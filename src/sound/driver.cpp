// The Sound Blaster driver: reset and version, the output mode, block playback and the
// card's interrupt line.
#include "sound/driver.h"

#include "platform/dos_services.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "platform/clock.h"
#include "sound/mixer.h"
#include "sound/resource.h"

uint16_t DSPVersion = 0;
bool AutoInit = false;
bool SixteenBit = false;
bool CardReady = false;
bool HandlerInstalled = false;
bool DSPTimedOut = false;
uint16_t BlockLength = 512;
uint16_t SampleRate = PlaybackRate;
SoundCardPorts CardPorts{};

namespace {

constexpr uint8_t ResetAnswer = 0xAA;
constexpr int ResetReads = 100;
constexpr uint8_t StatusBit = 0x80;

constexpr uint8_t CmdSingleCycle8 = 0x14;
constexpr uint8_t CmdAutoInit8 = 0x1C;
constexpr uint8_t CmdTimeConstant = 0x40;
constexpr uint8_t CmdOutputRate = 0x41;
constexpr uint8_t CmdBlockSize = 0x48;
constexpr uint8_t CmdOutput16 = 0xB6;     // 16-bit output, auto-initialised, FIFO on
constexpr uint8_t ModeSignedMono = 0x10;
constexpr uint8_t CmdPause8 = 0xD0;
constexpr uint8_t CmdSpeakerOn = 0xD1;
constexpr uint8_t CmdSpeakerOff = 0xD3;
constexpr uint8_t CmdPause16 = 0xD5;
constexpr uint8_t CmdVersion = 0xE1;

constexpr uint8_t PicMasterCommand = 0x20, PicMasterMask = 0x21;
constexpr uint8_t PicSlaveCommand = 0xA0, PicSlaveMask = 0xA1;
constexpr uint8_t EndOfInterrupt = 0x20;

constexpr uint8_t Dma8Mask = 0x0A, Dma8FlipFlop = 0x0C, Dma8Mode = 0x0B;
constexpr uint8_t Dma16Mask = 0xD4, Dma16FlipFlop = 0xD8, Dma16Mode = 0xD6;
constexpr uint8_t Dma8Page[4] = {0x87, 0x83, 0x81, 0x82};
constexpr uint8_t Dma16Page[3] = {0x8B, 0x89, 0x8A};   // channels 5, 6, 7
constexpr uint8_t Dma16AddressBase = 0xC0, Dma16CountBase = 0xC2;   // then 4 ports a channel
constexpr uint8_t ModeSingle = 0x48;     // single transfer, read from memory, increment
constexpr uint8_t ModeAutoInit = 0x58;   // the same with automatic re-initialisation

// The highest settings the register tables cover.
constexpr uint8_t LastDMA8 = 3;
constexpr uint8_t FirstDMA16 = 5, LastDMA16 = 7;
constexpr uint8_t LastIRQ = 15;

constexpr uint16_t AutoInitVersion = 0x0200;
constexpr uint16_t SixteenBitVersion = 0x0400;
constexpr uint16_t BlockLengthAutoInit = 1024;   // both halves: the controller wraps by itself
constexpr uint16_t BlockLengthSingle = 512;

pc::FarPtr PreviousVector;
pc::ExitProcedure PreviousExit = nullptr;

void WriteLowHigh(uint16_t port, uint16_t value) {
    pc::Out8(port, uint8_t(value));
    pc::Out8(port, uint8_t(value >> 8));
}

void ProgramDMA(uint8_t page, uint16_t offset) {
    pc::Out8(CardPorts.DMAMaskPort, CardPorts.DMAStopMask);
    pc::Out8(CardPorts.DMAFlipFlopPort, 0);
    pc::Out8(CardPorts.DMAModePort, CardPorts.DMAMode);
    WriteLowHigh(CardPorts.DMAAddressPort, offset);
    WriteLowHigh(CardPorts.DMACountPort, uint16_t(BlockLength - 1));
    pc::Out8(CardPorts.DMAPagePort, page);
    pc::Out8(CardPorts.DMAMaskPort, CardPorts.DMAStartMask);
}

void SendBlockLength() {
    // The DSP interrupts after every 512 samples, whatever the DMA count.
    WriteDSP(uint8_t(BlockSamples - 1));
    WriteDSP(uint8_t((BlockSamples - 1) >> 8));
}

}  // namespace

void WriteDSP(uint8_t value) {
    for (uint32_t poll = 0; poll < DSPPollLimit; ++poll) {
        if ((pc::In8(CardPorts.Write) & StatusBit) == 0) {
            pc::Out8(CardPorts.Write, value);
            DSPTimedOut = false;
            return;
        }
    }
    DSPTimedOut = true;
}

uint8_t ReadDSP() {
    for (uint32_t poll = 0; poll < DSPPollLimit; ++poll) {
        if (pc::In8(CardPorts.Status) & StatusBit) {
            DSPTimedOut = false;
            return pc::In8(CardPorts.Read);
        }
    }
    DSPTimedOut = true;
    return 0;
}

bool ResetDSP() {
    pc::Out8(CardPorts.Reset, 1);
    pc::Delay(1);
    pc::Out8(CardPorts.Reset, 0);
    for (int i = 0; i < ResetReads; ++i) {
        const uint8_t value = ReadDSP();
        if (DSPTimedOut) return false;   // a DSP that stays silent will not answer later
        if (value == ResetAnswer) return true;
    }
    return false;
}

bool InitSoundCard(uint16_t base_io, uint8_t irq, uint8_t dma8, uint8_t dma16) {
    // Channels and lines the PC does not have: there is no register set to program.
    if (dma8 > LastDMA8 || irq > LastIRQ) return false;

    CardPorts.Reset = uint16_t(base_io + DSPResetOffset);
    CardPorts.Read = uint16_t(base_io + DSPReadOffset);
    CardPorts.Write = uint16_t(base_io + DSPWriteOffset);
    CardPorts.Status = uint16_t(base_io + DSPStatusOffset);
    if (!ResetDSP()) return false;

    WriteDSP(CmdVersion);
    const uint8_t major = ReadDSP();
    const uint8_t minor = ReadDSP();
    if (DSPTimedOut) return false;
    DSPVersion = uint16_t(major * 256 + minor);

    AutoInit = DSPVersion >= AutoInitVersion;
    // A 16-bit channel outside 5-7 falls back to 8-bit output on DMA8.
    SixteenBit = DSPVersion >= SixteenBitVersion && dma16 != 255 && dma16 >= FirstDMA16 &&
                 dma16 <= LastDMA16;

    CardPorts.Vector = uint8_t(irq < 8 ? irq + 0x08 : irq + 0x68);
    CardPorts.MaskPort = irq < 8 ? PicMasterMask : PicSlaveMask;
    CardPorts.MaskBit = uint8_t(1 << (irq % 8));
    if (SixteenBit) {
        const uint8_t c = dma16;
        CardPorts.DMAChannel = c;
        CardPorts.DMAMaskPort = Dma16Mask;
        CardPorts.DMAFlipFlopPort = Dma16FlipFlop;
        CardPorts.DMAModePort = Dma16Mode;
        CardPorts.DMAAddressPort = uint8_t(Dma16AddressBase + 4 * (c - 4));
        CardPorts.DMACountPort = uint8_t(Dma16CountBase + 4 * (c - 4));
        CardPorts.DMAPagePort = Dma16Page[c - FirstDMA16];
        CardPorts.DMAStopMask = uint8_t((c - 4) + 4);
        CardPorts.DMAStartMask = uint8_t(c - 4);
        CardPorts.DMAMode = uint8_t(ModeAutoInit + (c - 4));
        CardPorts.Ack = uint16_t(base_io + DSPAck16Offset);
    } else {
        const uint8_t c = dma8;
        CardPorts.DMAChannel = c;
        CardPorts.DMAMaskPort = Dma8Mask;
        CardPorts.DMAFlipFlopPort = Dma8FlipFlop;
        CardPorts.DMAModePort = Dma8Mode;
        CardPorts.DMAAddressPort = uint8_t(2 * c);
        CardPorts.DMACountPort = uint8_t(2 * c + 1);
        CardPorts.DMAPagePort = Dma8Page[c];
        CardPorts.DMAStopMask = uint8_t(c + 4);
        CardPorts.DMAStartMask = c;
        CardPorts.DMAMode = uint8_t((AutoInit ? ModeAutoInit : ModeSingle) + c);
        CardPorts.Ack = uint16_t(base_io + DSPStatusOffset);
    }
    BlockLength = AutoInit ? BlockLengthAutoInit : BlockLengthSingle;

    InstallSoundInterrupt();
    CardReady = true;
    SampleRate = PlaybackRate;
    return true;
}

void SetSampleRate(uint16_t rate) {
    if (SixteenBit) {
        WriteDSP(CmdOutputRate);
        WriteDSP(uint8_t(rate >> 8));
        WriteDSP(uint8_t(rate));
    } else {
        WriteDSP(CmdTimeConstant);
        WriteDSP(uint8_t(256 - 1000000 / rate));
    }
}

void StartPlayback(uint8_t page, uint16_t offset) {
    ProgramDMA(page, offset);
    SetSampleRate(SampleRate);
    if (SixteenBit) {
        WriteDSP(CmdOutput16);
        WriteDSP(ModeSignedMono);
        SendBlockLength();
    } else if (AutoInit) {
        WriteDSP(CmdSpeakerOn);
        WriteDSP(CmdBlockSize);
        SendBlockLength();
        WriteDSP(CmdAutoInit8);
    } else {
        WriteDSP(CmdSpeakerOn);
        WriteDSP(CmdSingleCycle8);
        SendBlockLength();
    }
}

void RestartBlock(uint8_t page, uint16_t offset) {
    ProgramDMA(page, offset);
    WriteDSP(CmdSingleCycle8);
    SendBlockLength();
}

void StopPlayback() {
    if (SixteenBit) {
        WriteDSP(CmdPause16);
    } else {
        WriteDSP(CmdPause8);
        WriteDSP(CmdSpeakerOff);
    }
    pc::Out8(CardPorts.DMAMaskPort, CardPorts.DMAStopMask);
}

void AcknowledgeInterrupt() {
    pc::In8(CardPorts.Ack);
    pc::Out8(PicSlaveCommand, EndOfInterrupt);
    pc::Out8(PicMasterCommand, EndOfInterrupt);
}

void InstallSoundInterrupt() {
    pc::DisableInterrupts();
    pc::Out8(CardPorts.MaskPort, uint8_t(pc::In8(CardPorts.MaskPort) | CardPorts.MaskBit));
    PreviousVector = pc::GetInterruptVector(CardPorts.Vector);
    pc::SetInterruptVector(CardPorts.Vector, pc::RegisterRoutine(SoundInterrupt));
    pc::Out8(CardPorts.MaskPort, uint8_t(pc::In8(CardPorts.MaskPort) & ~CardPorts.MaskBit));
    pc::EnableInterrupts();
    HandlerInstalled = true;
}

void RemoveSoundInterrupt() {
    pc::DisableInterrupts();
    pc::Out8(CardPorts.MaskPort, uint8_t(pc::In8(CardPorts.MaskPort) | CardPorts.MaskBit));
    pc::SetInterruptVector(CardPorts.Vector, PreviousVector);
    pc::EnableInterrupts();
    HandlerInstalled = false;
}

void ReleaseSoundCard() {
    if (HandlerInstalled) RemoveSoundInterrupt();
    ResetDSP();
}

void DriverReset() {
    DSPVersion = 0;
    AutoInit = SixteenBit = CardReady = HandlerInstalled = DSPTimedOut = false;
    BlockLength = 512;
    SampleRate = PlaybackRate;
    CardPorts = SoundCardPorts{};
    PreviousVector = pc::FarPtr{};
    PreviousExit = nullptr;
}

void MixerInit() {
    CardReady = false;
    HandlerInstalled = false;
    UseSharedBlock = false;
    ResourceMode = false;
    PreviousExit = pc::ExitProc;
    pc::ExitProc = MixerExit;
}

void MixerExit() {
    pc::ExitProc = PreviousExit;
    if (CardReady) {
        StopPlayback();
        ReleaseSoundCard();
    }
}
