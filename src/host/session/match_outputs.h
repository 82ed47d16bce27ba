// A networked match's outputs, held frame by frame until the frame is confirmed (both
// sides' keys of it known and played): the frame's picture, the keys fed at its input point
// with the points passed until the next frame's, and the sound made from its point to the
// next frame's. A machine
// taken back to a frame drops what came after its picture; the frames played again bring
// it anew. Confirmed frames go to the frame log, the recording and the WAV file, in order,
// each once.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "host/session/frame_log.h"
#include "host/session/recorder.h"
#include "host/session/wav_writer.h"
#include "platform/host.h"

namespace host {

class MatchOutputs {
public:
    // A frame's picture, shown before its input point.
    void Picture(uint32_t frame, uint32_t crc);
    // An input point: a frame's starts its unit (the match's first starts one of its own:
    // its picture came before the match).
    void Point(bool frame_point, uint32_t frame);
    void Keys(const std::vector<uint8_t>& bytes, bool close);
    void Audio(const pc::AudioBlock& block);
    // The machine is as at frame's input point again.
    void Restored(uint32_t frame);
    // The units before frame, written out.
    void Confirm(uint32_t before, FrameLog& log, Recorder& recorder, WavWriter& wav);
    bool Empty() const { return units_.empty(); }

private:
    struct Sound {
        uint32_t rate_hz = 0;
        std::vector<int16_t> samples;
    };
    struct Unit {
        uint32_t frame = 0;
        bool has_picture = false;
        uint32_t crc = 0;
        std::vector<uint8_t> keys;
        bool close = false;
        uint32_t points = 0;
        std::vector<Sound> sound;
    };
    Unit& UnitOf(uint32_t frame);
    std::deque<Unit> units_;
    uint32_t point_frame_ = 0;   // the frame whose input point passed last
};

}  // namespace host
