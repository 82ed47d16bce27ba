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

extern int16_t MixBuffer[BlockSamples];
extern uint8_t* VoiceBuffer;            // 512 bytes and spare, in conventional memory
// 8-bit output: entry i + 1024 holds i limited to -128..127, plus 128.
constexpr int ClipTableSize = 2049;
extern uint8_t ClipTable[ClipTableSize];

// The DMA buffer: 1024 samples in two halves that never cross a DMA page.
extern uint8_t* DMAAllocation;
extern uint8_t* DMAStart;
extern uint8_t* DMAHalf[2];
extern uint8_t DMAStartPage, DMAHalfPage[2];
extern uint16_t DMAStartOffset, DMAHalfOffset[2];
extern uint8_t CurrentHalf;   // 1 or 2

bool StartSound(Sound* sound, uint8_t tag, bool loop);
void StopSound(uint8_t tag);
void StartMixer();
void StopMixer();
void SoundInterrupt();
// Frees every voice at once (before the sounds they play are released).
void StopAllVoices();
void MixerReset();

// DMA page and offset of an address in conventional memory (the offset counts words on
// the 16-bit channels).
uint8_t DMAPage(const void* p);
uint16_t DMAOffset(const void* p, bool sixteen_bit);
// Places the 1024 output samples inside an allocation of twice their size.
uint8_t* DMAUsedPart(uint8_t* allocation, bool sixteen_bit);
