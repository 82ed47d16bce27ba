#include "host/window/sound_queue.h"

namespace host {

namespace {
constexpr uint32_t kNoSpare = ~uint32_t(0);
}  // namespace

void SoundQueue::Reset(uint32_t lead, uint32_t limit, const LeadRule& rule) {
    head_ = 0;
    waiting_ = 0;
    taken_ = 0;
    dropped_ = 0;
    zeros_ = 0;
    sounded_ = false;
    primed_ = false;
    gap_ = false;
    limit_ = limit < kCapacity ? limit : kCapacity;
    rule_ = rule;
    if (rule_.least > limit_) rule_.least = limit_;
    lead_ = lead < rule_.least ? rule_.least : lead;
    if (lead_ > limit_) lead_ = limit_;
    pinned_lead_ = lead_;
    window_taken_ = 0;
    window_spare_ = kNoSpare;
}

void SoundQueue::Reset(uint32_t lead, uint32_t limit) { Reset(lead, limit, LeadRule()); }

uint64_t SoundQueue::Put(const int16_t* samples, uint32_t count) {
    uint64_t first_sound = kNone;
    for (uint32_t i = 0; i < count; ++i) {
        const int16_t sample = samples[i];
        zeros_ = sample == 0 ? zeros_ + 1 : 0;
        if (sample == 0 && zeros_ > kKeptZeros && waiting_ >= lead_) {
            pinned_lead_ = lead_;
            continue;
        }
        if (waiting_ >= limit_) {
            ++dropped_;
            continue;
        }
        if (sample != 0 && first_sound == kNone) first_sound = taken_ + waiting_;
        ring_[(head_ + waiting_) % kCapacity] = sample;
        ++waiting_;
    }
    if (first_sound != kNone) sounded_ = true;
    if (zeros_ > kKeptZeros) {
        while (waiting_ < lead_) ring_[(head_ + waiting_++) % kCapacity] = 0;
        pinned_lead_ = lead_;
    }
    return first_sound;
}

uint32_t SoundQueue::Take(int16_t* out, uint32_t count) {
    if (!primed_ && waiting_ < lead_) {
        for (uint32_t i = 0; i < count; ++i) out[i] = 0;
        // After a gap in sound, the silence played while the lead fills stands in for it.
        return gap_ && InSound() ? count : 0;
    }
    if (!primed_) pinned_lead_ = lead_;
    primed_ = true;
    gap_ = false;
    const uint32_t have = count < waiting_ ? count : waiting_;
    for (uint32_t i = 0; i < have; ++i) out[i] = ring_[(head_ + i) % kCapacity];
    for (uint32_t i = have; i < count; ++i) out[i] = 0;
    head_ = (head_ + have) % kCapacity;
    waiting_ -= have;
    taken_ += have;
    if (have == count) {
        if (InSound()) Steady(waiting_, count);
        return 0;
    }
    primed_ = false;
    if (!InSound()) return 0;   // silence that came late: nothing was cut
    const uint32_t missing = count - have;
    // Longer at once by a buffer and what this one was short of.
    const uint32_t longer = lead_ + count + missing;
    lead_ = longer < limit_ ? longer : limit_;
    gap_ = true;
    window_taken_ = 0;
    window_spare_ = kNoSpare;
    return missing;
}

void SoundQueue::Steady(uint32_t spare, uint32_t count) {
    // The level of the queue follows the lead only from the last silence or refill on: a
    // lead shortened since then has not yet lowered it.
    const uint32_t ahead = pinned_lead_ > lead_ ? pinned_lead_ - lead_ : 0;
    spare = spare > ahead ? spare - ahead : 0;
    if (spare < window_spare_) window_spare_ = spare;
    window_taken_ += count;
    if (window_taken_ < rule_.window) return;
    if (rule_.step != 0 && window_spare_ > rule_.margin) {
        uint32_t shorter = window_spare_ - rule_.margin;
        if (shorter > rule_.step) shorter = rule_.step;
        lead_ = lead_ - shorter > rule_.least ? lead_ - shorter : rule_.least;
    }
    window_taken_ = 0;
    window_spare_ = kNoSpare;
}

}  // namespace host
