#include "host/window/sound_queue.h"

namespace host {

void SoundQueue::Reset(uint32_t lead, uint32_t limit) {
    head_ = 0;
    waiting_ = 0;
    taken_ = 0;
    zeros_ = 0;
    primed_ = false;
    limit_ = limit < kCapacity ? limit : kCapacity;
    lead_ = lead < limit_ ? lead : limit_;
}

uint64_t SoundQueue::Put(const int16_t* samples, uint32_t count) {
    uint64_t first_sound = kNone;
    for (uint32_t i = 0; i < count; ++i) {
        const int16_t sample = samples[i];
        zeros_ = sample == 0 ? zeros_ + 1 : 0;
        if (sample == 0 && zeros_ > kKeptZeros && waiting_ >= lead_) continue;
        if (waiting_ >= limit_) continue;
        if (sample != 0 && first_sound == kNone) first_sound = taken_ + waiting_;
        ring_[(head_ + waiting_) % kCapacity] = sample;
        ++waiting_;
    }
    if (zeros_ > kKeptZeros) {
        while (waiting_ < lead_) ring_[(head_ + waiting_++) % kCapacity] = 0;
    }
    return first_sound;
}

uint32_t SoundQueue::Take(int16_t* out, uint32_t count) {
    if (!primed_ && waiting_ < lead_) {
        for (uint32_t i = 0; i < count; ++i) out[i] = 0;
        return 0;
    }
    primed_ = true;
    const uint32_t have = count < waiting_ ? count : waiting_;
    for (uint32_t i = 0; i < have; ++i) out[i] = ring_[(head_ + i) % kCapacity];
    for (uint32_t i = have; i < count; ++i) out[i] = 0;
    head_ = (head_ + have) % kCapacity;
    waiting_ -= have;
    taken_ += have;
    if (have < count) primed_ = false;
    return count - have;
}

}  // namespace host
