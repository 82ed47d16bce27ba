// The two ends of a networked game over one Transport. The host's end takes the events
// of its input points and streams them, gathers the guest's keys for its next point and
// compares frame CRCs; the guest's end receives the host's files and hands its program
// the stream interval by interval, as a recording would.
//
// Neither end knows the virtual PC: a host's input points reach them as plain calls.
// Every fault ends the connection with one line in End().line; nothing from a message
// that did not decode or came out of turn is ever handed on.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/net/net_protocol.h"
#include "host/net/net_transport.h"

namespace host::net {

struct SessionTimings {
    uint32_t stall_ms = 5000;       // silence that shows "waiting for the other player"
    uint32_t give_up_ms = 30000;    // silence that ends the connection
    uint32_t added_delay_ms = 0;    // tests: held back before each message this side sends
    uint32_t crc_every_frames = 16; // one frame CRC sent in so many
    uint32_t handshake_ms = 10000;  // the longest a guest's whole join may take, files and all
    uint32_t ready_ms = 8000;       // the longest from a peer's connect to its being ready
    uint32_t hello_ms = 3000;       // the longest from a peer's connect to its hello
};

enum class EndKind : uint8_t {
    None,        // still connected (or never was)
    PeerLeft,    // the other side ended the game or closed the connection
    Lost,        // nothing heard for give_up_ms
    Mismatch,    // the versions differ
    Malformed,   // a message did not decode or came out of turn
    Desync,      // the frame CRCs differ
    Failed,      // the connection could not be made, or the files not written
};

struct SessionEnd {
    EndKind kind = EndKind::None;
    std::string line;   // one line for the player
    uint32_t frame = 0; // Desync: the frame
};

// Called while a session waits, with a line to show (the same one until it changes).
// Returning false gives up the wait (the player closed the window).
using WaitHook = std::function<bool(const std::string& status)>;

// The round trip of the game's own messages, their added delays and queues included: a
// Ping now and then, timed until its Pong comes back.
class RoundTrip {
public:
    // Sends a Ping when none is out and the last went long enough ago.
    void Serve(Transport& transport);
    // A Pong came; one that answers no Ping still out is let be.
    void Answered(uint32_t stamp);
    // The last round trip measured, or nullopt before the first.
    std::optional<uint32_t> Ms() const { return ms_; }

private:
    using Clock = std::chrono::steady_clock;
    const Clock::time_point epoch_ = Clock::now();
    std::optional<uint32_t> out_;   // the stamp of the Ping awaiting its Pong
    Clock::time_point sent_;
    std::optional<uint32_t> ms_;
};

// What the host offers its guest.
struct GameOffer {
    Colour guest = Colour::Red;
    pc::MachineShape shape;
    std::vector<File> files;
};

// One side's connection to the other player, as both roles have it: the transport, the
// checks of each message against the role's order, the messages both roles take alike
// (pings, frame CRCs, the end), the wait for a silent peer, and the end with its line.
class Link {
public:
    // What a role adds: the order of the other side's messages, and those of its own.
    class Role {
    public:
        // Empty when the message may come now; else what is wrong.
        virtual std::string Accept(const Message& message) = 0;
        // A message that is the role's own (not a ping, frame CRC or bye).
        virtual void Take(Message& message) = 0;
        // The connection has ended by a fault: nothing more is played.
        virtual void Faulted() {}

    protected:
        ~Role() = default;
    };

    // peer: how lines name the other side ("the host", "the other player").
    Link(SessionTimings timings, TransportOptions options, bool peer_is_host);

    Transport& transport() { return transport_; }
    const Transport& transport() const { return transport_; }
    const SessionTimings& timings() const { return timings_; }
    const SessionEnd& End() const { return end_; }
    bool Playing() const { return transport_.Connected() && end_.kind == EndKind::None; }
    uint32_t RoundTripMs() const { return round_trip_.Ms().value_or(transport_.RoundTripMs()); }
    // Nothing heard from the peer for stall_ms.
    bool Silent() const { return transport_.MsSinceHeard() >= timings_.stall_ms; }

    // An event of the peer's connection: decoded, checked by role, and taken.
    void Take(const TransportEvent& event, Role& role);
    // Ends the connection once, with a line for this side and a word for the other. The
    // other side is served until it has heard it, up to linger_ms.
    void EndWith(EndKind kind, std::string line, ByeReason bye, uint32_t frame = 0,
                 uint32_t linger_ms = kLingerMs);
    // This side's CRC of a frame it has shown; compared with the other's when both are in.
    void OwnCrc(uint32_t frame, uint32_t crc);
    // Takes what has come. Once the game has ended, the close is served meanwhile.
    void Serve(Role& role);
    // While the peer has been silent past stall_ms, waits here, telling hook, until it is
    // heard again or given up on.
    void WaitOutStall(Role& role, const WaitHook& hook);
    // Serves the connection for up to ms.
    void ServeFor(Role& role, uint32_t ms);
    void TimeRoundTrip();
    // This side's player paused, or went on: the other side is told.
    void SendPaused(bool on);
    // A message of this side's, sent at once.
    void Send(const Message& message);
    // Whether a frame's CRC is one compared (one in crc_every_frames).
    bool ComparesFrame(uint32_t frame) const {
        return Playing() && timings_.crc_every_frames != 0 && frame % timings_.crc_every_frames == 0;
    }
    // The other side's frame input in a match as it came, in order, for the match to take.
    std::deque<FrameInput>& Inputs() { return inputs_; }
    // The other side's player has paused.
    bool PeerPaused() const { return peer_paused_; }

    // How long a closing side serves the connection so its Bye arrives.
    static constexpr uint32_t kLingerMs = 1000;
    // A game's end is served this long at most, until the other side has it.
    static constexpr uint32_t kEndLingerMs = 10000;
    // The frames this side has shown: a CRC of a later one cannot be the other side's.
    uint32_t frames_shown = 0;

    // This side went unserved for longer than the other waits before it gives up: the
    // other side has surely let it go, and the game is ended so at once. True when so.
    bool GivenUpOn(Role& role);

private:
    void Compare();
    void TakeBye(const Bye& bye, Role& role);

    SessionTimings timings_;
    Transport transport_;
    bool peer_is_host_;
    SessionEnd end_;
    std::map<uint32_t, uint32_t> own_crcs_, peer_crcs_;
    RoundTrip round_trip_;
    bool peer_paused_ = false;
    std::deque<FrameInput> inputs_;
};

class NetHost : private Link::Role {
public:
    explicit NetHost(std::string program_version, SessionTimings timings = {});

    // "port N is in use" and the like go to error.
    bool Listen(const std::string& bind_address, uint16_t port, std::string& error);
    uint16_t Port() const { return link_.transport().Port(); }
    // Waits for a guest and sends it the game. True once the guest holds everything; false
    // when hook gives up. A guest of another version, one that sends a bad message, or
    // one that is not ready within its time, is refused and the wait goes on, others
    // joining meanwhile; Refusal() names the last one.
    bool AwaitGuest(const GameOffer& offer, const WaitHook& hook);
    const std::string& Refusal() const { return refusal_; }

    // An input point has passed: the interval before it is complete.
    void PointPassed();
    // Events of the current interval.
    void Keys(const std::vector<uint8_t>& bytes);
    void ClockRead(uint32_t hundredths);
    void Close();
    // A frame's CRC-32, compared with the guest's.
    void FrameCrc(uint32_t frame, uint32_t crc);
    // The guest's key bytes to hand over at this point: those that came since, in order,
    // up to the first that would touch a key already pressed or let go at this point
    // (the rest wait for the next). Once the guest is gone, the breaks of the keys it
    // held down, then nothing. Serves the connection first, as Poll does.
    std::vector<uint8_t> TakeGuestKeys(const WaitHook& hook = nullptr);
    // Serves the connection. While the guest has been silent past stall_ms, waits here,
    // telling hook, until it is heard again or given up on.
    void Poll(const WaitHook& hook = nullptr);

    bool GuestPlaying() const { return link_.Playing(); }
    bool Silent() const { return link_.Silent(); }
    void SendPaused(bool on) { link_.SendPaused(on); }
    bool GuestPaused() const { return link_.PeerPaused(); }
    const SessionEnd& End() const { return link_.End(); }
    // The round trip of a message to the guest and back, ms (ENet's own until measured).
    uint32_t RoundTripMs() const { return link_.RoundTripMs(); }
    // The game is over: the guest is told, and served until it has the end.
    void Finish();

    // A match both sides play: the connection it sends and takes its frames over.
    Link& link() { return link_; }
    // The points passed, which a match's restored machine takes back.
    uint64_t Points() const { return points_; }
    void SetPoints(uint64_t points) { points_ = points; }
    // While on (a match), the points are only counted: the stream resumes after them, empty.
    void HoldStream(bool on) { holding_ = on; }
    // Serves the connection without waiting.
    void PollOnly();
    // The host's player gave up waiting for the guest: the game goes on without it.
    void GiveUp();

private:
    // A peer that has connected and is not the guest yet.
    struct Candidate {
        LinkId link = 0;
        std::chrono::steady_clock::time_point since;
        HostChecker checker{Colour::Red};
        bool sent = false;
    };
    std::string Accept(const Message& message) override;
    void Take(Message& message) override;
    // A candidate's message; true when it became the guest.
    bool TakeCandidate(Candidate& candidate, const TransportEvent& event, const GameOffer& offer);
    void Refuse(const Candidate& candidate, const std::string& line);
    void Flush();

    std::string version_;
    Link link_;
    HostChecker checker_{Colour::Red};
    std::vector<Candidate> candidates_;
    std::string refusal_;
    uint64_t points_ = 0;       // points passed
    bool holding_ = false;
    Stream pending_;            // the intervals not sent yet
    std::deque<uint8_t> guest_keys_;   // come, not handed over yet
    std::set<uint16_t> held_;   // the guest's keys down: code, 100h for an E0h prefix
    std::chrono::steady_clock::time_point first_held_;   // the oldest point not sent
};

class NetGuest : private Link::Role {
public:
    explicit NetGuest(std::string program_version, SessionTimings timings = {});

    // Connects, checks the versions and the settings and writes the host's files into dir,
    // all within the join's deadline. False, with End() set, on any fault: an unknown
    // host, no answer, a full game, another version, settings out of range.
    bool Join(const std::string& host_name, uint16_t port, const std::string& dir,
              const WaitHook& hook);
    // The host's welcome: the guest's colour and the game's settings.
    const Welcome& Settings() const { return welcome_; }

    // Everything that happened on the host in the interval after its point count: the
    // key bytes handed over at that point, whether the close button was pressed there,
    // and the times of day read before the next point, in order.
    struct Interval {
        std::vector<uint8_t> keys;
        bool close = false;
        std::deque<uint32_t> clocks;
    };
    // Waits until the stream holds that interval, and returns it; nullopt when the
    // connection ended first (End() says why) or hook gave up. Intervals are taken in
    // order, each once.
    std::optional<Interval> AwaitInterval(uint64_t count, const WaitHook& hook);

    // Key bytes of the guest's player, for the host's next point.
    void SendKeys(const std::vector<uint8_t>& bytes);
    void FrameCrc(uint32_t frame, uint32_t crc);
    void Poll();

    const SessionEnd& End() const { return link_.End(); }
    void SendPaused(bool on) { link_.SendPaused(on); }
    bool Silent() const { return link_.Silent(); }
    // The round trip of a message to the host and back, ms (ENet's own until measured).
    uint32_t RoundTripMs() const { return link_.RoundTripMs(); }
    // The guest leaves: the host is told.
    void Finish();
    Link& link() { return link_; }

private:
    std::string Accept(const Message& message) override { return checker_.Accept(message); }
    void Take(Message& message) override;
    void Faulted() override;

    std::string version_;
    Link link_;
    GuestChecker checker_;
    Welcome welcome_;
    bool welcomed_ = false;
    bool files_done_ = false;
    uint64_t stream_end_ = 0;   // intervals below this may be played
    std::vector<File> files_;
    uint64_t next_interval_ = 0;
    std::deque<Event> events_;   // received, not yet handed on
};

// Maps the guest's own keys to its player's: the cursor keys (grey or keypad) and W S A D
// move, Ctrl, R and Space lay a mine; every other key is dropped. Set-1 bytes in, the
// player's make and break codes out.
class GuestKeyMap {
public:
    explicit GuestKeyMap(Colour colour) : colour_(colour) {}
    std::vector<uint8_t> Map(const std::vector<uint8_t>& bytes);

private:
    Colour colour_;
    bool extended_ = false;
};


}  // namespace host::net
