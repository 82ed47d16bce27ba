#include "host/window/sound_queue.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace host {

namespace {

constexpr uint32_t kNoSpare = ~uint32_t(0);

// The end of the run of samples from i on that are zero (zero true) or not zero: eight
// at a time where the processor compares eight at once.
uint32_t RunEnd(const int16_t* samples, uint32_t i, uint32_t count, bool zero) {
#ifdef __SSE2__
    const __m128i none = _mm_setzero_si128();
    const uint32_t flip = zero ? 0xFFFF : 0;   // the bytes of the samples that end the run
    for (; i + 8 <= count; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        const uint32_t ends = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, none))) ^ flip;
        if (ends != 0) return i + uint32_t(__builtin_ctz(ends)) / 2;
    }
#endif
    while (i < count && (samples[i] == 0) == zero) ++i;
    return i;
}

// Whether no eight samples from a multiple of eight on are all zero, so that no run of zeros
// in the block is longer than 14, nor one at its start longer than 7. Without the vector
// compare it says no, and the runs are taken one by one.
bool NoLongZeroRun(const int16_t* samples, uint32_t count) {
#ifdef __SSE2__
    const __m128i none = _mm_setzero_si128();
    for (uint32_t i = 0; i + 8 <= count; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(eight, none)) == 0xFFFF) return false;
    }
    return true;
#else
    (void)samples;
    (void)count;
    return false;
#endif
}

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

void SoundQueue::Store(const int16_t* samples, uint32_t count) {
    if (count == 0) return;   // (samples may be null then)
    const uint32_t tail = (head_ + waiting_) % kCapacity;
    const uint32_t first = count < kCapacity - tail ? count : kCapacity - tail;
    std::memcpy(ring_ + tail, samples, first * sizeof *samples);
    if (first < count) std::memcpy(ring_, samples + first, (count - first) * sizeof *samples);
    waiting_ += count;
}

void SoundQueue::StoreZeros(uint32_t count) {
    const uint32_t tail = (head_ + waiting_) % kCapacity;
    const uint32_t first = count < kCapacity - tail ? count : kCapacity - tail;
    std::memset(ring_ + tail, 0, first * sizeof ring_[0]);
    if (first < count) std::memset(ring_, 0, (count - first) * sizeof ring_[0]);
    waiting_ += count;
}

uint32_t SoundQueue::KeepUpToLimit(uint32_t count) {
    const uint32_t room = waiting_ < limit_ ? limit_ - waiting_ : 0;
    const uint32_t kept = count < room ? count : room;
    dropped_ += count - kept;
    return kept;
}

// Sample by sample the rule is: a zero past the kKeptZeros of a run is given up while the
// lead waits; any other sample is kept unless the limit waits, and then dropped. Here it is
// applied a run of equal kind at a time: sound, the zeros a run keeps, the zeros past them.
uint64_t SoundQueue::Put(const int16_t* samples, uint32_t count) {
    uint64_t first_sound = kNone;
    if (zeros_ + 7 <= kKeptZeros && NoLongZeroRun(samples, count)) {
        // No zero here is past the kept ones of its run: every sample is kept, up to the
        // limit, and the block ends with at most 14 zeros.
        const uint32_t kept = KeepUpToLimit(count);
        const uint32_t sound = RunEnd(samples, 0, count, true);
        if (sound < kept) first_sound = taken_ + waiting_ + sound;
        uint32_t zeros_at_end = 0;
        while (zeros_at_end < count && samples[count - 1 - zeros_at_end] == 0) ++zeros_at_end;
        zeros_ = zeros_at_end == count ? zeros_ + count : zeros_at_end;
        Store(samples, kept);
    } else {
        for (uint32_t i = 0; i < count;) {
            uint32_t end;
            if (samples[i] != 0) {
                end = RunEnd(samples, i, count, false);
                zeros_ = 0;
                const uint32_t kept = KeepUpToLimit(end - i);
                if (kept > 0 && first_sound == kNone) first_sound = taken_ + waiting_;
                Store(samples + i, kept);
            } else {
                end = RunEnd(samples, i, count, true);
                uint32_t run = end - i;
                // The zeros still kept as part of a sound, up to the limit.
                const uint32_t kept_zeros = zeros_ < kKeptZeros ? kKeptZeros - zeros_ : 0;
                const uint32_t in_sound = run < kept_zeros ? run : kept_zeros;
                zeros_ += in_sound;
                run -= in_sound;
                StoreZeros(KeepUpToLimit(in_sound));
                // The rest: kept while the lead does not wait (never past the limit, which
                // the lead never exceeds), then given up.
                if (run > 0) {
                    zeros_ += run;
                    const uint32_t short_of = waiting_ < lead_ ? lead_ - waiting_ : 0;
                    const uint32_t filled = run < short_of ? run : short_of;
                    StoreZeros(KeepUpToLimit(filled));
                    if (filled < run) pinned_lead_ = lead_;
                }
            }
            i = end;
        }
    }
    if (first_sound != kNone) sounded_ = true;
    if (zeros_ > kKeptZeros) {
        if (waiting_ < lead_) StoreZeros(lead_ - waiting_);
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
    const uint32_t first = have < kCapacity - head_ ? have : kCapacity - head_;
    std::memcpy(out, ring_ + head_, first * sizeof *out);
    if (first < have) std::memcpy(out + first, ring_, (have - first) * sizeof *out);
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
