// A networked match's outputs as its frames are played, taken back and played again, then
// confirmed: every frame reaches the frame log, the recording and the WAV file once, as the
// confirmed game made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/session/match_outputs.h"
#include "support/test_support.h"

namespace {

using host::MatchOutputs;

// A block of n samples, each the value v.
struct Block {
    std::vector<int16_t> samples;
    pc::AudioBlock block;
    Block(uint32_t n, int16_t v) : samples(n, v) {
        block.samples = samples.data();
        block.count = n;
        block.rate_hz = 22050;
    }
};

// One frame as the session passes it: its picture, its input point with keys fed there,
// a Delay's point, and sound made until the next frame's picture (v: its samples' value)
// and more while that picture is shown, before the next frame's point.
void PlayFrame(MatchOutputs& outputs, uint32_t frame, const std::vector<uint8_t>& keys, int16_t v) {
    outputs.Picture(frame, 0x1000 + frame);
    outputs.Point(true, frame);
    outputs.Keys(keys, false);
    outputs.Point(false, frame);
    outputs.Audio(Block(10, v).block);
    outputs.Picture(frame + 1, 0x1000 + frame + 1);
    outputs.Audio(Block(5, v).block);
}

struct Files {
    support::TempDir dir;
    host::FrameLog log;
    host::Recorder recorder;
    host::WavWriter wav;
    Files() {
        EXPECT_TRUE(log.Open(dir.path() + "/frames.log"));
        EXPECT_TRUE(recorder.Open(dir.path() + "/input.rec"));
        EXPECT_TRUE(wav.Open(dir.path() + "/sound.wav"));
    }
    void Close() {
        EXPECT_EQ(log.Close(), "");
        EXPECT_EQ(recorder.Finish(), "");
        EXPECT_EQ(wav.Close(), "");
    }
};

// The samples of a WAV file after its 44-byte header.
std::vector<int16_t> Samples(const std::string& wav) {
    std::vector<int16_t> out((wav.size() - 44) / 2);
    std::memcpy(out.data(), wav.data() + 44, out.size() * 2);
    return out;
}

TEST(MatchOutputs, FramesPlayedAgainReplaceWhatTheyFirstMadeAndEachGoesOutOnceConfirmed) {
    Files taken_back, straight;
    {
        // Frames 10 to 13, then back to 11 (its keys came otherwise), 11 to 13 again.
        MatchOutputs outputs;
        outputs.Point(true, 10);
        outputs.Audio(Block(3, 1).block);
        for (uint32_t f = 11; f <= 13; ++f) PlayFrame(outputs, f, {0x11}, 7);
        outputs.Restored(11);
        outputs.Keys({0x1F}, false);
        outputs.Point(false, 11);
        outputs.Audio(Block(10, 2).block);
        outputs.Picture(12, 0x1000 + 12);
        outputs.Audio(Block(5, 2).block);
        for (uint32_t f = 12; f <= 13; ++f) PlayFrame(outputs, f, {}, 3);
        outputs.Confirm(12, taken_back.log, taken_back.recorder, taken_back.wav);
        outputs.Confirm(14, taken_back.log, taken_back.recorder, taken_back.wav);
    }
    {
        // The same frames as the corrected keys make them, never taken back.
        MatchOutputs outputs;
        outputs.Point(true, 10);
        outputs.Audio(Block(3, 1).block);
        PlayFrame(outputs, 11, {0x1F}, 2);
        for (uint32_t f = 12; f <= 13; ++f) PlayFrame(outputs, f, {}, 3);
        outputs.Confirm(14, straight.log, straight.recorder, straight.wav);
    }
    taken_back.Close();
    straight.Close();
    EXPECT_EQ(taken_back.dir.Read("frames.log"), straight.dir.Read("frames.log"));
    EXPECT_EQ(taken_back.dir.Read("frames.log"), "11 0000100b\n12 0000100c\n13 0000100d\n");
    EXPECT_EQ(taken_back.dir.Read("input.rec"), straight.dir.Read("input.rec"));
    EXPECT_NE(taken_back.dir.Read("input.rec").find("byte 1F"), std::string::npos);
    EXPECT_EQ(taken_back.dir.Read("input.rec").find("byte 11"), std::string::npos);
    const std::vector<int16_t> sound = Samples(taken_back.dir.Read("sound.wav"));
    EXPECT_EQ(sound, Samples(straight.dir.Read("sound.wav")));
    // The first frame's 3, the corrected frame's 15, then 15 for each later one.
    EXPECT_EQ(sound.size(), 3u + 15u + 15u + 15u);
    EXPECT_EQ(std::count(sound.begin(), sound.end(), int16_t(7)), 0);
}

TEST(MatchOutputs, OnlyConfirmedFramesGoOut) {
    Files files;
    MatchOutputs outputs;
    outputs.Point(true, 20);
    PlayFrame(outputs, 21, {0x20}, 4);
    PlayFrame(outputs, 22, {}, 4);
    outputs.Confirm(21, files.log, files.recorder, files.wav);
    EXPECT_FALSE(outputs.Empty());
    files.Close();
    // Frame 20's unit (its point, no picture: that came before the match) and nothing else.
    EXPECT_EQ(files.dir.Read("frames.log"), "");
    EXPECT_EQ(files.dir.Read("input.rec").find("byte 20"), std::string::npos);
}

}  // namespace
