#include "host/net/match_play.h"

#include <algorithm>

#include "host/session/frame_log.h"

namespace host::net {

namespace {

using Clock = std::chrono::steady_clock;

// A frame of a match as shipped (10 ms to show it, game speed 10): what the delay's choice
// and the pace count in.
constexpr uint32_t kFrameMsAsShipped = 20;
// The frames a correction may go back without the input delay's help.
constexpr uint32_t kFramesWithoutDelay = 8;
// A wait for the other side's keys shows its line after this long.
constexpr auto kWaitShownAfter = std::chrono::milliseconds(300);
// A side ahead of the other by more than a frame stretches its frames by this much per frame
// ahead, up to kMostSlowing frames' worth.
constexpr uint32_t kSlowUsPerFrame = 1000;
constexpr uint32_t kMostSlowing = 4;
// The rollbacks kept for the count of the last second's: more than a second can hold.
constexpr size_t kRecentRollbacks = 128;

const char* const kWaiting = "waiting for the other player";
const char* const kPeerPaused = "the other player paused";

}  // namespace

uint32_t DelayForRoundTrip(uint32_t round_trip_ms, uint32_t frame_ms) {
    if (frame_ms == 0) frame_ms = kFrameMsAsShipped;
    const uint32_t one_way_frames = (round_trip_ms / 2 + frame_ms - 1) / frame_ms;
    if (one_way_frames <= kFramesWithoutDelay) return 0;
    return std::min(kMaxInputDelay, one_way_frames - kFramesWithoutDelay);
}

MatchPlay::MatchPlay(MatchSink& session, Link& link, bool host, uint32_t delay, Role role)
    : session_(session), link_(link), host_(host), delay_setting_(delay), role_(std::move(role)) {
    for (Slot& slot : slots_) {
        slot.own.reserve(kMaxFrameInputBytes);
        slot.other.reserve(kMaxFrameInputBytes);
    }
}

bool MatchPlay::Point(pc::InputPointKind kind) {
    at_frame_point_ = kind == pc::InputPointKind::Frame;
    // A frame outside the savable stretch: the match was left on a way out of the program.
    if (active_ && at_frame_point_ && !pc::CanSaveState()) Abandon();
    if (!active_) {
        if (!at_frame_point_ || !pc::CanSaveState() || !link_.Playing()) return false;
        Start();
        return active_;
    }
    if (at_frame_point_) {
        point_frame_ = shown_;
        if (!Rerunning()) present_ = point_frame_;
    }
    return true;
}

void MatchPlay::Start() {
    // Each save takes its room once, before the first frame of the first match is saved.
    if (saves_.empty()) saves_.resize(kSaves);
    ++match_;
    first_ = present_ = point_frame_ = shown_;
    for (Slot& slot : slots_) slot.frame = 0;
    delay_ = delay_setting_ == kAutoDelay ? DelayForRoundTrip(link_.RoundTripMs(), kFrameMsAsShipped)
                                          : std::min(delay_setting_, kMaxInputDelay);
    pc::SavedMachine& first = SaveOf(first_);
    if (!pc::SaveState(first)) return;
    session_.StartMatchClock(first.NowMicros());
    own_queue_.clear();
    own_close_ = false;
    other_held_.clear();
    other_gone_ = false;
    fed_ = first_ - 1;
    confirmed_ = other_until_ = first_;
    other_present_ = 0;
    wrong_ = rerun_to_ = 0;
    // The frames of the input delay have no keys of this side's.
    for (uint32_t f = first_; f < first_ + delay_; ++f) Fresh(f).own_known = true;
    own_through_ = first_ + delay_ - 1;
    own_sent_ = first_ - 1;
    SendOwn(own_through_);
    active_ = true;
}

MatchPlay::Slot& MatchPlay::Fresh(uint32_t frame) {
    Slot& slot = SlotOf(frame);
    if (slot.frame != frame) {
        slot.frame = frame;
        slot.own.clear();
        slot.other.clear();
        slot.own_close = slot.other_close = slot.own_known = slot.other_known = slot.fed_other = false;
    }
    return slot;
}

void MatchPlay::Stop() {
    active_ = false;
    rerun_to_ = 0;
    session_.StopMatchClock();
    // Keys of this side's that no frame played took: they come after the match, in order.
    leftover_.clear();
    for (uint32_t f = point_frame_ + 1; f <= own_through_; ++f) {
        const Slot& slot = SlotOf(f);
        if (slot.frame == f) leftover_.insert(leftover_.end(), slot.own.begin(), slot.own.end());
    }
    leftover_.insert(leftover_.end(), own_queue_.begin(), own_queue_.end());
    own_queue_.clear();
}

void MatchPlay::Abandon() {
    if (!active_) return;
    Stop();
    leftover_.clear();
}

void MatchPlay::OwnKeys(const std::vector<uint8_t>& bytes) {
    own_queue_.insert(own_queue_.end(), bytes.begin(), bytes.end());
}

void MatchPlay::OwnClose() { own_close_ = true; }

void MatchPlay::SendOwn(uint32_t through) {
    for (uint32_t f = own_sent_ + 1; f <= through; ++f) {
        const Slot& slot = SlotOf(f);
        FrameInput input;
        input.match = match_;
        input.frame = f;
        input.delay = uint8_t(delay_);
        input.close = slot.own_close;
        input.bytes = slot.own;
        link_.Send(input);
    }
    own_sent_ = std::max(own_sent_, through);
}

void MatchPlay::TakeInput() {
    role_.poll();
    std::deque<FrameInput>& come = link_.Inputs();
    while (!come.empty()) {
        FrameInput input = std::move(come.front());
        come.pop_front();
        // Late input of an earlier match, or of frames after this one's end.
        if (input.match != match_ || input.frame < other_until_) continue;
        if (input.frame != other_until_) {
            link_.EndWith(EndKind::Malformed, "the other side's frames do not follow on", ByeReason::Malformed);
            break;
        }
        Slot& slot = Fresh(input.frame);
        slot.other = std::move(input.bytes);
        slot.other_close = input.close;
        slot.other_known = true;
        other_until_ = input.frame + 1;
        other_present_ = input.frame - std::min<uint32_t>(input.delay, input.frame);
        Known(input.frame);
    }
    if (link_.End().kind != EndKind::None && !other_gone_) PeerGone();
    if (other_gone_) {
        // Nothing more comes: every frame to be played has no keys of the other side's.
        while (other_until_ <= present_ + kMaxAhead) {
            Fresh(other_until_).other_known = true;
            ++other_until_;
        }
    }
}

void MatchPlay::Known(uint32_t frame) {
    const Slot& slot = SlotOf(frame);
    // A frame already fed with no keys of the other's was fed wrong if it had any.
    const bool guessed_wrong = frame <= fed_ && !slot.fed_other && (!slot.other.empty() || slot.other_close);
    if (guessed_wrong && (wrong_ == 0 || frame < wrong_)) wrong_ = frame;
}

void MatchPlay::PeerGone() {
    other_gone_ = true;
    gone_at_ = other_until_;
    // The other side lets go of the keys it held, at the first frame it did not send.
    std::set<uint16_t> held = other_held_;
    for (uint32_t f = confirmed_; f < other_until_; ++f) {
        const Slot& slot = SlotOf(f);
        if (slot.frame == f && slot.other_known) TrackHeld(held, slot.other);
    }
    Slot& slot = Fresh(other_until_);
    slot.other = ReleasesOf(held);
    slot.other_known = true;
    Known(other_until_);
    ++other_until_;
}

void MatchPlay::FramePointEnds() {
    if (!active_ || !at_frame_point_) return;
    at_frame_point_ = false;
    const uint32_t frame = point_frame_;
    if (!Rerunning()) {
        // This point's own keys belong to the frame the delay puts them at.
        const uint32_t at = frame + delay_;
        Slot& slot = Fresh(at);
        const size_t n = FrameKeyBytes(own_queue_, kMaxFrameInputBytes);
        slot.own.assign(own_queue_.begin(), own_queue_.begin() + long(n));
        own_queue_.erase(own_queue_.begin(), own_queue_.begin() + long(n));
        slot.own_close = own_close_ && host_;
        own_close_ = false;
        slot.own_known = true;
        own_through_ = at;
        SendOwn(at);
        // A side too far ahead of the other's keys waits for them.
        if (frame >= kMaxAhead) AwaitInputBefore(frame + 1 - kMaxAhead);
        TakeInput();
        if (wrong_ != 0 && wrong_ < frame) {
            RollBack(wrong_, frame);
            return;
        }
    }
    Save(frame);
    Feed(frame);
    if (Rerunning() && frame == rerun_to_) {
        rerun_to_ = 0;
        session_.Rerun(false);
    }
    if (!Rerunning()) {
        Confirm(std::min(other_until_, frame));
        KeepPace();
    }
}

void MatchPlay::Save(uint32_t frame) {
    pc::SaveState(SaveOf(frame));
    SlotOf(frame).points = role_.points();
}

void MatchPlay::Feed(uint32_t frame) {
    Slot& slot = Fresh(frame);
    slot.fed_other = slot.other_known;
    const std::vector<uint8_t> none;
    const std::vector<uint8_t>& other = slot.other_known ? slot.other : none;
    std::vector<uint8_t>& bytes = feed_;
    bytes.assign(host_ ? slot.own.begin() : other.begin(), host_ ? slot.own.end() : other.end());
    bytes.insert(bytes.end(), host_ ? other.begin() : slot.own.begin(), host_ ? other.end() : slot.own.end());
    const bool close = host_ ? slot.own_close : slot.other_known && slot.other_close;
    fed_ = frame;
    session_.Feed(bytes, close);
}

void MatchPlay::RollBack(uint32_t frame, uint32_t to) {
    pc::SavedMachine& save = SaveOf(frame);
    wrong_ = 0;
    if (save.FrameNumber() != frame || !pc::RestoreState(save)) {
        link_.EndWith(EndKind::Failed, "this side could not go back to frame " + std::to_string(frame),
                      ByeReason::Quit);
        return;
    }
    session_.SetMatchClock(save.NowMicros());
    role_.set_points(SlotOf(frame).points);
    session_.Restored(frame);
    ++counts_.rollbacks;
    counts_.longest_rerun = std::max(counts_.longest_rerun, to - frame);
    recent_rollbacks_.push_back(Clock::now());
    while (recent_rollbacks_.size() > kRecentRollbacks) recent_rollbacks_.pop_front();
    Feed(frame);
    if (frame < to) {
        rerun_to_ = to;
        session_.Rerun(true);
    }
}

void MatchPlay::AwaitInputBefore(uint32_t frame) {
    const auto since = Clock::now();
    auto playing_since = since;   // the other side neither paused nor silent since then
    bool shown = false;
    TakeInput();
    while (other_until_ < frame && !other_gone_) {
        const auto now = Clock::now();
        const auto waited = now - since;
        // A side that answers but sends no frames, unpaused, for as long as a silent one is
        // given, is no longer playing. A silent one is the connection's to give up.
        if (link_.PeerPaused() || link_.Silent()) playing_since = now;
        if (now - playing_since >= std::chrono::milliseconds(link_.timings().give_up_ms)) {
            link_.EndWith(EndKind::Lost, "the other player's keys stopped coming; the game goes on",
                          ByeReason::Lost);
            PeerGone();
            break;
        }
        if (waited >= kWaitShownAfter) {
            shown = true;
            if (!role_.status(link_.PeerPaused() ? kPeerPaused : kWaiting)) {
                // The player gave the wait up: the guest leaves (and goes no further); the
                // host's match goes on without its guest.
                role_.give_up();
                PeerGone();
                break;
            }
        }
        session_.IdleMs(1);
        TakeInput();
    }
    if (shown) role_.status("");
}

void MatchPlay::Confirm(uint32_t before) {
    for (uint32_t f = confirmed_; f < before; ++f) {
        const Slot& slot = SlotOf(f);
        if (slot.frame == f) TrackHeld(other_held_, slot.other);
        // Both sides compare the machine now and then, as at the frame's point (the first
        // frame's picture was compared before the match).
        const pc::SavedMachine& save = SaveOf(f);
        if (f != first_ && link_.ComparesFrame(f) && save.FrameNumber() == f)
            link_.OwnCrc(f, role_.frame_crc(f, save.SharedChecksum(Crc32)));
    }
    if (before > confirmed_) {
        counts_.frames += before - confirmed_;
        confirmed_ = before;
        session_.Confirm(before);
    }
    // A CRC of the other's may be ahead of this side's frames by its confirmed ones.
    link_.frames_shown = std::max(link_.frames_shown, present_ + kMaxInputDelay + 1);
}

bool MatchPlay::Ending() {
    if (!active_) return true;
    const uint32_t last = point_frame_;
    AwaitInputBefore(last + 1);
    if (wrong_ != 0 && wrong_ <= last) {
        RollBack(wrong_, std::max(present_, last));
        return false;
    }
    if (Rerunning()) {
        rerun_to_ = 0;
        session_.Rerun(false);
    }
    Confirm(last + 1);
    Stop();
    return true;
}

void MatchPlay::KeepPace() {
    if (other_present_ == 0) return;
    // The other side's present now: as its input said, and as far on as that took to come.
    const uint32_t travelled = link_.RoundTripMs() / 2 / kFrameMsAsShipped;
    const uint32_t other_now = other_present_ + travelled;
    if (present_ > other_now + 1)
        session_.SlowMatchClock(std::min(present_ - other_now, kMostSlowing) * kSlowUsPerFrame);
}

uint32_t MatchPlay::RollbacksPerSecond() const {
    const auto since = Clock::now() - std::chrono::seconds(1);
    return uint32_t(std::count_if(recent_rollbacks_.begin(), recent_rollbacks_.end(),
                                  [since](Clock::time_point at) { return at >= since; }));
}

}  // namespace host::net
