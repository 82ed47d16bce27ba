// The mixer: voices and tags, the fetch from extended memory, the sums and their 8-bit and
// 16-bit output, the DMA buffer's place, and the card playing what was mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/xms.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "sound/resource.h"
#include "sound/xms.h"
#include "sound_fixture.h"

namespace {

using soundtest::XmsSpy;

// A card of the given DSP version, started, with the mixer running and sounds in a block.
struct MixerRig {
    soundtest::SoundMachine machine;
    uint16_t handle = 0;
    int32_t used = 0;
    std::vector<Sound> sounds;

    explicit MixerRig(uint16_t version = 0x0405, uint8_t dma16 = 5)
        : machine(soundtest::WithCard(version, dma16)) {
        sounds.reserve(16);
        EXPECT_TRUE(InitSoundCard(0x220, 7, 1, dma16));
        StartMixer();
        EXPECT_TRUE(XMSInit());
        EXPECT_TRUE(XMSAllocate(64, handle));
        XmsSpy::Attach();
    }
    // A sound whose sample k is f(k).
    template <typename F>
    Sound* Make(int32_t size, F f) {
        for (int32_t k = 0; k < size; ++k) pc::XmsBlockData(handle)[used + k] = uint8_t(int8_t(f(k)));
        sounds.push_back(Sound{handle, used, size});
        used += size;
        return &sounds.back();
    }
    Sound* Constant(int32_t size, int value) {
        return Make(size, [value](int32_t) { return value; });
    }
    // The 512 output samples of a half, as signed 16-bit or unsigned 8-bit values.
    static std::vector<int> Half(int half) {
        std::vector<int> out;
        const uint8_t* p = Mixer.DMAHalf[half - 1];
        for (int k = 0; k < BlockSamples; ++k) {
            out.push_back(Driver.SixteenBit ? int(int16_t(p[2 * k] | (p[2 * k + 1] << 8))) : int(p[k]));
        }
        return out;
    }
    // Runs one interrupt and returns the block it wrote.
    static std::vector<int> Interrupt() {
        const int half = Mixer.CurrentHalf;
        SoundInterrupt();
        return Half(half);
    }
};

int FreeVoices() { return int(std::count(std::begin(Voices.VoiceActive), std::end(Voices.VoiceActive), false)); }

TEST(Voices, TakeTheFirstFreeEntryAndRefuseANinth) {
    MixerRig m;
    Sound* s = m.Constant(100, 1);
    for (int v = 0; v < VoiceCount; ++v) EXPECT_TRUE(StartSound(s, uint8_t(v + 10), v == 3));
    EXPECT_FALSE(StartSound(s, 99, false));
    for (int v = 0; v < VoiceCount; ++v) {
        EXPECT_TRUE(Voices.VoiceActive[v]);
        EXPECT_EQ(Voices.VoiceTag[v], v + 10);
        EXPECT_EQ(Voices.VoiceLoop[v], v == 3);
        EXPECT_EQ(Voices.VoiceSound[v], s);
        EXPECT_EQ(Voices.VoicePosition[v], 0);
    }
    StopSound(11);
    StopSound(13);
    Sound* other = m.Constant(10, 2);
    EXPECT_TRUE(StartSound(other, 42, false));
    EXPECT_EQ(Voices.VoiceSound[1], other);   // the lower of the two free entries
    EXPECT_EQ(Voices.VoiceTag[1], 42);
    EXPECT_FALSE(Voices.VoiceActive[3]);
}

TEST(Voices, StopSoundEndsEveryVoiceWithTheTagAndNoOther) {
    MixerRig m;
    Sound* s = m.Constant(100, 1);
    for (uint8_t tag : {0, 5, 0, 7, 0}) StartSound(s, tag, true);
    StopSound(9);   // no voice carries it
    EXPECT_EQ(FreeVoices(), 3);
    StopSound(0);   // an ordinary tag, on three voices
    EXPECT_EQ(FreeVoices(), 6);
    EXPECT_TRUE(Voices.VoiceActive[1]);
    EXPECT_TRUE(Voices.VoiceActive[3]);
    for (int v : {0, 2, 4}) {
        EXPECT_EQ(Voices.VoiceSound[v], nullptr);
        EXPECT_EQ(Voices.VoiceTag[v], 0);
        EXPECT_EQ(Voices.VoicePosition[v], 0);
        EXPECT_FALSE(Voices.VoiceLoop[v]);
    }
}

TEST(Voices, ASoundThatNeverLoadedTakesNoVoice) {
    MixerRig m;
    EXPECT_FALSE(StartSound(nullptr, 0, false));
    EXPECT_EQ(FreeVoices(), VoiceCount);
    SoundInterrupt();   // and nothing is fetched from nowhere
    EXPECT_TRUE(XmsSpy::Of(0x0B).empty());
}

TEST(Fetch, AShortSoundTakesTwoBlocksAndIsFreedAtTheNextInterrupt) {
    MixerRig m;
    Sound* s = m.Make(1000, [](int32_t k) { return k % 100 - 50; });
    StartSound(s, 1, false);
    const auto first = MixerRig::Interrupt();
    const auto second = MixerRig::Interrupt();
    for (int k = 0; k < 512; ++k) ASSERT_EQ(first[k], (k % 100 - 50) * 32) << k;
    for (int k = 0; k < 488; ++k) ASSERT_EQ(second[k], ((k + 512) % 100 - 50) * 32) << k;
    for (int k = 488; k < 512; ++k) ASSERT_EQ(second[k], 0) << k;
    EXPECT_TRUE(Voices.VoiceActive[0]);   // all played, but the entry is kept one more block
    std::vector<uint32_t> lengths;
    for (const auto& move : XmsSpy::Of(0x0B)) lengths.push_back(move.length);
    EXPECT_EQ(lengths, (std::vector<uint32_t>{512, 488}));
    MixerRig::Interrupt();
    EXPECT_FALSE(Voices.VoiceActive[0]);
    EXPECT_EQ(XmsSpy::Of(0x0B).size(), 2u);
}

TEST(Fetch, ALoopingSoundWrapsWithinABlock) {
    MixerRig m;
    Sound* s = m.Make(300, [](int32_t k) { return k % 128; });
    StartSound(s, 1, true);
    const auto first = MixerRig::Interrupt();
    EXPECT_EQ(Voices.VoicePosition[0], 212);
    const auto second = MixerRig::Interrupt();
    for (int k = 0; k < 512; ++k) {
        ASSERT_EQ(first[k], (k % 300) % 128 * 32) << k;
        ASSERT_EQ(second[k], ((k + 212) % 300) % 128 * 32) << k;
    }
    std::vector<uint32_t> lengths, sources;
    for (const auto& move : XmsSpy::Of(0x0B)) {
        lengths.push_back(move.length);
        sources.push_back(move.source_offset);
    }
    EXPECT_EQ(lengths, (std::vector<uint32_t>{300, 212, 88, 300, 124}));
    EXPECT_EQ(sources, (std::vector<uint32_t>{0, 0, 212, 0, 0}));
    EXPECT_TRUE(Voices.VoiceActive[0]);
}

TEST(Fetch, AnOddChunkIsMovedEvenAndTheExtraByteIsNotMixed) {
    MixerRig m;
    Sound* first = m.Constant(3, 10);
    m.Constant(1, 100);   // the byte just past it
    StartSound(first, 1, false);
    const auto block = MixerRig::Interrupt();
    EXPECT_EQ(XmsSpy::Of(0x0B).at(0).length, 4u);
    EXPECT_EQ(block[0], 320);
    EXPECT_EQ(block[2], 320);
    EXPECT_EQ(block[3], 0);
}

struct SumCase {
    std::vector<int> voices;   // one constant sample per voice
    int sixteen, eight;
};

TEST(Output, SumsAreScaledFor16BitAndClippedFor8Bit) {
    const SumCase cases[] = {
        {{-128, -128, -128, -128, -128, -128, -128, -128}, -32768, 0},
        {{127, 127, 127, 127, 127, 127, 127, 127}, 32512, 255},
        {{100, 100}, 6400, 255},
        {{-100, -100}, -6400, 0},
        {{-5}, -160, 123},
        {{127, -128}, -32, 127},
        {{64, 63}, 4064, 255},
        {{}, 0, 128}};
    for (bool sixteen : {true, false}) {
        for (const SumCase& c : cases) {
            MixerRig m(0x0405, sixteen ? 5 : 255);
            ASSERT_EQ(Driver.SixteenBit, sixteen);
            for (int value : c.voices) StartSound(m.Constant(600, value), 0, false);
            const auto block = MixerRig::Interrupt();
            const int expected = sixteen ? c.sixteen : c.eight;
            EXPECT_EQ(block[0], expected) << c.voices.size() << " voices, 16-bit " << sixteen;
            EXPECT_EQ(block[511], expected);
        }
    }
}

TEST(Output, ClipTableLimitsEverySum) {
    MixerRig m(0x0302, 255);
    for (int i = -1024; i <= 1024; ++i) {
        ASSERT_EQ(Mixer.ClipTable[i + 1024], std::clamp(i, -128, 127) + 128) << i;
    }
}

TEST(Output, TheBufferStartsSilentAndTheHalvesAlternate) {
    for (bool sixteen : {true, false}) {
        MixerRig m(0x0405, sixteen ? 5 : 255);
        const int silence = sixteen ? 0 : 0x80;
        for (int half : {1, 2}) {
            for (int v : MixerRig::Half(half)) ASSERT_EQ(v, silence);
        }
        EXPECT_EQ(Mixer.DMAHalf[1] - Mixer.DMAHalf[0], sixteen ? 1024 : 512);
        EXPECT_EQ(Mixer.CurrentHalf, 1);
        StartSound(m.Constant(2000, 3), 0, false);
        SoundInterrupt();
        EXPECT_EQ(Mixer.CurrentHalf, 2);
        EXPECT_EQ(MixerRig::Half(1)[0], sixteen ? 96 : 131);
        EXPECT_EQ(MixerRig::Half(2)[0], silence);
        SoundInterrupt();
        EXPECT_EQ(Mixer.CurrentHalf, 1);
        EXPECT_EQ(MixerRig::Half(2)[0], sixteen ? 96 : 131);
    }
}

TEST(Output, SingleCycleWritesThePreviousBlockAfterRestarting) {
    MixerRig m(0x0105, 255);
    ASSERT_FALSE(Driver.AutoInit);
    StartSound(m.Constant(2000, 3), 0, false);
    SoundInterrupt();   // restarts half 1 with the still-empty sum, mixes block 1
    EXPECT_EQ(MixerRig::Half(1)[0], 0x80);
    EXPECT_EQ(Mixer.MixBuffer[0], 3);
    SoundInterrupt();   // half 2 gets block 1
    EXPECT_EQ(MixerRig::Half(2)[0], 131);
}

// The block each interrupt writes, held to the rule sample by sample over generated voice
// tables: any number of voices, looping or not, sounds of odd and even lengths shorter and
// longer than a block, positions anywhere in them; for both outputs.
TEST(Output, EveryBlockIsTheSumOfEachVoicesNextSamplesAsTheRuleGivesThem) {
    std::mt19937 random(512);
    const auto pick = [&](uint32_t n) { return int32_t(random() % n); };
    // Each way of summing and making the 16-bit block the processor has: the plain one, and
    // the 32-byte vectors' where it has AVX2.
    const bool wide_available = WideSumsAvailable();
    for (const bool wide : {false, true}) {
        if (wide && !wide_available) continue;
        WideSums = wide;
        for (bool sixteen : {true, false}) {
            MixerRig m(sixteen ? 0x0405 : 0x0302, sixteen ? 5 : 255);
            ASSERT_EQ(Driver.SixteenBit, sixteen);
            std::vector<Sound*> sounds;
            for (int i = 0; i < 16; ++i) {   // as many as the fixture keeps in place
                const int32_t size = i < 4 ? 1 + i : 1 + pick(i % 2 ? 600 : 2400);
                sounds.push_back(m.Make(size, [&](int32_t) { return int(int8_t(random())); }));
            }
            const uint8_t* data = pc::XmsBlockData(m.handle);
            for (int round = 0; round < 400; ++round) {
                for (int v = 0; v < VoiceCount; ++v) {
                    if (pick(3) == 0) StopSound(uint8_t(v));
                    if (!Voices.VoiceActive[v] && pick(2) == 0) {
                        Sound* s = sounds[size_t(pick(uint32_t(sounds.size())))];
                        StartSound(s, uint8_t(v), pick(2) == 0);
                    }
                }
                for (int v = 0; v < VoiceCount; ++v) {
                    if (Voices.VoiceActive[v] && pick(2) == 0) Voices.VoicePosition[v] = pick(uint32_t(Voices.VoiceSound[v]->SampleSize));
                }
                // The rule, from the voice table as the interrupt finds it.
                int sum[BlockSamples] = {};
                bool active[VoiceCount];
                int32_t position[VoiceCount];
                for (int v = 0; v < VoiceCount; ++v) {
                    active[v] = Voices.VoiceActive[v];
                    position[v] = Voices.VoicePosition[v];
                    if (!active[v]) continue;
                    const Sound& s = *Voices.VoiceSound[v];
                    if (!Voices.VoiceLoop[v] && position[v] >= s.SampleSize) {
                        active[v] = false;
                        continue;
                    }
                    for (int k = 0; k < BlockSamples; ++k) {
                        if (!Voices.VoiceLoop[v] && position[v] == s.SampleSize) break;
                        sum[k] += int8_t(data[s.SampleOffset + position[v]]);
                        ++position[v];
                        if (Voices.VoiceLoop[v] && position[v] == s.SampleSize) position[v] = 0;
                    }
                }
                const auto block = MixerRig::Interrupt();
                for (int k = 0; k < BlockSamples; ++k) {
                    const int expected = sixteen ? int(int16_t(sum[k] * 32)) : std::clamp(sum[k], -128, 127) + 128;
                    ASSERT_EQ(block[k], expected) << "round " << round << " sample " << k;
                    ASSERT_EQ(Mixer.MixBuffer[k], sum[k]) << "round " << round << " sample " << k;
                }
                for (int v = 0; v < VoiceCount; ++v) {
                    ASSERT_EQ(Voices.VoiceActive[v], active[v]) << "round " << round << " voice " << v;
                    if (active[v]) {
                        ASSERT_EQ(Voices.VoicePosition[v], position[v]) << "round " << round << " voice " << v;
                    }
                }
            }
        }
    }
    WideSums = wide_available;
}

TEST(DmaBuffer, TheUsedPartNeverCrossesAPage) {
    pc::MemoryReset();
    for (bool sixteen : {false, true}) {
        const uint32_t bytes = sixteen ? 2048 : 1024;
        const int page_shift = sixteen ? 17 : 16;   // 16-bit channels count words in 128K
        for (uint32_t linear = 0x10000; linear < 0x9E000; linear += 8) {
            uint8_t* allocation = pc::LinearPtr(linear);
            uint8_t* used = DMAUsedPart(allocation, sixteen);
            const uint32_t start = pc::LinearOf(used);
            ASSERT_GE(start, linear);
            ASSERT_LE(start + bytes, linear + 2 * bytes) << std::hex << linear;
            ASSERT_EQ(start >> page_shift, (start + bytes - 1) >> page_shift) << std::hex << linear;
        }
    }
    // Near a boundary the used part moves to the second half of the allocation.
    EXPECT_EQ(pc::LinearOf(DMAUsedPart(pc::LinearPtr(0x2FC00), false)), 0x30000u);
    EXPECT_EQ(pc::LinearOf(DMAUsedPart(pc::LinearPtr(0x2FBF8), false)), 0x2FBF8u);
    EXPECT_EQ(pc::LinearOf(DMAUsedPart(pc::LinearPtr(0x3F900), true)), 0x40100u);
    EXPECT_EQ(DMAOffset(pc::LinearPtr(0x35000), true), 0xA800);
    EXPECT_EQ(DMAPage(pc::LinearPtr(0x35000)), 3);
}

TEST(DmaBuffer, StartMixerPlacesItsBufferAndRecordsPagesAndOffsets) {
    // Heap so that the 8-bit allocation starts 512 bytes before the 20000h boundary: the
    // mixer first takes its voice buffer (514 bytes, 520 on the heap), then the DMA buffer.
    soundtest::SoundMachine machine(soundtest::WithCard(0x0302, 255));
    pc::GetMem(0x20000 - 0x200 - 0x10000 - 520);
    ASSERT_TRUE(InitSoundCard(0x220, 7, 1, 255));
    StartMixer();
    EXPECT_EQ(pc::LinearOf(Mixer.DMAAllocation), 0x1FE00u);
    EXPECT_EQ(pc::LinearOf(Mixer.DMAStart), 0x20200u);
    EXPECT_EQ(Mixer.DMAStartPage, 2);
    EXPECT_EQ(Mixer.DMAStartOffset, 0x0200);
    EXPECT_EQ(Mixer.DMAHalfPage[1], 2);
    EXPECT_EQ(Mixer.DMAHalfOffset[0], 0x0200);
    EXPECT_EQ(Mixer.DMAHalfOffset[1], 0x0400);
    const uint32_t free_before_stop = pc::MemAvail();
    StopMixer();
    EXPECT_EQ(pc::MemAvail(), free_before_stop + 2048);
}

TEST(DmaBuffer, AnInterruptAfterStopMixerWritesNothing) {
    MixerRig m;
    StartSound(m.Constant(600, 5), 0, false);
    StopMixer();
    SoundInterrupt();   // one that was already on its way
    EXPECT_TRUE(XmsSpy::Of(0x0B).empty());
    EXPECT_TRUE(Voices.VoiceActive[0]);   // voices are left as they are
}

// The card plays the mixer's blocks in time: silence for the two halves it starts with,
// then the sound.
TEST(Playback, TheCardPlaysTheMixedSoundAfterTwoBlocksOfSilence) {
    for (bool sixteen : {true, false}) {
        MixerRig m(0x0405, sixteen ? 5 : 255);
        auto& host = m.machine.machine.host;
        host.audio.clear();
        StartSound(m.Constant(600, 16), 0, false);
        host.now_us += 120000;   // more than 4 blocks
        pc::ServiceInterrupts();
        ASSERT_GE(host.audio.size(), 2048u);
        EXPECT_EQ(host.audio_rate_hz, sixteen ? 22025u : 22222u);
        const int16_t level = sixteen ? 16 * 32 : 16 * 256;
        const auto first = std::find(host.audio.begin(), host.audio.end(), level);
        EXPECT_EQ(first - host.audio.begin(), 1024);
        EXPECT_EQ(std::count(host.audio.begin(), host.audio.end(), level), 600);
        EXPECT_EQ(std::count(host.audio.begin(), host.audio.end(), int16_t(0)),
                  std::ptrdiff_t(host.audio.size() - 600));
    }
}

}  // namespace
