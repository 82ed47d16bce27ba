// A host that plays a program twice: once plainly, keeping each frame's CRC and every sample
// of sound, and once with rollbacks, as online play would make them. In the second run it
// saves the machine at every frame's input point and, at each new frame, goes back some
// frames, restores the state saved there and runs forward again to the present. Every frame
// and every sample of sound that a re-run makes is checked against the plain run at once.
//
// The keys of the savable stretch's frame k (fed at its input point, k = 0 for the first)
// come from a table both runs share; keys for console reads outside it from a queue. With
// wrong_guesses set, the rollback run feeds each new frame first with other keys (as a
// guess at the other player's would be) and corrects them by the next rollback: only what
// a run from corrected keys makes is checked then.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "support/menu_match.h"

namespace support {

class RollbackHost : public pc::Host {
public:
    static constexpr int kRing = 17;   // a save for each of the last 16 frames and the present

    // Keys of a frame, by its place in the savable stretch (0 for the first).
    std::function<std::vector<uint8_t>(uint32_t frame)> keys = [](uint32_t) { return std::vector<uint8_t>{}; };
    // Keys for the console's reads, one make and break each time a read waits; none left ends
    // the program as an exhausted script does.
    std::vector<uint8_t> console_keys;
    // The depths to go back by at a new frame (each at most 16), in order.
    std::function<std::vector<int>(uint32_t frame)> depths = [](uint32_t) { return std::vector<int>{}; };
    bool wrong_guesses = false;
    // Called at the first savable frame of the rollback run, before its save.
    std::function<void()> at_first_savable;

    // The plain run's results, which the rollback run is checked against.
    std::map<uint32_t, uint32_t> plain_crcs;   // frame number -> CRC
    std::vector<int16_t> plain_audio;

    // What the run made.
    std::map<uint32_t, uint32_t> crcs;         // the last CRC of each frame number
    std::vector<int16_t> audio;                // every sample, re-runs written over the first
    int rollbacks = 0, rerun_frames = 0, checked_frames = 0, restore_failures = 0;
    uint64_t checked_samples = 0, frame_mismatches = 0, sample_mismatches = 0;
    uint32_t first_savable = 0;                // the first savable frame

    void StartRollbackRun() {
        rolling_ = true;
        first_savable = 0;
        console_at_ = 0;
        ring_.clear();
        ring_.resize(kRing);
        now_us_ = 0;
        audio_at_ = 0;
        frontier_ = 0;
        crcs.clear();
        audio.clear();
    }

    uint64_t NowMicros() override { return now_us_; }
    uint32_t TimeOfDayHundredths() override { return uint32_t(now_us_ / 10000); }
    void Delay(uint32_t ms) override { now_us_ += uint64_t(ms) * 1000; }
    void DisplayChanged(const pc::DisplayView&) override {}
    void ProgramEnding(int) override {}

    void FrameShown(const pc::DisplayView& view, uint32_t frame_number) override {
        frame_ = frame_number;
        const uint32_t crc = uint32_t(crc32(0L, view.pixels, pc::kScreenBytes));
        if (!rolling_) {
            plain_crcs[frame_number] = crc;
            return;
        }
        crcs[frame_number] = crc;
        if (!tainted_) {
            ++checked_frames;
            if (plain_crcs.count(frame_number) == 0 || plain_crcs[frame_number] != crc) ++frame_mismatches;
        }
    }

    void AudioOut(const pc::AudioBlock& block) override {
        if (!rolling_) {
            plain_audio.insert(plain_audio.end(), block.samples, block.samples + block.count);
            return;
        }
        for (uint32_t i = 0; i < block.count; ++i, ++audio_at_) {
            if (audio_at_ < audio.size()) {
                audio[audio_at_] = block.samples[i];
            } else {
                audio.push_back(block.samples[i]);
            }
            if (tainted_) continue;
            ++checked_samples;
            if (audio_at_ >= plain_audio.size() || plain_audio[audio_at_] != block.samples[i]) ++sample_mismatches;
        }
    }

    void InputPoint(pc::InputPointKind kind) override {
        if (kind == pc::InputPointKind::KeyWait) return AnswerConsoleRead(console_keys, console_at_);
        if (kind != pc::InputPointKind::Frame || !pc::CanSaveState()) return;
        if (first_savable == 0) {
            first_savable = frame_;
            if (rolling_ && at_first_savable) at_first_savable();
        }
        if (!rolling_) return Feed(keys(frame_ - first_savable));
        Slot& slot = ring_[frame_ % kRing];
        ASSERT_TRUE(pc::SaveState(slot.machine));
        slot.audio_at = audio_at_;
        if (frame_ > frontier_) {
            // A new frame: the rollbacks it makes, then (after them) its own keys.
            frontier_ = frame_;
            pending_ = depths(frame_);
            next_ = 0;
        }
        if (frame_ == frontier_ && next_ < pending_.size()) {
            // No further back than the first save (the first frames of a run go back less).
            int depth = pending_[next_++];
            if (uint32_t(depth) > frame_ - first_savable) depth = int(frame_ - first_savable);
            const uint32_t back = frame_ - uint32_t(depth);
            if (depth >= 1 && depth < kRing) {
                Slot& from = ring_[back % kRing];
                if (!pc::RestoreState(from.machine) || from.machine.FrameNumber() != back) {
                    ++restore_failures;
                } else {
                    ++rollbacks;
                    rerun_frames += depth;
                    now_us_ = from.machine.NowMicros();
                    audio_at_ = from.audio_at;
                    frame_ = back;
                    tainted_ = false;
                    return Feed(keys(back - first_savable));
                }
            }
        }
        if (frame_ == frontier_ && wrong_guesses) {
            // A guess that the next rollback corrects: nothing that follows is checked until then.
            tainted_ = true;
            return Feed(Guess(frame_ - first_savable));
        }
        Feed(keys(frame_ - first_savable));
    }

private:
    struct Slot {
        pc::SavedMachine machine;
        uint64_t audio_at = 0;
    };

    static void Feed(const std::vector<uint8_t>& bytes) {
        for (const uint8_t b : bytes) pc::FeedKeyboard(b);
    }

    // Other keys than the frame's: those of a frame further on.
    std::vector<uint8_t> Guess(uint32_t frame) { return keys(frame + 7); }

    size_t console_at_ = 0;
    bool rolling_ = false;
    bool tainted_ = false;
    std::vector<Slot> ring_;
    uint64_t now_us_ = 0;
    uint64_t audio_at_ = 0;
    uint32_t frame_ = 0;
    uint32_t frontier_ = 0;
    std::vector<int> pending_;
    size_t next_ = 0;
};

}  // namespace support
