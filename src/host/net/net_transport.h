// One connection between two players over ENet: a single reliable, ordered channel over
// UDP that carries every message, the files as well as the stream. The host listens for
// one peer, the guest connects to it. Nothing here knows what the bytes mean.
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
    // The largest message sent or taken; a larger one ends the connection.
    size_t max_message_bytes = 64u << 20;
};

enum class TransportEventKind : uint8_t { Connected, Received, Disconnected };

struct TransportEvent {
    TransportEventKind kind = TransportEventKind::Received;
    std::vector<uint8_t> bytes;   // Received
};

class Transport {
public:
    explicit Transport(TransportOptions options = {});
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Waits for one peer on bind_address ("" for every interface) and port. False, with
    // error set to one line, when the port cannot be had.
    bool Listen(const std::string& bind_address, uint16_t port, std::string& error);
    // Starts connecting; Service reports Connected, or Disconnected when no one answers.
    // False, with error set, when the name does not resolve.
    bool Connect(const std::string& host_name, uint16_t port, std::string& error);

    // Runs the connection for up to timeout_ms and returns the first event, if any came.
    std::optional<TransportEvent> Service(uint32_t timeout_ms);
    // Queues a message; it goes at the next Service (or later by the added delay).
    void Send(std::vector<uint8_t> bytes);
    // Sends what is due now without waiting for the next Service.
    void Flush();
    // Sends what is queued, then closes the connection, serving it up to linger_ms so the
    // peer hears of it.
    void Close(uint32_t linger_ms);

    // A listening host turns away every peer that comes after this.
    void CloseToNewPeers() { closed_to_new_ = true; }
    void OpenToNewPeers() { closed_to_new_ = false; }

    bool Connected() const { return peer_ != nullptr && connected_; }
    // Milliseconds since anything was heard from the peer, as a stall counts them: a time
    // this side itself went unserved counts only from its end.
    uint32_t MsSinceHeard() const;
    // The same, every millisecond counted: how long the peer had really been silent when
    // the connection ended.
    uint32_t MsSinceHeardAtAll() const;
    uint32_t RoundTripMs() const;
    // The port the host listens on (the one asked for, or the one the system chose for 0).
    uint16_t Port() const;

private:
    struct Held {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> bytes;
    };
    void SendDue(bool all);
    void SendNow(const std::vector<uint8_t>& bytes);
    void Destroy();

    TransportOptions options_;
    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    bool listening_ = false;
    bool closed_to_new_ = false;
    bool send_failed_ = false;
    uint32_t heard_at_ = 0;   // ENet's time the peer was last heard, while it was there
    // A gap between two services longer than this is this side's own; the peer's silence
    // is counted from its end (grace_from_, ENet's time; 0: none yet).
    static constexpr uint32_t kOwnGapMs = 250;
    uint32_t served_at_ = 0;
    uint32_t grace_from_ = 0;
    std::deque<Held> held_;
};

}  // namespace host::net
