// Voices, the fetch from extended memory, summing and output into the DMA buffer.
#include "sound/mixer.h"

#include <bit>
#include <cstring>

#include "platform/memory.h"
#include "sound/driver.h"
#include "sound/resource.h"
#include "sound/xms.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KORVELT_WIDE_SUMS 1
#endif

VoiceTable Voices = {};

bool WideSumsAvailable() {
#ifdef KORVELT_WIDE_SUMS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

bool WideSums = WideSumsAvailable();

MixerState Mixer;

namespace {

constexpr uint32_t VoiceBufferBytes = BlockSamples + 2;   // a move may carry one byte more
constexpr int ClipBias = 1024;
constexpr int SixteenBitShift = 5;
constexpr uint8_t Silence8 = 0x80;


uint32_t OutputBytes() { return Driver.SixteenBit ? 2u * DMASamples : DMASamples; }

void FreeVoice(int v) {
    Voices.VoiceActive[v] = false;   // first, so an interrupt in between sees a free voice
    Voices.VoiceSound[v] = nullptr;
    Voices.VoiceTag[v] = 0;
    Voices.VoicePosition[v] = 0;
    Voices.VoiceLoop[v] = false;
}

void Fetch(int v, int n) {
    const Sound& sound = *Voices.VoiceSound[v];
    int destination = 0;
    int remaining = n;
    while (remaining > 0) {
        const int32_t left = sound.SampleSize - Voices.VoicePosition[v];
        const int chunk = remaining < left ? remaining : int(left);
        const uint32_t source = uint32_t(sound.SampleOffset + Voices.VoicePosition[v]);
        Voices.VoicePosition[v] += chunk;
        // The remainder taken only where it changes the place: outside 0 up to the size.
        if (Voices.VoiceLoop[v] && (Voices.VoicePosition[v] < 0 || Voices.VoicePosition[v] >= sound.SampleSize))
            Voices.VoicePosition[v] %= sound.SampleSize;
        XMSMove(uint32_t(chunk + (chunk & 1)), sound.SampleHandle, source, 0,
                ConventionalOffset(Mixer.VoiceBuffer + destination));
        destination += chunk;
        remaining -= chunk;
    }
}

// The 16-bit block, low byte first. On a little-endian host that is the word's own order,
// so each word is stored as it is made, which the compiler makes vector moves.
inline void OutputWords(uint8_t* half) {
    if constexpr (std::endian::native == std::endian::little) {
        for (int k = 0; k < BlockSamples; ++k) {
            const uint16_t word = uint16_t(int16_t(Mixer.MixBuffer[k] * (1 << SixteenBitShift)));
            std::memcpy(half + 2 * k, &word, sizeof word);
        }
    } else {
        for (int k = 0; k < BlockSamples; ++k) {
            const uint16_t sample = uint16_t(int16_t(Mixer.MixBuffer[k] * (1 << SixteenBitShift)));
            half[2 * k] = uint8_t(sample);
            half[2 * k + 1] = uint8_t(sample >> 8);
        }
    }
}

#ifdef KORVELT_WIDE_SUMS
// The same words in 32-byte vectors, under the sums' switch: a shift of integers, the same
// words whatever the width.
[[gnu::target("avx2")]] void OutputWordsWide(uint8_t* half) { OutputWords(half); }
#endif

void OutputMix() {
    uint8_t* half = Mixer.DMAHalf[Mixer.CurrentHalf - 1];
    if (Driver.SixteenBit) {
#ifdef KORVELT_WIDE_SUMS
        if (WideSums) return OutputWordsWide(half);
#endif
        OutputWords(half);
    } else {
        for (int k = 0; k < BlockSamples; ++k) half[k] = Mixer.ClipTable[Mixer.MixBuffer[k] + ClipBias];
    }
}

// MixBuffer := the sum of the first Count blocks, sample by sample.
template <int Count>
void SumFirst(const int8_t (*blocks)[BlockSamples]) {
    for (int k = 0; k < BlockSamples; ++k) {
        int16_t sum = 0;
        for (int b = 0; b < Count; ++b) sum = int16_t(sum + blocks[b][k]);
        Mixer.MixBuffer[k] = sum;
    }
}

inline void SumBlocksOf(const int8_t (*blocks)[BlockSamples], int count) {
    static_assert(VoiceCount == 8, "a sum for every count of voices");
    switch (count) {
        case 0: return SumFirst<0>(blocks);
        case 1: return SumFirst<1>(blocks);
        case 2: return SumFirst<2>(blocks);
        case 3: return SumFirst<3>(blocks);
        case 4: return SumFirst<4>(blocks);
        case 5: return SumFirst<5>(blocks);
        case 6: return SumFirst<6>(blocks);
        case 7: return SumFirst<7>(blocks);
        default: return SumFirst<8>(blocks);
    }
}

#ifdef KORVELT_WIDE_SUMS
// The same sums in the processor's 32-byte vectors, where it has them: sixteen bytes widened
// to words in one instruction instead of three. The same words, as the sums are of integers.
[[gnu::target("avx2")]] void SumBlocksWide(const int8_t (*blocks)[BlockSamples], int count) {
    SumBlocksOf(blocks, count);
}
#endif

void SumBlocks(const int8_t (*blocks)[BlockSamples], int count) {
#ifdef KORVELT_WIDE_SUMS
    if (WideSums) return SumBlocksWide(blocks, count);
#endif
    SumBlocksOf(blocks, count);
}

void SwitchHalf() { Mixer.CurrentHalf = Mixer.CurrentHalf == 1 ? 2 : 1; }

}  // namespace

uint8_t DMAPage(const void* p) { return uint8_t(pc::LinearOf(p) >> 16); }

uint16_t DMAOffset(const void* p, bool sixteen_bit) {
    const uint32_t linear = pc::LinearOf(p);
    return uint16_t(sixteen_bit ? linear >> 1 : linear);
}

uint8_t* DMAUsedPart(uint8_t* allocation, bool sixteen_bit) {
    // The controller's address wraps inside its page instead of moving on to the next.
    const uint32_t start = DMAOffset(allocation, sixteen_bit);
    if (start + DMASamples < 65536) return allocation;
    return allocation + (sixteen_bit ? 2 * DMASamples : DMASamples);
}

bool StartSound(Sound* sound, uint8_t tag, bool loop) {
    // A sound that never loaded has nothing to fetch: it takes no voice.
    if (sound == nullptr) return false;
    for (int v = 0; v < VoiceCount; ++v) {
        if (Voices.VoiceActive[v]) continue;
        Voices.VoiceSound[v] = sound;
        Voices.VoiceTag[v] = tag;
        Voices.VoicePosition[v] = 0;
        Voices.VoiceLoop[v] = loop;
        Voices.VoiceActive[v] = true;   // last: the interrupt sees the voice only when it is whole
        return true;
    }
    return false;
}

void StopSound(uint8_t tag) {
    for (int v = 0; v < VoiceCount; ++v) {
        if (Voices.VoiceSound[v] != nullptr && Voices.VoiceTag[v] == tag) FreeVoice(v);
    }
}

void StartMixer() {
    for (int v = 0; v < VoiceCount; ++v) FreeVoice(v);
    if (Mixer.VoiceBuffer == nullptr) Mixer.VoiceBuffer = pc::GetMem(VoiceBufferBytes);

    Mixer.DMAAllocationSize = 2 * OutputBytes();
    Mixer.DMAAllocation = pc::GetMem(Mixer.DMAAllocationSize);
    Mixer.DMAStart = DMAUsedPart(Mixer.DMAAllocation, Driver.SixteenBit);
    Mixer.DMAHalf[0] = Mixer.DMAStart;
    Mixer.DMAHalf[1] = Mixer.DMAStart + OutputBytes() / 2;
    Mixer.DMAStartPage = DMAPage(Mixer.DMAStart);
    Mixer.DMAStartOffset = DMAOffset(Mixer.DMAStart, Driver.SixteenBit);
    for (int h = 0; h < 2; ++h) {
        Mixer.DMAHalfPage[h] = DMAPage(Mixer.DMAHalf[h]);
        Mixer.DMAHalfOffset[h] = DMAOffset(Mixer.DMAHalf[h], Driver.SixteenBit);
    }

    if (Driver.SixteenBit) {
        std::memset(Mixer.DMAStart, 0, OutputBytes());
    } else {
        std::memset(Mixer.DMAStart, Silence8, OutputBytes());
        for (int i = -ClipBias; i <= ClipBias; ++i) {
            const int limited = i < -128 ? -128 : (i > 127 ? 127 : i);
            Mixer.ClipTable[i + ClipBias] = uint8_t(limited + 128);
        }
    }
    std::memset(Mixer.MixBuffer, 0, sizeof Mixer.MixBuffer);
    Mixer.CurrentHalf = 1;
    Mixer.MixerRunning = true;
    StartPlayback(Mixer.DMAStartPage, Mixer.DMAStartOffset);
}

void StopMixer() {
    StopPlayback();
    Mixer.MixerRunning = false;
    pc::FreeMem(Mixer.DMAAllocation, Mixer.DMAAllocationSize);
    Mixer.DMAAllocation = Mixer.DMAStart = Mixer.DMAHalf[0] = Mixer.DMAHalf[1] = nullptr;
}

void StopAllVoices() {
    for (int v = 0; v < VoiceCount; ++v) FreeVoice(v);
}

void SoundInterrupt() {
    if (!Mixer.MixerRunning) {
        AcknowledgeInterrupt();
        return;
    }
    if (!Driver.AutoInit) {
        RestartBlock(Mixer.DMAHalfPage[Mixer.CurrentHalf - 1], Mixer.DMAHalfOffset[Mixer.CurrentHalf - 1]);
        OutputMix();
        SwitchHalf();
    }
    for (int v = 0; v < VoiceCount; ++v) {
        if (Voices.VoiceActive[v] && !Voices.VoiceLoop[v] && Voices.VoicePosition[v] >= Voices.VoiceSound[v]->SampleSize) {
            FreeVoice(v);
        }
    }
    // Each voice's block is fetched and kept in a block of the mixer's own, 0 past a short
    // fetch (never the extra byte an odd move carries past it); then all are summed at once.
    int8_t blocks[VoiceCount][BlockSamples];
    int fetched = 0;
    for (int v = 0; v < VoiceCount; ++v) {
        if (!Voices.VoiceActive[v]) continue;
        const int32_t left = Voices.VoiceSound[v]->SampleSize - Voices.VoicePosition[v];
        const int n = Voices.VoiceLoop[v] || left > BlockSamples ? BlockSamples : int(left);
        Fetch(v, n);
        const size_t taken = size_t(n > 0 ? n : 0);
        std::memcpy(blocks[fetched], Mixer.VoiceBuffer, taken);
        if (taken < BlockSamples) std::memset(blocks[fetched] + taken, 0, BlockSamples - taken);
        ++fetched;
    }
    SumBlocks(blocks, fetched);
    if (Driver.AutoInit) {
        OutputMix();
        SwitchHalf();
    }
    AcknowledgeInterrupt();
}
