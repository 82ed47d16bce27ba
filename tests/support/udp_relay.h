// A UDP relay on loopback for the network's tests: it stands between one client and a
// server port and passes each datagram on late, or twice, or out of turn, or not at all,
// as a distant or a bad network would. Every choice comes from a generator seeded by the
// test, one per direction, so the same traffic meets the same faults.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace support {

// What one direction does to the datagrams that cross it.
struct LinkFaults {
    uint32_t delay_ms = 0;    // every datagram is held this long...
    uint32_t jitter_ms = 0;   // ...give or take up to this much, evenly spread
    double loss = 0;          // the share dropped
    double reorder = 0;       // the share held back a while longer, behind later ones
    double duplicate = 0;     // the share sent twice, each copy on its own delay
};

class UdpRelay {
public:
    // Relays between the port it listens on (port()) and 127.0.0.1:server_port. The
    // client is whoever last sent to port(); the server's datagrams go back to it.
    UdpRelay(uint16_t server_port, LinkFaults to_server, LinkFaults to_client, uint32_t seed);
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    uint16_t port() const { return port_; }   // 0 when the sockets could not be made

    struct Counts {
        uint64_t received = 0, dropped = 0, duplicated = 0, reordered = 0, sent = 0;
    };
    Counts ToServer() const;
    Counts ToClient() const;

private:
    void Run();

    int front_ = -1;   // the client's side, bound to port_
    int back_ = -1;    // the server's side, connected to it
    uint16_t port_ = 0;
    uint16_t server_port_ = 0;
    LinkFaults faults_[2];
    uint32_t seed_ = 0;
    mutable std::mutex counts_mutex_;
    Counts counts_[2];
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace support
