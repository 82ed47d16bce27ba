// The queue between the card and the audio device: what it keeps, what it gives up, and
// what the device gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/window/sound_queue.h"

namespace {

using host::SoundQueue;

// Samples count up from first and start over after 1000. With the default first of 1 none of them
// is 0, so the queue cannot mistake a part of the tone for silence.
std::vector<int16_t> Tone(uint32_t count, int16_t first = 1) {
    std::vector<int16_t> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = int16_t(first + int16_t(i % 1000));
    return v;
}

// The buffer is filled with -1 beforehand, so a sample the queue failed to write shows up and is
// not confused with the silence it writes as 0. The queue's return value is how many samples it
// ran short.
std::vector<int16_t> Take(SoundQueue& q, uint32_t count, uint32_t* short_by = nullptr) {
    std::vector<int16_t> out(count, -1);
    const uint32_t s = q.Take(out.data(), count);
    if (short_by != nullptr) *short_by = s;
    return out;
}

TEST(SoundQueue, LongSilenceIsBroughtToTheLeadAndSoundIsKeptUpToTheLimit) {
    struct Case {
        const char* what;
        std::vector<int16_t> already;   // put first
        std::vector<int16_t> put;
        uint32_t waiting;               // after both
    };
    // Each zero here stands alone between two sounding samples, so none belongs to a pause long
    // enough to give up, and all 500 must stay.
    std::vector<int16_t> alternating(500);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? 7 : 0;
    std::vector<int16_t> gaps;   // sound with pauses of kKeptZeros zeros
    for (int i = 0; i < 5; ++i) {
        gaps.insert(gaps.end(), 10, 5);
        gaps.insert(gaps.end(), SoundQueue::kKeptZeros, 0);
    }
    const Case cases[] = {
        {"silence from empty stops at the lead", {}, std::vector<int16_t>(1000, 0), 100},
        {"long silence short of the lead is lengthened to it", {},
         std::vector<int16_t>(SoundQueue::kKeptZeros + 1, 0), 100},
        {"so is sound followed by long silence", Tone(20),
         std::vector<int16_t>(SoundQueue::kKeptZeros + 1, 0), 100},
        {"a short pause after sound is not", Tone(20),
         std::vector<int16_t>(SoundQueue::kKeptZeros, 0), 20 + SoundQueue::kKeptZeros},
        {"silence after a lead is dropped, past a short run",
         std::vector<int16_t>(100, 0), std::vector<int16_t>(1000, 0), 100},
        {"the first zeros after sound are kept even past the lead", Tone(150),
         std::vector<int16_t>(1000, 0), 150 + SoundQueue::kKeptZeros},
        {"sound past the lead is kept", std::vector<int16_t>(100, 0), Tone(200), 300},
        {"zeros inside a waveform are kept", Tone(120), alternating, 620},
        {"pauses of the kept length inside sound are kept", Tone(120), gaps,
         uint32_t(120 + gaps.size())},
        {"sound stops at the limit", {}, Tone(900), 800},
        {"silence stops at the limit too", Tone(800), std::vector<int16_t>(10, 0), 800},
    };
    for (const Case& c : cases) {
        SoundQueue q;
        // The lead is 100 samples and the limit 800. A sounding put goes past the lead freely, 120
        // + 500 making 620, but 900 samples are cut at 800. Long silence is trimmed instead: after
        // 150 samples of tone, kKeptZeros of the 1000 zeros remain.
        q.Reset(100, 800);
        q.Put(c.already.data(), uint32_t(c.already.size()));
        q.Put(c.put.data(), uint32_t(c.put.size()));
        EXPECT_EQ(q.Waiting(), c.waiting) << c.what;
    }
}

TEST(SoundQueue, PutNamesTheDevicesPlaceOfItsFirstSoundAndTheDeviceGetsItThere) {
    SoundQueue q;
    q.Reset(40, 4000);
    std::vector<int16_t> block(200, 0);
    block[150] = 1234;
    // A put without a sounding sample has no place to report and returns kNone.
    EXPECT_EQ(q.Put(block.data(), 100), SoundQueue::kNone) << "silence has no sound in it";
    // The first put keeps its first zeros, a run too short to give up, and no more; of the
    // second put's 50 zeros before the sound none is kept.
    const uint64_t place = q.Put(block.data() + 100, 100);
    EXPECT_EQ(place, SoundQueue::kKeptZeros);
    // The place counts from the first sample the device ever takes. Nothing has been taken yet, so
    // here it is also an index into this buffer.
    const std::vector<int16_t> out = Take(q, 80);
    EXPECT_EQ(out[place], 1234);
    EXPECT_EQ(out[place - 1], 0);
    EXPECT_EQ(q.Taken(), 80u);
    // Later places count from the start, past everything taken.
    const std::vector<int16_t> more = Tone(10, 50);
    // Taken plus waiting, read before the put, is the place the next sample will have. The new
    // tone sounds from its first sample, so the put must return exactly this.
    const uint64_t end = q.Taken() + q.Waiting();
    EXPECT_EQ(q.Put(more.data(), 10), end);
}

TEST(SoundQueue, AGapInSoundIsCountedWholeAndLengthensTheLead) {
    SoundQueue q;
    q.Reset(100, 1000);
    const std::vector<int16_t> tone = Tone(60);
    q.Put(tone.data(), 60);
    uint32_t short_by = 99;
    EXPECT_EQ(Take(q, 32, &short_by), std::vector<int16_t>(32, 0)) << "still filling";
    EXPECT_EQ(short_by, 0u) << "filling before the first sound is no gap";
    EXPECT_EQ(q.Waiting(), 60u);
    q.Put(tone.data(), 60);
    std::vector<int16_t> got = Take(q, 100, &short_by);
    EXPECT_EQ(short_by, 0u);
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 60), tone);
    EXPECT_EQ(std::vector<int16_t>(got.begin() + 60, got.end()),
              std::vector<int16_t>(tone.begin(), tone.begin() + 40));
    // 20 left: a take of 50 runs 30 short in the middle of the sound, and the lead grows
    // by the buffer and the shortfall.
    got = Take(q, 50, &short_by);
    EXPECT_EQ(short_by, 30u);
    EXPECT_EQ(got[19], tone[59]);
    EXPECT_EQ(got[20], 0);
    EXPECT_EQ(q.Lead(), 100u + 50 + 30);
    // Until that lead waits, the device plays silence where the sound should be: counted.
    q.Put(tone.data(), 60);
    EXPECT_EQ(Take(q, 10, &short_by), std::vector<int16_t>(10, 0));
    EXPECT_EQ(short_by, 10u);
    q.Put(tone.data(), 60);
    q.Put(tone.data(), 60);
    EXPECT_EQ(q.Waiting(), 180u);
    got = Take(q, 10, &short_by);
    EXPECT_EQ(short_by, 0u);
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.end()), std::vector<int16_t>(tone.begin(), tone.begin() + 10));
    EXPECT_EQ(q.Taken(), 130u);
}

TEST(SoundQueue, SilenceThatComesLateIsNoGapAndSamplesPastTheLimitAreCounted) {
    SoundQueue q;
    q.Reset(100, 300);
    const std::vector<int16_t> tone = Tone(150);
    const std::vector<int16_t> silence(200, 0);
    q.Put(tone.data(), 150);
    q.Put(silence.data(), 200);   // the sound ends: the silence after it is brought to the lead
    uint32_t short_by = 99;
    Take(q, 150, &short_by);
    Take(q, 100, &short_by);
    EXPECT_EQ(short_by, 0u);
    // The card's next silence comes late: the device plays made-up silence, which is no gap.
    Take(q, 100, &short_by);
    EXPECT_EQ(short_by, 0u);
    EXPECT_EQ(q.Lead(), 100u) << "no gap, no longer lead";
    // The device stops taking: what does not fit under the limit is given up, each sample
    // counted; silence past the lead is not sound given up.
    q.Put(silence.data(), 200);
    EXPECT_EQ(q.Waiting(), 100u);
    EXPECT_EQ(q.Dropped(), 0u);
    q.Put(tone.data(), 150);
    q.Put(tone.data(), 150);
    EXPECT_EQ(q.Waiting(), 300u);
    EXPECT_EQ(q.Dropped(), 100u);
    q.Put(Tone(7).data(), 7);
    EXPECT_EQ(q.Dropped(), 107u);
}

// The device takes a buffer every period; the card's output comes in pieces, each as the
// program's thread gets its turn. One step of both at a time, in samples.
struct Machine {
    SoundQueue q;
    uint32_t buffer = 88;
    uint64_t missing = 0;
    uint64_t takes = 0;
    int16_t next = 1;
    // The card sounds throughout: a tone that never passes through zero.
    void Put(uint32_t count) {
        std::vector<int16_t> piece(count);
        for (int16_t& s : piece) {
            s = next;
            next = int16_t(next % 3000 + 1);
        }
        q.Put(piece.data(), count);
    }
    void TakeOne() {
        std::vector<int16_t> out(buffer);
        missing += q.Take(out.data(), buffer);
        ++takes;
    }
};

TEST(SoundQueue, TheLeadShrinksSlowlyToTheLeastThatPlaysWithoutGapsAndGrowsAfterOne) {
    // The card's output arrives every 4 samples' worth of time, 44 at a time (a piece every
    // 2 ms at 22 kHz); the device takes 88 every 88 samples' time. Sound from the start.
    SoundQueue::LeadRule rule;
    rule.least = 88 + 44;
    rule.margin = 44;
    rule.step = 22;
    rule.window = 22000 / 4;
    Machine m;
    m.q.Reset(88 + 220, 4400, rule);
    // A steady program: the lead comes down, a step a window, to where the queue still keeps
    // the margin before each take, and stays there.
    uint32_t last_lead = m.q.Lead();
    int shrinks = 0;
    for (uint32_t t = 0; t < 22000 * 20; ++t) {
        if (t % 44 == 0) m.Put(44);
        if (t % 88 == 87) m.TakeOne();
        if (m.q.Lead() != last_lead) {
            EXPECT_LE(last_lead - m.q.Lead(), rule.step) << "at " << t;
            EXPECT_LT(m.q.Lead(), last_lead) << "a steady program never lengthens it";
            last_lead = m.q.Lead();
            ++shrinks;
        }
    }
    EXPECT_EQ(m.missing, 0u);
    EXPECT_GE(shrinks, 3);
    EXPECT_GE(m.q.Lead(), rule.least);
    EXPECT_LE(m.q.Lead(), rule.least + rule.step);
    // The program stalls for 400 samples' time once: the device goes without, and the lead
    // grows at once by more than a buffer. Every sample the device plays from here on is
    // either the card's or counted as missing: the shortfall and the silence of the refill.
    const uint32_t before = m.q.Lead();
    const uint64_t takes_before = m.takes, taken_before = m.q.Taken();
    uint64_t t = 0;
    for (; t < 400; ++t) {
        if (t % 88 == 87) m.TakeOne();
    }
    m.Put(400);
    EXPECT_GT(m.missing, 0u);
    EXPECT_GE(m.q.Lead(), before + m.buffer);
    for (; t < 400 + 22000; ++t) {
        if (t % 44 == 0) m.Put(44);
        if (t % 88 == 87) m.TakeOne();
    }
    EXPECT_EQ((m.takes - takes_before) * m.buffer, (m.q.Taken() - taken_before) + m.missing);
    // One gap, then steady again: it did not go short a second time.
    EXPECT_LE(m.missing, uint64_t(before + 3 * m.buffer + 400));
}

TEST(SoundQueue, TheRingKeepsOrderThroughManyTurns) {
    SoundQueue q;
    // With a lead of 0 the first take is served at once, and the limit is the whole capacity.
    q.Reset(0, SoundQueue::kCapacity);
    int16_t next_put = 1, next_taken = 1;
    for (int turn = 0; turn < 40; ++turn) {
        std::vector<int16_t> chunk(3001);
        for (int16_t& s : chunk) {
            s = next_put;
            // The values run from 1 to 30000 and start over. They fit in 16 bits and leave out 0,
            // so the silence rules cannot drop one and break the sequence.
            next_put = int16_t(next_put % 30000 + 1);
        }
        q.Put(chunk.data(), uint32_t(chunk.size()));
        for (const int16_t s : Take(q, 2999)) {
            ASSERT_EQ(s, next_taken) << "turn " << turn;
            next_taken = int16_t(next_taken % 30000 + 1);
        }
    }
    // Each turn puts 3001 samples and takes 2999, so two more stay behind each time: 80 after 40
    // turns, with 119960 taken.
    EXPECT_EQ(q.Waiting(), 40u * 2);
    EXPECT_EQ(q.Taken(), 40u * 2999);
}

// The queue's rule taken a sample at a time, the plainest way it can be said, with the
// device's side as the queue has it: what the queue, which puts a run at a time, must do.
class PlainQueue {
public:
    void Reset(uint32_t lead, uint32_t limit, const SoundQueue::LeadRule& rule) {
        limit_ = limit < SoundQueue::kCapacity ? limit : SoundQueue::kCapacity;
        rule_ = rule;
        if (rule_.least > limit_) rule_.least = limit_;
        lead_ = lead < rule_.least ? rule_.least : lead;
        if (lead_ > limit_) lead_ = limit_;
        pinned_ = lead_;
    }
    uint64_t Put(const int16_t* samples, uint32_t count) {
        uint64_t first = SoundQueue::kNone;
        for (uint32_t i = 0; i < count; ++i) {
            const int16_t sample = samples[i];
            zeros_ = sample == 0 ? zeros_ + 1 : 0;
            if (sample == 0 && zeros_ > SoundQueue::kKeptZeros && ring_.size() >= lead_) {
                pinned_ = lead_;
            } else if (ring_.size() >= limit_) {
                ++dropped_;
            } else {
                if (sample != 0 && first == SoundQueue::kNone) first = taken_ + ring_.size();
                ring_.push_back(sample);
            }
        }
        if (first != SoundQueue::kNone) sounded_ = true;
        if (zeros_ > SoundQueue::kKeptZeros) {
            while (ring_.size() < lead_) ring_.push_back(0);
            pinned_ = lead_;
        }
        return first;
    }
    uint32_t Take(int16_t* out, uint32_t count) {
        const bool in_sound = sounded_ && zeros_ <= SoundQueue::kKeptZeros;
        if (!primed_ && ring_.size() < lead_) {
            for (uint32_t i = 0; i < count; ++i) out[i] = 0;
            return gap_ && in_sound ? count : 0;
        }
        if (!primed_) pinned_ = lead_;
        primed_ = true;
        gap_ = false;
        const uint32_t have = count < ring_.size() ? count : uint32_t(ring_.size());
        for (uint32_t i = 0; i < count; ++i) out[i] = i < have ? ring_[i] : 0;
        ring_.erase(ring_.begin(), ring_.begin() + have);
        taken_ += have;
        if (have == count) {
            if (in_sound) Steady(uint32_t(ring_.size()), count);
            return 0;
        }
        primed_ = false;
        if (!in_sound) return 0;
        lead_ = lead_ + 2 * count - have < limit_ ? lead_ + 2 * count - have : limit_;
        gap_ = true;
        window_taken_ = 0;
        window_spare_ = ~0u;
        return count - have;
    }
    uint32_t Waiting() const { return uint32_t(ring_.size()); }
    uint32_t Lead() const { return lead_; }
    uint64_t Dropped() const { return dropped_; }
    uint64_t Taken() const { return taken_; }

private:
    void Steady(uint32_t spare, uint32_t count) {
        const uint32_t ahead = pinned_ > lead_ ? pinned_ - lead_ : 0;
        spare = spare > ahead ? spare - ahead : 0;
        if (spare < window_spare_) window_spare_ = spare;
        window_taken_ += count;
        if (window_taken_ < rule_.window) return;
        if (rule_.step != 0 && window_spare_ > rule_.margin) {
            const uint32_t shorter = window_spare_ - rule_.margin < rule_.step ? window_spare_ - rule_.margin : rule_.step;
            lead_ = lead_ - shorter > rule_.least ? lead_ - shorter : rule_.least;
        }
        window_taken_ = 0;
        window_spare_ = ~0u;
    }
    std::vector<int16_t> ring_;
    uint64_t taken_ = 0, dropped_ = 0;
    uint32_t lead_ = 0, limit_ = 0, pinned_ = 0, zeros_ = 0;
    SoundQueue::LeadRule rule_;
    bool sounded_ = false, primed_ = false, gap_ = false;
    uint32_t window_taken_ = 0, window_spare_ = ~0u;
};

// Streams of every kind the card makes, in blocks of every length: sound, sound with short
// pauses, long silence, runs of zeros just at and past the kept ones, across the ring's end,
// with a device that takes in time, too slowly (the limit drops) and too fast (gaps).
TEST(SoundQueue, PutsARunAtATimeAsTheRuleDoesASampleAtATime) {
    struct Case {
        const char* what;
        uint32_t lead, limit;
        uint32_t take_every;    // a take after this many puts
        uint32_t take;          // samples a take
        uint32_t zero_run_most; // the longest run of zeros made
    };
    const Case cases[] = {
        {"in time, short pauses", 300, 4400, 2, 90, 70},
        {"in time, long silences", 300, 4400, 2, 90, 900},
        {"slow device: the limit drops", 200, 700, 5, 60, 300},
        {"fast device: gaps", 400, 4400, 1, 300, 200},
        {"the ring's whole size", 1000, SoundQueue::kCapacity, 3, 1500, 3000},
    };
    for (const Case& c : cases) {
        SoundQueue::LeadRule rule;
        rule.least = c.lead / 2;
        rule.margin = 20;
        rule.step = 11;
        rule.window = 400;
        SoundQueue q;
        q.Reset(c.lead, c.limit, rule);
        PlainQueue plain;
        plain.Reset(c.lead, c.limit, rule);
        std::mt19937 random(12345);
        std::vector<int16_t> block, got(c.take), want(c.take);
        for (int put = 0; put < 20000; ++put) {
            block.clear();
            const uint32_t length = random() % 400;
            while (block.size() < length) {
                // A run of sound or a run of zeros, some exactly the kept zeros long.
                const uint32_t kind = random() % 4;
                uint32_t run = kind == 0 ? SoundQueue::kKeptZeros + random() % 3 - 1 : 1 + random() % c.zero_run_most;
                const bool zero = kind < 2;
                for (; run > 0 && block.size() < length; --run) block.push_back(zero ? 0 : int16_t(1 + random() % 5000));
            }
            ASSERT_EQ(q.Put(block.data(), uint32_t(block.size())), plain.Put(block.data(), uint32_t(block.size())))
                << c.what << ", put " << put;
            ASSERT_EQ(q.Waiting(), plain.Waiting()) << c.what << ", put " << put;
            ASSERT_EQ(q.Dropped(), plain.Dropped()) << c.what << ", put " << put;
            if (put % c.take_every != 0) continue;
            ASSERT_EQ(q.Take(got.data(), c.take), plain.Take(want.data(), c.take)) << c.what << ", put " << put;
            ASSERT_EQ(got, want) << c.what << ", put " << put;
            ASSERT_EQ(q.Lead(), plain.Lead()) << c.what << ", put " << put;
            ASSERT_EQ(q.Taken(), plain.Taken()) << c.what << ", put " << put;
        }
    }
}

}  // namespace
