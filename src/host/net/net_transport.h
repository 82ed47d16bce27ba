// Connections between two players over ENet: a single reliable, ordered channel over UDP
// that carries every message, the files as well as the stream. The host listens and may
// hear from several peers at once while it waits (so that none of them can keep a real
// guest out); one of them becomes its peer, and every other is turned away. The guest
// connects to its host. Nothing here knows what the bytes mean.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace host::net {

struct TransportOptions {
    // Every message this side sends is held back this long before it goes (tests: the
    // latency of a distant peer; both sides set it for a delay each way).
    uint32_t added_delay_ms = 0;
    // A peer silent this long, acknowledging nothing, is gone.
    uint32_t give_up_ms = 30000;
    // A connection with nothing in flight is pinged this often, so that the peer is heard
    // from (acknowledged) at least as often: under the silence that counts as a stall.
    uint32_t ping_every_ms = 500;
    // The largest message taken from a peer: ENet refuses a larger one before it gathers
    // its pieces, and it never arrives.
    size_t max_received_bytes = 64u << 10;
    // The largest message this side sends.
    size_t max_sent_bytes = 1u << 20;
};

// A peer of a listening host: its own number, never used again for another.
using LinkId = uint32_t;

// Why a connection was turned away, as the other side hears it.
enum class TurnedAway : uint32_t { No = 0, Full = 1 };

enum class TransportEventKind : uint8_t { Connected, Received, Disconnected };

struct TransportEvent {
    TransportEventKind kind = TransportEventKind::Received;
    std::vector<uint8_t> bytes;   // Received
    LinkId link = 0;              // the peer it came from
    TurnedAway why = TurnedAway::No;   // Disconnected: what the other side said
};

class Transport {
public:
    explicit Transport(TransportOptions options = {});
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Waits for peers on bind_address ("" for every interface) and port. False, with
    // error set to one line, when the port cannot be had.
    bool Listen(const std::string& bind_address, uint16_t port, std::string& error);
    // Starts connecting; Service reports Connected, or Disconnected when no one answers.
    // False, with error set, when the name does not resolve.
    bool Connect(const std::string& host_name, uint16_t port, std::string& error);

    // Runs the connections for up to timeout_ms and returns the first event, if any came.
    std::optional<TransportEvent> Service(uint32_t timeout_ms);
    // Queues a message to the peer; it goes at the next Service (or later by the added
    // delay). A listening host's peer is the one it chose, or else the last that came.
    void Send(std::vector<uint8_t> bytes);
    void Send(LinkId link, std::vector<uint8_t> bytes);
    // Sends what is due now without waiting for the next Service.
    void Flush();
    // Sends what is queued, then closes the connection, serving it until the peer has
    // acknowledged everything and the close, or linger_ms have passed. With 0 the close
    // goes on at each Service, or in Linger.
    void Close(uint32_t linger_ms);
    // Serves a connection being closed until it is, or linger_ms have passed.
    void Linger(uint32_t linger_ms);
    // Ends a connection with this peer once what was sent to it has gone, telling it why.
    void Drop(LinkId link, TurnedAway why);

    // A listening host: this peer is its own from now on; every other is dropped, and
    // every one that comes after is turned away as full.
    void Choose(LinkId link);
    // A listening host takes newcomers again (its peer left before the game began).
    void Reopen();

    bool Connected() const { return peer_ != nullptr && connected_; }
    bool Connected(LinkId link) const;
    LinkId Peer() const { return Connected() ? link_ : 0; }
    // Milliseconds since anything was heard from the peer, as a stall counts them: a time
    // this side itself went unserved counts only from its end.
    uint32_t MsSinceHeard() const;
    // The same, every millisecond counted: how long the peer had really been silent when
    // the connection ended.
    uint32_t MsSinceHeardAtAll() const;
    uint32_t RoundTripMs() const;
    // The longest this side itself went unserved (its process stopped, the machine hung)
    // since the connection was made, ms.
    uint32_t OwnGapMs() const { return own_gap_ms_; }
    // The port the host listens on (the one asked for, or the one the system chose for 0).
    uint16_t Port() const;

private:
    struct Held {
        std::chrono::steady_clock::time_point due;
        LinkId link;
        std::vector<uint8_t> bytes;
    };
    void SendDue(bool all);
    void SendNow(LinkId link, const std::vector<uint8_t>& bytes);
    _ENetPeer* Find(LinkId link) const;
    void Destroy();

    TransportOptions options_;
    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;   // the peer: the guest's host, or the host's guest
    LinkId link_ = 0;             // its number
    LinkId next_link_ = 1;
    bool connected_ = false;
    bool closing_ = false;       // the peer is told the end, not yet acknowledged
    bool listening_ = false;
    bool chosen_ = false;         // a listening host has its guest
    bool send_failed_ = false;
    uint32_t heard_at_ = 0;   // ENet's time the peer was last heard, while it was there
    // A gap between two services longer than this is this side's own; the peer's silence
    // is counted from its end (grace_from_, ENet's time; 0: none yet).
    static constexpr uint32_t kOwnGapMs = 250;
    uint32_t served_at_ = 0;
    uint32_t grace_from_ = 0;
    uint32_t own_gap_ms_ = 0;
    std::deque<Held> held_;
};

}  // namespace host::net
