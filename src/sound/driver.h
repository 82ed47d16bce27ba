// The Sound Blaster driver: DSP, DMA channel and interrupt line of the card.
#pragma once
#include <cstdint>

#include "platform/memory.h"
#include "platform/runtime.h"

// Status polls before a wait for the DSP gives up (a missing card never answers).
constexpr uint32_t DSPPollLimit = 65536;

constexpr uint16_t PlaybackRate = 22025;

// The registers the driver works out from the settings, for the mixer and for tests.
struct SoundCardPorts {
    uint16_t Reset, Read, Write, Status, Ack;
    uint8_t Vector, MaskPort, MaskBit;
    uint8_t DMAChannel;
    uint8_t DMAMaskPort, DMAFlipFlopPort, DMAModePort, DMAAddressPort, DMACountPort,
        DMAPagePort;
    uint8_t DMAStopMask, DMAStartMask, DMAMode;
};

// The driver's state.
struct SoundDriver {
    uint16_t DSPVersion = 0;        // major * 256 + minor
    bool AutoInit = false;          // DSP 2.00 or later
    bool SixteenBit = false;        // DSP 4.00 or later on a 16-bit channel (5 to 7)
    bool CardReady = false;
    bool HandlerInstalled = false;
    bool DSPTimedOut = false;       // the last wait for the DSP gave up
    uint16_t BlockLength = 512;     // DMA count in samples: 1024 auto-initialised, 512 otherwise
    uint16_t SampleRate = PlaybackRate;
    SoundCardPorts CardPorts{};
    pc::FarPtr PreviousVector;      // the card's vector before the driver's handler
    pc::ExitProcedure PreviousExit = nullptr;
};
extern SoundDriver Driver;

void WriteDSP(uint8_t value);
uint8_t ReadDSP();
bool ResetDSP();
bool InitSoundCard(uint16_t base_io, uint8_t irq, uint8_t dma8, uint8_t dma16);
void SetSampleRate(uint16_t rate);
void StartPlayback(uint8_t page, uint16_t offset);
void RestartBlock(uint8_t page, uint16_t offset);
void StopPlayback();
void AcknowledgeInterrupt();
void InstallSoundInterrupt();
void RemoveSoundInterrupt();
void ReleaseSoundCard();
void MixerInit();   // first thing at program start: installs MixerExit
void MixerExit();
