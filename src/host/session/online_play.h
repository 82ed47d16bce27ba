// The session's part in online play, seen from the session: what it tells the network at
// each place online play takes part (the input point, a key delivery, a clock read, a
// frame, the close button and the end), and what the network asks of the session back.
// The network's ends implement OnlinePlay (net/net_play.h); the wiring attaches one to the
// session. A session with none attached plays alone (OfflinePlay).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace host {

// What online play asks of the session it plays in.
class NetPlaySink {
public:
    // Key bytes to the keyboard controller, recorded and streamed as the session's own.
    virtual void Deliver(const std::vector<uint8_t>& bytes) = 0;
    // The close button as the program sees it, recorded and streamed.
    virtual void DeliverClose() = 0;
    // A line of the network's for the player: on standard error; a window may show it too.
    // "" when the wait whose line was shown is over.
    virtual void ShowStatus(const std::string& line) = 0;
    // Called while the network keeps the program waiting (status: the line of the wait,
    // or ""): a window serves its events meanwhile. False when the player closed it.
    virtual bool NetWait(const std::string& status) = 0;
    // The program is ending: nothing more ends it again.
    virtual bool Ending() const = 0;
    virtual void SetEnding() = 0;

protected:
    ~NetPlaySink() = default;
};

// What online play asks of the session while both sides play a match (net/match_play.h):
// a clock of the match's own, the same on both sides and paced to real time; frames run
// again after a correction; the keys fed; the outputs held until the frames they belong
// to are confirmed. A unit of output is a frame's: its picture, then the keys fed at its
// input point, the points passed until the next frame's, and the sound made meanwhile.
class MatchSink {
public:
    // The match's clock starts at now_us, and is paced against real time from here on.
    virtual void StartMatchClock(uint64_t now_us) = 0;
    // The clock goes back (or on) to now_us with a restored machine; its pace stays.
    virtual void SetMatchClock(uint64_t now_us) = 0;
    // The next frame is stretched by this much of real time (the side ahead waits a little).
    virtual void SlowMatchClock(uint32_t us) = 0;
    // The match is over (every unit confirmed): the session's own clock goes on from the
    // match's, and its outputs are its own again.
    virtual void StopMatchClock() = 0;
    // While on, the frames played are played again: no input of the session's own, no
    // sound to the device, no picture presented but the last, no pace.
    virtual void Rerun(bool on) = 0;
    // Keys (and the host's close button) to the keyboard at this frame's input point,
    // recorded with its unit.
    virtual void Feed(const std::vector<uint8_t>& bytes, bool close) = 0;
    // The machine was restored at this frame's input point: the outputs after its picture go.
    virtual void Restored(uint32_t frame) = 0;
    // The units of the frames before this one are final: to the frame log, the recording
    // and the WAV file.
    virtual void Confirm(uint32_t before_frame) = 0;
    // Waits a little in real time, the window's events served (a match held up waiting for
    // the other side's keys).
    virtual void IdleMs(uint32_t ms) = 0;

protected:
    ~MatchSink() = default;
};

// What the session tells online play.
class OnlinePlay {
public:
    // The session is the guest's: its own keys go to the host (SendOwnKeys), and its close
    // button leaves the game (Leave).
    virtual bool Guest() const = 0;
    // The round trip to the other side, ms; nullopt offline and once the connection has
    // ended.
    virtual std::optional<uint32_t> RoundTripMs() const = 0;
    // An input point begins: true when it is a point of a match both sides play (from its
    // first frame on), whose input the match takes and records itself.
    virtual bool MatchPoint(pc::InputPointKind kind) { (void)kind; return false; }
    // While a match's frames are played again: the session takes no input of its own.
    virtual bool Rerunning() const { return false; }
    // Key bytes (or the host's close button) of the session's own in a match: the match
    // takes them for a frame to come; false outside one.
    virtual bool TakeOwnKeys(const std::vector<uint8_t>& bytes) { (void)bytes; return false; }
    virtual bool TakeOwnClose() { return false; }
    // The program leaves a match's frames: false when it was taken back to an earlier frame.
    virtual bool MatchEnding() { return true; }
    // The input delay of this side's own keys in a match (frames), and the rollbacks of
    // the last second; nullopt outside a match.
    struct MatchFigures {
        uint32_t delay = 0;
        uint32_t rollbacks_per_s = 0;
    };
    virtual std::optional<MatchFigures> Figures() const { return std::nullopt; }
    // An input point passes, after it is recorded.
    virtual void PointBegins() = 0;
    // After the point's script events and the session's own input.
    virtual void PointEnds() = 0;
    // Key bytes went to the keyboard.
    virtual void Delivered(const std::vector<uint8_t>& bytes) = 0;
    // The close button went to the program.
    virtual void CloseDelivered() = 0;
    // The time of day read, hundredths: what the program is to read.
    virtual uint32_t ClockRead(uint32_t hundredths) = 0;
    // A frame shown.
    virtual void FrameShown(uint32_t frame_number, const uint8_t* pixels) = 0;
    // The guest's own keys.
    virtual void SendOwnKeys(const std::vector<uint8_t>& bytes) = 0;
    // The guest's close button: it leaves the game, and the program ends.
    virtual void Leave() = 0;
    // Serves the network while a wait waits in real time.
    virtual void Serve() = 0;
    // The player paused the game (on), or went on: the other side is told.
    virtual void Paused(bool on) = 0;
    // The program has ended.
    virtual void Finish() = 0;

protected:
    ~OnlinePlay() = default;
};

// Playing alone: every call leaves things as they are.
class OfflinePlay final : public OnlinePlay {
public:
    bool Guest() const override { return false; }
    std::optional<uint32_t> RoundTripMs() const override { return std::nullopt; }
    void PointBegins() override {}
    void PointEnds() override {}
    void Delivered(const std::vector<uint8_t>&) override {}
    void CloseDelivered() override {}
    uint32_t ClockRead(uint32_t hundredths) override { return hundredths; }
    void FrameShown(uint32_t, const uint8_t*) override {}
    void SendOwnKeys(const std::vector<uint8_t>&) override {}
    void Leave() override {}
    void Serve() override {}
    void Paused(bool) override {}
    void Finish() override {}
};

}  // namespace host
