// The eight-voice mixer. Every 512 samples the card's interrupt frees finished voices,
// fetches and sums the next block of every playing voice and writes it into one half of
// the DMA buffer.
#pragma once
#include <cstdint>

struct Sound;

constexpr int VoiceCount = 8;
constexpr int BlockSamples = 512;
constexpr int DMASamples = 2 * BlockSamples;

// The voice table. VoiceActive is the one field the interrupt tests before it touches an
// entry: it is set last when a voice starts and cleared first when it stops.
struct VoiceTable {
    volatile bool VoiceActive[VoiceCount];
    Sound* VoiceSound[VoiceCount];
    uint8_t VoiceTag[VoiceCount];
    int32_t VoicePosition[VoiceCount];
    bool VoiceLoop[VoiceCount];
};
extern VoiceTable Voices;

// 8-bit output: entry i + 1024 holds i limited to -128..127, plus 128.
constexpr int ClipTableSize = 2049;

// The mixer's buffers and the DMA buffer's places.
struct MixerState {
    int16_t MixBuffer[BlockSamples] = {};
    uint8_t* VoiceBuffer = nullptr;      // 512 bytes and spare, in conventional memory
    uint8_t ClipTable[ClipTableSize] = {};
    // The DMA buffer: 1024 samples in two halves that never cross a DMA page.
    uint8_t* DMAAllocation = nullptr;
    uint32_t DMAAllocationSize = 0;
    uint8_t* DMAStart = nullptr;
    uint8_t* DMAHalf[2] = {};
    uint8_t DMAStartPage = 0, DMAHalfPage[2] = {};
    uint16_t DMAStartOffset = 0, DMAHalfOffset[2] = {};
    uint8_t CurrentHalf = 1;   // 1 or 2
    // The interrupt only mixes between StartMixer and StopMixer: a block that was already
    // due when playback stopped must not reach a freed buffer.
    bool MixerRunning = false;
};
extern MixerState Mixer;

// Whether the mixer sums its voices, and makes the 16-bit block, in 32-byte vectors: set at
// start to WideSumsAvailable(), whether the processor has AVX2. A test may turn it off to try the other path; turning it
// on where AVX2 is missing is an illegal instruction.
bool WideSumsAvailable();
extern bool WideSums;

bool StartSound(Sound* sound, uint8_t tag, bool loop);
void StopSound(uint8_t tag);
void StartMixer();
void StopMixer();
void SoundInterrupt();
// Frees every voice at once (before the sounds they play are released).
void StopAllVoices();

// DMA page and offset of an address in conventional memory (the offset counts words on
// the 16-bit channels).
uint8_t DMAPage(const void* p);
uint16_t DMAOffset(const void* p, bool sixteen_bit);
// Places the 1024 output samples inside an allocation of twice their size.
uint8_t* DMAUsedPart(uint8_t* allocation, bool sixteen_bit);
