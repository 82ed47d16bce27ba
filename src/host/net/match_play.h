// A match both sides play. Each side runs the game itself: its own keys go in at once (after
// its input delay) and to the other side, tagged with their frame; the other side's keys,
// until they come, are taken to be none (every key as it was held). When they come and
// differ from that, the machine goes back to the frame they belong to and plays forward
// again to the present, within the frame's own time. Every frame is kept as it first
// played at the device (picture and sound); the frame log, the recording and the WAV file
// take each frame once it is confirmed, so that both sides write the same, as a local
// replay of the confirmed keys does.
//
// The match runs on a virtual clock of its own on each side, paced to real time; the side
// ahead slows a little until the other has caught up. The sound's timing is each side's
// own: what both sides compare of a confirmed frame is what the frames alone make.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/net/net_session.h"
#include "host/session/online_play.h"
#include "platform/machine.h"

namespace host::net {

// The input delay chosen from the round trip: none unless the other side's keys would come
// later than most of the frames a correction may go back.
constexpr uint32_t kAutoDelay = UINT32_MAX;
uint32_t DelayForRoundTrip(uint32_t round_trip_ms, uint32_t frame_ms);


class MatchPlay {
public:
    // The figures of the matches played so far.
    struct Counts {
        uint64_t rollbacks = 0;
        uint32_t longest_rerun = 0;   // frames
        uint64_t frames = 0;
    };

    // What a role of online play lends the match: its count of points, which goes back with
    // a restored machine, and the line shown while the match waits ("" when it is over;
    // false when the player gave up the wait).
    struct Role {
        std::function<uint64_t()> points;
        std::function<void(uint64_t)> set_points;
        std::function<bool(const std::string&)> status;
        // Serves the connection, without waiting.
        std::function<void()> poll;
        // The player gave up a wait for the other side (closed the window, or a signal).
        std::function<void()> give_up;
        // The CRC this side sends for a frame (tests make one wrong).
        std::function<uint32_t(uint32_t frame, uint32_t crc)> frame_crc;
    };

    // host: this side plays the host's player (its keys go first at each frame).
    // delay: the input delay in frames, or kAutoDelay.
    MatchPlay(MatchSink& session, Link& link, bool host, uint32_t delay, Role role);
    MatchPlay(const MatchPlay&) = delete;
    MatchPlay& operator=(const MatchPlay&) = delete;

    bool Active() const { return active_; }
    bool Rerunning() const { return rerun_to_ != 0; }
    // An input point: a match starts at its first frame's (where the machine can be
    // saved) while the other side is there to play it. True for every point of a match.
    bool Point(pc::InputPointKind kind);
    // The session's own keys and close button in a match, for the frame its delay puts them
    // at.
    void OwnKeys(const std::vector<uint8_t>& bytes);
    void OwnClose();
    // The end of a frame's input point: the frame is saved, put right when the other side's
    // keys show it went otherwise, and its keys fed.
    void FramePointEnds();
    // The program leaves the match: true once its last frame is confirmed as played; false
    // when it was taken back to an earlier frame.
    bool Ending();
    // The program ends in the middle of the match: nothing more of it is played or written.
    void Abandon();
    // A frame was shown (before its input point).
    void Shown(uint32_t frame) { shown_ = frame; }
    // Keys of this side's that no frame of the match took, as it ended: they are this
    // side's first after it. Taken once.
    std::vector<uint8_t> TakeLeftover() { return std::exchange(leftover_, {}); }

    // The other side has gone, and every frame of its keys that came is played and confirmed.
    bool HasPlayedAllOfAGonePeer() const { return active_ && other_gone_ && confirmed_ >= gone_at_; }

    uint32_t Delay() const { return delay_; }
    uint32_t RollbacksPerSecond() const;
    const Counts& counts() const { return counts_; }

private:
    // Frames the machine may run ahead of the other side's keys: how far back a correction
    // may go.
    static constexpr uint32_t kMaxAhead = 16;
    static constexpr uint32_t kSaves = kMaxAhead + 2;
    static constexpr uint32_t kSlots = 64;

    struct Slot {
        uint32_t frame = 0;
        std::vector<uint8_t> own, other;
        bool own_close = false, other_close = false;
        bool own_known = false, other_known = false;
        bool fed_other = false;   // the other's keys were known when the frame was fed
        uint64_t points = 0;      // the role's count at the frame's point
    };
    Slot& SlotOf(uint32_t frame) { return slots_[frame % kSlots]; }
    // The frame's slot, emptied when it held another frame.
    Slot& Fresh(uint32_t frame);
    pc::SavedMachine& SaveOf(uint32_t frame) { return saves_[frame % kSaves]; }

    void Start();
    void Stop();
    // Takes the other side's frame input that has come; the earliest frame played that it
    // shows went otherwise.
    void TakeInput();
    // The other side's keys of frame came.
    void Known(uint32_t frame);
    // The other side has gone: its keys are let go, and none come after.
    void PeerGone();
    // Sends this side's input of the frames up to frame.
    void SendOwn(uint32_t through);
    // Feeds the frame's keys, in the order both sides feed them: the host's, then the guest's.
    void Save(uint32_t frame);
    void Feed(uint32_t frame);
    // Goes back to frame, where the other side's keys first differ, to play forward again
    // up to frame to.
    void RollBack(uint32_t frame, uint32_t to);
    // Waits until the other side's keys of the frames before frame have come, or it is gone.
    void AwaitInputBefore(uint32_t frame);
    // The frames before frame are confirmed: CRCs compared, units to the files.
    void Confirm(uint32_t frame);
    // Slows this side while it runs ahead of the other.
    void KeepPace();

    MatchSink& session_;
    Link& link_;
    const bool host_;
    const uint32_t delay_setting_;
    Role role_;
    std::vector<pc::SavedMachine> saves_;
    Slot slots_[kSlots];

    bool active_ = false;
    bool at_frame_point_ = false;
    uint32_t shown_ = 0;          // the last frame shown
    uint16_t match_ = 0;          // the session's matches, from 1
    uint32_t delay_ = 0;
    uint32_t first_ = 0;          // the match's first frame
    uint32_t present_ = 0;        // the frame of the latest point played for the first time
    uint32_t fed_ = 0;            // the frames up to this one have been fed in this run
    uint32_t point_frame_ = 0;    // the frame whose point is passing
    uint32_t rerun_to_ = 0;       // nonzero while frames are played again up to this one
    uint32_t own_through_ = 0;    // own input is known up to here
    uint32_t own_sent_ = 0;       // and sent up to here
    uint32_t other_until_ = 0;    // the other side's input is known before here
    uint32_t confirmed_ = 0;      // units before this frame are final
    uint32_t wrong_ = 0;          // nonzero: the earliest frame fed with a wrong guess
    uint32_t other_present_ = 0;  // the other side's present, as its latest input tells
    bool other_gone_ = false;
    uint32_t gone_at_ = 0;        // the first frame the other side sent no keys of
    std::set<uint16_t> other_held_;   // the other side's keys down, as confirmed
    std::deque<uint8_t> own_queue_;
    std::vector<uint8_t> feed_;
    std::vector<uint8_t> leftover_;
    bool own_close_ = false;
    Counts counts_;
    std::deque<std::chrono::steady_clock::time_point> recent_rollbacks_;
};

}  // namespace host::net
