// The window's audio device: the card's output queued (sound_queue.h) for SDL's device
// thread, at the card's own rate, through the player's volume (output_level.h). The device
// opens when the card first plays and again when its rate changes; without one the game
// plays on silently, which is said once.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "host/window/latency_log.h"
#include "host/window/output_level.h"
#include "host/window/real_clock.h"
#include "host/window/sound_queue.h"
#include "platform/host.h"

namespace host {

class AudioDevice {
public:
    // The device plays at the card's own rate and takes a little over kBufferMs at a time:
    // SDL paces a driver without a clock of its own (dummy) by the buffer's whole
    // milliseconds, so a buffer just over a whole number of them keeps that pace within a
    // few per cent of the rate. The queue before it starts with one such buffer plus the
    // card's output of one wait of the program (lead_ms) and finds the least lead that
    // plays without gaps from there (sound_queue.h): a window of kWindowMs of sound that
    // never came nearer to empty than kMarginMs shortens it by up to kStepMs, never below
    // a buffer and kMarginMs.
    static constexpr uint32_t kBufferMs = 4;
    static constexpr uint32_t kMarginMs = 2;
    static constexpr uint32_t kStepMs = 1;
    static constexpr uint32_t kWindowMs = 250;
    static constexpr uint32_t kLimitMs = 200;

    AudioDevice(const RealClock& clock, LatencyLog& latency, uint32_t lead_ms)
        : clock_(clock), latency_(latency), lead_ms_(lead_ms) {}
    ~AudioDevice() { Close(); }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // SDL's audio; false, said on standard error, when there is none.
    bool Init();
    void Close();
    OutputLevel& level() { return level_; }

    // A block of the card's output for the device.
    void Play(const pc::AudioBlock& block);
    // The device plays nothing while the card stands still.
    void Pause(bool paused);
    // The card's last output held sound: the program then serves it more often, so that
    // the queue's lead can be short.
    bool Sounding() const { return sounding_; }
    // The device's thread noted when it took a sound's onset and how short it went: the
    // latency log is written here, on the program's thread.
    void CheckTaken();

private:
    void Open(uint32_t rate_hz);
    // True when the card's output turns from silence to sound.
    bool WatchOnset(const int16_t* samples, uint32_t count);
    // The device's thread: fills its buffer from the queue.
    static void Take(void* device, Uint8* stream, int bytes);

    const RealClock& clock_;
    LatencyLog& latency_;
    const uint32_t lead_ms_;
    bool ready_ = false;     // SDL's audio is up; the device opens with the card's rate
    bool failed_ = false;    // the device's failure has been told
    SDL_AudioDeviceID device_ = 0;
    uint32_t rate_hz_ = 0;
    bool sounding_ = false;  // the last block out of the card held a non-zero sample

    // Shared with the device's thread, under the device's lock.
    SoundQueue sound_;
    OutputLevel level_;   // the player's volume, applied as the device takes
    uint64_t onset_sample_ = SoundQueue::kNone;  // the queued onset, until the device takes it
    uint64_t onset_taken_us_ = 0;                // when it took it; 0 while not yet
    uint64_t short_samples_ = 0;                 // stood in for sound since the last look
    uint64_t dropped_seen_ = 0;                  // dropped at the limit, as last looked at
};

}  // namespace host
