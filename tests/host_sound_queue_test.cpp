// The queue between the card and the audio device: what it keeps, what it gives up, and
// what the device gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/window/sound_queue.h"

namespace {

using host::SoundQueue;

std::vector<int16_t> Tone(uint32_t count, int16_t first = 1) {
    std::vector<int16_t> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = int16_t(first + int16_t(i % 1000));
    return v;
}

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
    EXPECT_EQ(q.Put(block.data(), 100), SoundQueue::kNone) << "silence has no sound in it";
    // The first put keeps its first zeros, a run too short to give up, and no more; of the
    // second put's 50 zeros before the sound none is kept.
    const uint64_t place = q.Put(block.data() + 100, 100);
    EXPECT_EQ(place, SoundQueue::kKeptZeros);
    const std::vector<int16_t> out = Take(q, 80);
    EXPECT_EQ(out[place], 1234);
    EXPECT_EQ(out[place - 1], 0);
    EXPECT_EQ(q.Taken(), 80u);
    // Later places count from the start, past everything taken.
    const std::vector<int16_t> more = Tone(10, 50);
    const uint64_t end = q.Taken() + q.Waiting();
    EXPECT_EQ(q.Put(more.data(), 10), end);
}

TEST(SoundQueue, TheDeviceWaitsForALeadAfterRunningShortAndGetsEverySampleInOrder) {
    SoundQueue q;
    q.Reset(100, 1000);
    const std::vector<int16_t> tone = Tone(60);
    q.Put(tone.data(), 60);
    uint32_t short_by = 99;
    EXPECT_EQ(Take(q, 32, &short_by), std::vector<int16_t>(32, 0)) << "still filling";
    EXPECT_EQ(short_by, 0u) << "filling is not running short";
    EXPECT_EQ(q.Waiting(), 60u);
    q.Put(tone.data(), 60);
    std::vector<int16_t> got = Take(q, 100, &short_by);
    EXPECT_EQ(short_by, 0u);
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 60), tone);
    EXPECT_EQ(std::vector<int16_t>(got.begin() + 60, got.end()),
              std::vector<int16_t>(tone.begin(), tone.begin() + 40));
    // 20 left: a take of 50 runs 30 short, and the queue fills to a lead again.
    got = Take(q, 50, &short_by);
    EXPECT_EQ(short_by, 30u);
    EXPECT_EQ(got[19], tone[59]);
    EXPECT_EQ(got[20], 0);
    q.Put(tone.data(), 60);
    EXPECT_EQ(Take(q, 10, &short_by), std::vector<int16_t>(10, 0));
    EXPECT_EQ(short_by, 0u);
    EXPECT_EQ(q.Taken(), 120u);
}

TEST(SoundQueue, TheRingKeepsOrderThroughManyTurns) {
    SoundQueue q;
    q.Reset(0, SoundQueue::kCapacity);
    int16_t next_put = 1, next_taken = 1;
    for (int turn = 0; turn < 40; ++turn) {
        std::vector<int16_t> chunk(3001);
        for (int16_t& s : chunk) {
            s = next_put;
            next_put = int16_t(next_put % 30000 + 1);
        }
        q.Put(chunk.data(), uint32_t(chunk.size()));
        for (const int16_t s : Take(q, 2999)) {
            ASSERT_EQ(s, next_taken) << "turn " << turn;
            next_taken = int16_t(next_taken % 30000 + 1);
        }
    }
    EXPECT_EQ(q.Waiting(), 40u * 2);
    EXPECT_EQ(q.Taken(), 40u * 2999);
}

}  // namespace
