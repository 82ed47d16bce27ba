// The sound card's interrupt with all eight voices playing, timed in turn with the least
// any mixer must do per block: copy and sum 8 x 512 bytes once.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_machine.h"
#include "paired.h"
#include "platform/interrupts.h"
#include "sound/cues.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "sound/resource.h"

namespace {

constexpr double BlockSeconds = double(BlockSamples) / PlaybackRate;   // one block, about 23 ms

// The floor: every voice's block copied once into one buffer and summed into the mix.
struct MixFloor {
    int8_t samples[VoiceCount][BlockSamples];
    alignas(64) int8_t voice[BlockSamples];
    alignas(64) int16_t mix[BlockSamples];

    MixFloor() {
        for (int v = 0; v < VoiceCount; ++v)
            for (int k = 0; k < BlockSamples; ++k) samples[v][k] = int8_t((v * 37 + k * 11) & 0xFF);
    }
    void operator()() {
        std::memset(mix, 0, sizeof mix);
        for (int v = 0; v < VoiceCount; ++v) {
            benchmark::DoNotOptimize(samples[v]);
            std::memcpy(voice, samples[v], sizeof voice);
            for (int k = 0; k < BlockSamples; ++k) mix[k] = int16_t(mix[k] + voice[k]);
        }
        benchmark::DoNotOptimize(mix);
        benchmark::ClobberMemory();
    }
};

void RunInterrupts(benchmark::State& state, uint16_t dsp_version, bool sixteen_bit) {
    ResetSoundState();
    bench::MachineOptions options;
    options.sound_card = true;
    options.dsp_version = dsp_version;
    bench::Machine machine(options);
    {
        bench::QuietOutput quiet;   // the start-up report
        MixerInit();
        SoundOn = 1;
        StartSoundCard();
        if (SoundOn == 1) LoadSounds();
    }
    if (SoundOn != 1 || Driver.SixteenBit != sixteen_bit) {
        state.SkipWithError("the sound card did not start as asked");
        ResetSoundState();
        return;
    }
    // Looping voices never finish, so every interrupt mixes all eight.
    Sound* const sounds[] = {MortoSound, CreaSound, SparoSound, MenuSound, MinaSound};
    for (int v = 0; v < VoiceCount; ++v) StartSound(sounds[v % 5], uint8_t(v), true);
    int active = 0;
    for (int v = 0; v < VoiceCount; ++v) active += Voices.VoiceActive[v] ? 1 : 0;
    if (active != VoiceCount) state.SkipWithError("fewer than eight voices play");
    static MixFloor floor;
    auto interrupt = [] {
        // As the CPU enters a handler: interrupts off until its return.
        pc::DisableInterrupts();
        SoundInterrupt();
        pc::EnableInterrupts();
    };
    for (auto _ : state) {
        const bench::PairedTimes times = bench::TimeBatchPairs(floor, interrupt, {101, 200});
        bench::Report(state, times);
        state.counters["block_percent"] = times.figure_seconds / BlockSeconds * 100.0;
    }
    benchmark::DoNotOptimize(Mixer.MixBuffer[0]);
    ResetSoundState();
}

void BM_SoundInterrupt16(benchmark::State& state) { RunInterrupts(state, 0x0405, true); }
void BM_SoundInterrupt8(benchmark::State& state) { RunInterrupts(state, 0x0302, false); }

}  // namespace

BENCHMARK(BM_SoundInterrupt16)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SoundInterrupt8)->Iterations(1)->UseManualTime();
