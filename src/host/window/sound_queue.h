// The card's output on its way to the audio device: a ring that the program's thread fills
// as the card plays and the device's thread empties a buffer at a time.
//
// The card plays on the program's clock and the device on its own, so the sound waiting
// between them drifts. Long silence is what brings it back to the lead: silence past the
// lead is dropped and silence short of it is lengthened, so a sound that follows silence
// reaches the device a lead after it left the card, and a sound has the whole lead to
// spend before the program's next turn, or a device that runs fast, finds the queue empty.
//
// The lead is the least that plays without gaps on this machine: while sound plays, the
// queue watches how close to empty it comes before each buffer the device takes, and over
// each steady window in which it never came closer than the margin it shortens the lead a
// little, never below the least; a buffer it cannot fill lengthens the lead at once by what
// it was short of and a buffer more. A device that finds the queue short in sound plays
// silence until the longer lead waits, so it goes without once and not in every buffer;
// every sample it so goes without is counted, and so is every sample dropped at the limit
// (the device has stopped taking). Not locked: the owner keeps the two threads apart.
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

    // How the lead follows the machine, in samples. A step of 0 keeps the lead as it is
    // set, but for a shortfall.
    struct LeadRule {
        uint32_t least = 0;    // the lead never goes below this
        uint32_t margin = 0;   // the nearest to empty a steady window may come
        uint32_t step = 0;     // the most a steady window shortens the lead by
        uint32_t window = 0;   // samples the device takes in sound to make a window
    };

    // Empties the queue; lead and limit in samples, the limit at most kCapacity. Without
    // a rule the lead stays as it is set, but for a shortfall.
    void Reset(uint32_t lead, uint32_t limit, const LeadRule& rule);
    void Reset(uint32_t lead, uint32_t limit);

    // Queues the card's samples as above, lengthening a long silence at their end. Returns
    // the place in the device's stream (see Taken) of the first non-zero sample queued, or
    // kNone.
    uint64_t Put(const int16_t* samples, uint32_t count);

    // The device takes count samples; zeros stand in for any the queue is short of, and
    // for all of them while it fills up to a lead again. Returns how many of them stood in
    // for sound: those a buffer was short of while a sound played, and the silence played
    // after that until the lead waited again (the filling up before the first sound, or
    // during silence, is not counted).
    uint32_t Take(int16_t* out, uint32_t count);

    uint32_t Waiting() const { return waiting_; }
    uint32_t Lead() const { return lead_; }
    // Samples the device has taken from the queue since Reset: the place of the next one.
    uint64_t Taken() const { return taken_; }
    // Samples of the card given up at the limit since Reset.
    uint64_t Dropped() const { return dropped_; }

private:
    // The card's output, as put so far, is in a sound (or a short pause within one).
    bool InSound() const { return sounded_ && zeros_ <= kKeptZeros; }
    // Appends count samples, or count zeros, to the ring.
    void Store(const int16_t* samples, uint32_t count);
    void StoreZeros(uint32_t count);
    // Of count samples to keep, those that fit below the limit; the rest are dropped.
    uint32_t KeepUpToLimit(uint32_t count);
    // One buffer taken in sound with spare samples left over: a steady window may end.
    void Steady(uint32_t spare, uint32_t count);

    int16_t ring_[kCapacity] = {};
    uint32_t head_ = 0;      // next to take
    uint32_t waiting_ = 0;
    uint64_t taken_ = 0;
    uint64_t dropped_ = 0;
    uint32_t lead_ = 0, limit_ = kCapacity;
    LeadRule rule_;
    uint32_t zeros_ = 0;     // zero samples in a row at the end of what was put
    bool sounded_ = false;   // a non-zero sample has been put since Reset
    uint32_t pinned_lead_ = 0;   // the lead the queue's level was last brought to
    bool primed_ = false;    // a lead has waited since the queue last ran short
    bool gap_ = false;       // running short cut a sound: its silence counts until primed
    uint32_t window_taken_ = 0;  // taken in sound in this window
    uint32_t window_spare_ = 0;  // the fewest left over after a take in this window
};

}  // namespace host
