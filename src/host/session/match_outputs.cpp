/*
 * Queues output in one unit per frame, oldest first, until Confirm writes it out. Picture or a
 * frame's Point opens a unit; Keys, Audio and further points add to units already queued, and are
 * dropped when there are none. Restored cuts the queue back so that frames played again fill it
 * afresh.
 */
#include "host/session/match_outputs.h"

namespace host {

MatchOutputs::Unit& MatchOutputs::UnitOf(uint32_t frame) {
    if (units_.empty() || units_.back().frame != frame) {
        units_.emplace_back();
        units_.back().frame = frame;
    }
    return units_.back();
}

void MatchOutputs::Picture(uint32_t frame, uint32_t crc) {
    Unit& unit = UnitOf(frame);
    unit.has_picture = true;
    unit.crc = crc;
}

void MatchOutputs::Point(bool frame_point, uint32_t frame) {
    if (frame_point) {
        UnitOf(frame).points = 1;
        point_frame_ = frame;
    } else if (!units_.empty()) {
        ++units_.back().points;
    }
}

void MatchOutputs::Keys(const std::vector<uint8_t>& bytes, bool close) {
    if (units_.empty()) return;
    Unit& unit = units_.back();
    unit.keys.insert(unit.keys.end(), bytes.begin(), bytes.end());
    unit.close = unit.close || close;
}

void MatchOutputs::Audio(const pc::AudioBlock& block) {
    // While frame 8's picture is queued but its point has not passed, point_frame_ is still 7 and
    // sound joins unit 7, the second from the end.
    if (units_.empty() || block.count == 0) return;
    // The sound up to a frame's input point is the frame before's: the time of showing the
    // frame passes before its point, where the machine may be taken back to.
    Unit& unit = units_.back().frame == point_frame_ || units_.size() == 1 ? units_.back() : units_[units_.size() - 2];
    std::vector<Sound>& sound = unit.sound;
    if (sound.empty() || sound.back().rate_hz != block.rate_hz) sound.push_back({block.rate_hz, {}});
    sound.back().samples.insert(sound.back().samples.end(), block.samples, block.samples + block.count);
}

void MatchOutputs::Restored(uint32_t frame) {
    point_frame_ = frame;
    while (!units_.empty() && units_.back().frame > frame) units_.pop_back();
    if (units_.empty() || units_.back().frame != frame) return;
    // The picture and the frame's own point came before the restored state, so they stay, the
    // point as a count of 1; the rest is made again.
    Unit& unit = units_.back();
    unit.keys.clear();
    unit.close = false;
    unit.points = 1;
    unit.sound.clear();
}

void MatchOutputs::Confirm(uint32_t before, FrameLog& log, Recorder& recorder, WavWriter& wav) {
    while (!units_.empty() && units_.front().frame < before) {
        const Unit& unit = units_.front();
        if (unit.has_picture) log.AppendCrc(unit.frame, unit.crc);
        for (uint32_t i = 0; i < unit.points; ++i) {
            recorder.Point();
            // Keys and close belong to the unit's first point: three points with keys are written
            // as point, keys, point, point.
            if (i > 0) continue;
            if (!unit.keys.empty()) recorder.Keys(unit.keys);
            if (unit.close) recorder.Close();
        }
        for (const Sound& s : unit.sound) wav.Write(s.samples.data(), uint32_t(s.samples.size()), s.rate_hz);
        units_.pop_front();
    }
}

}  // namespace host
