/*
 * Carries the card's sound from the program's thread to SDL's audio callback by way of a queue.
 * Play opens the device on the first block that has samples and a rate, and opens it anew when the
 * rate differs from the last one. The callback, Take, empties the queue into SDL's buffer, applies
 * the volume and notes onsets and shortfalls. CheckTaken later collects those notes for the
 * latency log. Once the device runs, the queue and the notes are shared by both threads and are
 * touched under the device's lock, which SDL also holds around the callback.
 */
#include "host/window/audio_device.h"

#include <cstdio>

#include "host/window/quiet_audio.h"

namespace host {

namespace {
void SayNoDevice() {
    std::fprintf(stderr, "korvelt: no sound device (%s); the game plays on silently\n", SDL_GetError());
}
}  // namespace

bool AudioDevice::Init() {
    QuietAudioLibraries();
    ready_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!ready_) {
        SayNoDevice();
        failed_ = true;
    }
    return ready_;
}

void AudioDevice::Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    ready_ = false;
    // With the rate forgotten, the first block after another Init differs from it and opens the
    // device again.
    rate_hz_ = 0;
}

void AudioDevice::Play(const pc::AudioBlock& block) {
    if (!ready_ || block.count == 0 || block.rate_hz == 0) return;
    if (block.rate_hz != rate_hz_) Open(block.rate_hz);
    if (device_ == 0) return;
    level_.SetCard(block.sixteen_bit, block.rate_hz);
    const bool onset = WatchOnset(block.samples, block.count);
    SDL_LockAudioDevice(device_);
    const uint64_t first = sound_.Put(block.samples, block.count);
    // The onset is kept as a position in the queue's running count of samples, so Take can tell
    // when it has gone by. A newer onset replaces one still waiting.
    if (onset && first != SoundQueue::kNone) {
        onset_sample_ = first;
        onset_taken_us_ = 0;
    }
    SDL_UnlockAudioDevice(device_);
}

void AudioDevice::Pause(bool paused) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void AudioDevice::Open(uint32_t rate_hz) {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    // Kept even if opening fails below, so that Play tries again only at another rate and not at
    // every block.
    rate_hz_ = rate_hz;
    // The fewest samples that last a whole kBufferMs and a little more.
    const uint16_t buffer = uint16_t(rate_hz * kBufferMs / 1000 + 1);
    SDL_AudioSpec want{}, have{};
    want.freq = int(rate_hz);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = buffer;
    want.callback = Take;
    want.userdata = this;
    // The device takes the card's format as it is; SDL converts when the hardware cannot.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        if (!failed_) SayNoDevice();
        failed_ = true;
        return;
    }
    // At 22050 Hz, if SDL grants the 89 samples asked for, the margin is 44 samples and the least
    // lead 133.
    const auto samples_of = [rate_hz](uint32_t ms) { return rate_hz * ms / 1000; };
    SoundQueue::LeadRule rule;
    rule.least = have.samples + samples_of(kMarginMs);
    rule.margin = samples_of(kMarginMs);
    rule.step = samples_of(kStepMs);
    rule.window = samples_of(kWindowMs);
    sound_.Reset(have.samples + samples_of(lead_ms_), samples_of(kLimitMs), rule);
    dropped_seen_ = 0;
    onset_sample_ = SoundQueue::kNone;
    onset_taken_us_ = 0;
    short_samples_ = 0;
    // SDL opens a device paused, so the callback first runs after this call; the queue and
    // counters above can be set without the lock.
    SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::Take(void* device, Uint8* stream, int bytes) {
    auto* self = static_cast<AudioDevice*>(device);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const uint32_t count = uint32_t(bytes) / sizeof(int16_t);
    const uint32_t is_short = self->sound_.Take(samples, count);
    self->level_.Apply(samples, count);
    self->short_samples_ += is_short;
    // An onset at position 500 has gone out once Taken() is 501 or more. Clearing the position
    // makes each onset be timed once.
    if (self->onset_sample_ != SoundQueue::kNone && self->onset_sample_ < self->sound_.Taken()) {
        self->onset_sample_ = SoundQueue::kNone;
        self->onset_taken_us_ = self->clock_.Micros();
    }
}

// The card hands its output over as it produces it: the first non-zero sample after a
// silent block is a sound starting.
bool AudioDevice::WatchOnset(const int16_t* samples, uint32_t count) {
    // All of them or-ed together, without an early end, which the compiler makes a vector
    // loop: the menu's silence is looked over whole at every turn.
    int16_t bits = 0;
    for (uint32_t i = 0; i < count; ++i) bits = int16_t(bits | samples[i]);
    const bool any = bits != 0;
    const bool starts = any && !sounding_ && latency_.IsOpen();
    if (starts) latency_.Log("sound", count);
    // Updated even when the latency log is closed, because Sounding() reads it.
    sounding_ = any;
    return starts;
}

void AudioDevice::CheckTaken() {
    if (!latency_.IsOpen() || device_ == 0) return;
    SDL_LockAudioDevice(device_);
    const uint64_t taken_us = onset_taken_us_;
    onset_taken_us_ = 0;
    const uint64_t short_samples = short_samples_;
    short_samples_ = 0;
    // Dropped() is a running total: 120 now against 100 at the last look reports 20.
    const uint64_t dropped = sound_.Dropped() - dropped_seen_;
    dropped_seen_ = sound_.Dropped();
    const uint32_t lead = sound_.Lead();
    // The figures are copied out first, so writing the log does not hold up the device's thread.
    SDL_UnlockAudioDevice(device_);
    if (taken_us != 0) latency_.LogAt(taken_us, "played", lead);
    if (short_samples != 0) latency_.Log("short", static_cast<unsigned long>(short_samples));
    if (dropped != 0) latency_.Log("dropped", static_cast<unsigned long>(dropped));
}

}  // namespace host
