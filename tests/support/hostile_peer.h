// A peer of the network's tests that plays by no rules: an ENet end (the system's libenet)
// that connects or listens on loopback and then sends whatever bytes a test gives it, as
// large as it likes, or nothing at all; and forged connection requests from sockets that
// never answer.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace support {

class HostilePeer {
public:
    HostilePeer();
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    // Starts connecting to 127.0.0.1:port; AwaitConnected finishes it.
    bool Connect(uint16_t port);
    // Listens on 127.0.0.1 and a port the system chooses (port()).
    bool Listen();
    uint16_t port() const;

    struct Event {
        enum class Kind { Connected, Received, Disconnected } kind = Kind::Received;
        std::vector<uint8_t> bytes;
        uint32_t data = 0;   // Disconnected: the code the other side gave
    };
    // Serves the connection for up to ms, returning the first event.
    std::optional<Event> Serve(uint32_t ms);
    bool AwaitConnected(uint32_t ms);
    // The next message received within ms; a disconnect or silence ends the wait.
    std::optional<std::vector<uint8_t>> AwaitMessage(uint32_t ms);
    // Serves for ms, answering nothing but ENet's own acknowledgements; the messages that
    // came, in order. disconnected is set when the other side ended the connection.
    std::vector<std::vector<uint8_t>> Drain(uint32_t ms, bool* disconnected = nullptr);
    // A reliable message of any size (ENet's own limit lifted).
    void Send(const std::vector<uint8_t>& bytes);
    void Flush();
    // Leaves without a word: the other side hears nothing more.
    void Vanish();
    bool Connected() const { return peer_ != nullptr && connected_; }
    // The code of the last disconnect heard (0 for none or a plain one).
    uint32_t DisconnectData() const { return disconnect_data_; }

private:
    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    uint32_t disconnect_data_ = 0;
};

// Forged connection requests from a socket of the test's own that reads nothing: each one
// is a new ENet CONNECT from another connection's id, as a flood of spoofed requests
// would be.
class ForgedConnects {
public:
    ForgedConnects();
    ~ForgedConnects();
    ForgedConnects(const ForgedConnects&) = delete;
    ForgedConnects& operator=(const ForgedConnects&) = delete;
    bool Ready() const { return fd_ >= 0 && !request_.empty(); }
    // Sends count requests to 127.0.0.1:port.
    void Send(uint16_t port, int count);

private:
    int fd_ = -1;
    std::vector<uint8_t> request_;   // one real CONNECT, caught from libenet
    uint32_t next_id_ = 1;
};

}  // namespace support
