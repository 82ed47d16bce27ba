// The card's output on its way to the audio device: a ring that the program's thread fills
// as the card plays and the device's thread empties a buffer at a time.
//
// The card plays on the program's clock and the device on its own, so the sound waiting
// between them drifts. Long silence is what brings it back to the lead: silence past the
// lead is dropped and silence short of it is lengthened, so a sound that follows silence
// reaches the device a lead after it left the card, and a sound has the whole lead to
// spend before a device that runs fast finds the queue empty. Sound itself is dropped only
// past the limit, when the device has stopped taking. A device that does find the queue
// short plays silence until a lead waits again, so it goes without once and not in every
// buffer. Not locked: the owner keeps the two threads apart.
#pragma once

#include <cstdint>

namespace host {

class SoundQueue {
public:
    static constexpr uint32_t kCapacity = 16384;
    // Zero samples in a row that are always kept: a waveform passing through zero, or the
    // short pause inside a sound, is not silence to give up.
    static constexpr uint32_t kKeptZeros = 64;
    static constexpr uint64_t kNone = ~uint64_t(0);

    // Empties the queue; lead and limit in samples, the limit at most kCapacity.
    void Reset(uint32_t lead, uint32_t limit);

    // Queues the card's samples as above, lengthening a long silence at their end. Returns the place in the device's stream (see
    // Taken) of the first non-zero sample queued, or kNone.
    uint64_t Put(const int16_t* samples, uint32_t count);

    // The device takes count samples; zeros stand in for any the queue is short of, and
    // for all of them while it fills up to a lead again. Returns how many were short of
    // what a filled queue had to give (the filling up itself is not counted).
    uint32_t Take(int16_t* out, uint32_t count);

    uint32_t Waiting() const { return waiting_; }
    // Samples the device has taken from the queue since Reset: the place of the next one.
    uint64_t Taken() const { return taken_; }

private:
    int16_t ring_[kCapacity] = {};
    uint32_t head_ = 0;      // next to take
    uint32_t waiting_ = 0;
    uint64_t taken_ = 0;
    uint32_t lead_ = 0, limit_ = kCapacity;
    uint32_t zeros_ = 0;     // zero samples in a row at the end of what was put
    bool primed_ = false;    // a lead has waited since the queue last ran short
};

}  // namespace host
