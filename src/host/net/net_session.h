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
    uint32_t handshake_ms = 10000;  // the longest a joining guest waits for the welcome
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
    pc::SoundCardConfig card;
    bool xms_present = true;
    uint32_t xms_kb = 16384;
    uint32_t heap_kb = 512;
    std::vector<File> files;
};

class NetHost {
public:
    explicit NetHost(std::string program_version, SessionTimings timings = {});

    // "port N is in use" and the like go to error.
    bool Listen(const std::string& bind_address, uint16_t port, std::string& error);
    uint16_t Port() const { return transport_.Port(); }
    // Waits for a guest and sends it the game. True once the guest holds everything; false
    // when hook gives up. A guest of another version, or one that sends a bad message, is
    // refused and the wait goes on; Refusal() names the last one.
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
    // The guest's key bytes that came since the last call, to hand over at this point.
    // Once the guest is gone, the breaks of the keys it held down, then nothing. Serves
    // the connection first, as Poll does.
    std::vector<uint8_t> TakeGuestKeys(const WaitHook& hook = nullptr);
    // Serves the connection. While the guest has been silent past stall_ms, waits here,
    // telling hook, until it is heard again or given up on.
    void Poll(const WaitHook& hook = nullptr);

    bool GuestPlaying() const { return transport_.Connected() && end_.kind == EndKind::None; }
    const SessionEnd& End() const { return end_; }
    // The round trip of a message to the guest and back, ms (ENet's own until measured).
    uint32_t RoundTripMs() const { return round_trip_.Ms().value_or(transport_.RoundTripMs()); }
    // The game is over: the guest is told, and the connection closed.
    void Finish();

private:
    void Handle(const TransportEvent& event);
    void Flush();
    void EndWith(EndKind kind, std::string line, ByeReason bye, uint32_t frame = 0);
    void TrackKeys(const std::vector<uint8_t>& bytes);

    std::string version_;
    SessionTimings timings_;
    Transport transport_;
    HostChecker checker_{Colour::Red};
    Colour guest_ = Colour::Red;
    SessionEnd end_;
    bool hello_ = false;
    std::string refusal_;
    uint64_t points_ = 0;       // points passed
    Stream pending_;            // the intervals not sent yet
    std::vector<uint8_t> guest_keys_;
    std::set<uint16_t> held_;   // the guest's keys down: code, 100h for an E0h prefix
    std::chrono::steady_clock::time_point first_held_;   // the oldest point not sent
    std::map<uint32_t, uint32_t> own_crcs_, guest_crcs_;
    RoundTrip round_trip_;
};

class NetGuest {
public:
    explicit NetGuest(std::string program_version, SessionTimings timings = {});

    // Connects, checks the versions and writes the host's files into dir. False, with
    // End() set, on any fault: an unknown host, no answer, another version.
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

    const SessionEnd& End() const { return end_; }
    // The round trip of a message to the host and back, ms (ENet's own until measured).
    uint32_t RoundTripMs() const { return round_trip_.Ms().value_or(transport_.RoundTripMs()); }
    // The guest leaves: the host is told.
    void Finish();

private:
    void Handle(const TransportEvent& event);
    void EndWith(EndKind kind, std::string line, ByeReason bye, uint32_t frame = 0);

    std::string version_;
    SessionTimings timings_;
    Transport transport_;
    GuestChecker checker_;
    Welcome welcome_;
    SessionEnd end_;
    bool welcomed_ = false;
    bool files_done_ = false;
    uint64_t stream_end_ = 0;   // intervals below this may be played
    std::vector<File> files_;
    uint64_t next_interval_ = 0;
    std::deque<Event> events_;   // received, not yet handed on
    uint32_t frames_sent_ = 0;
    std::map<uint32_t, uint32_t> own_crcs_, host_crcs_;
    RoundTrip round_trip_;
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
