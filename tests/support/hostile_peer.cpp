#include "support/hostile_peer.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

int g_users = 0;
void Acquire() {
    if (g_users++ == 0) enet_initialize();
}
void Release() {
    if (--g_users == 0) enet_deinitialize();
}

ENetAddress Loopback(uint16_t port) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    return address;
}

}  // namespace

HostilePeer::HostilePeer() { Acquire(); }

HostilePeer::~HostilePeer() {
    if (host_ != nullptr) enet_host_destroy(host_);
    Release();
}

bool HostilePeer::Connect(uint16_t port) {
    host_ = enet_host_create(nullptr, 1, 1, 0, 0);
    if (host_ == nullptr) return false;
    const ENetAddress address = Loopback(port);
    peer_ = enet_host_connect(host_, &address, 1, 0);
    return peer_ != nullptr;
}

bool HostilePeer::Listen() {
    const ENetAddress address = Loopback(0);
    host_ = enet_host_create(&address, 1, 1, 0, 0);
    return host_ != nullptr;
}

uint16_t HostilePeer::port() const { return host_ != nullptr ? host_->address.port : 0; }

std::optional<HostilePeer::Event> HostilePeer::Serve(uint32_t ms) {
    if (host_ == nullptr) return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        ENetEvent event;
        const int got = enet_host_service(host_, &event, uint32_t(std::max<int64_t>(left.count(), 0)));
        if (got > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    peer_ = event.peer;
                    connected_ = true;
                    return Event{Event::Kind::Connected, {}, 0};
                case ENET_EVENT_TYPE_RECEIVE: {
                    Event out{Event::Kind::Received,
                              {event.packet->data, event.packet->data + event.packet->dataLength},
                              0};
                    enet_packet_destroy(event.packet);
                    return out;
                }
                case ENET_EVENT_TYPE_DISCONNECT:
                    connected_ = false;
                    disconnect_data_ = event.data;
                    return Event{Event::Kind::Disconnected, {}, event.data};
                case ENET_EVENT_TYPE_NONE: break;
            }
        }
        if (got < 0 || Clock::now() >= deadline) return std::nullopt;
    }
}

bool HostilePeer::AwaitConnected(uint32_t ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!connected_ && Clock::now() < deadline) {
        const auto event = Serve(10);
        if (event && event->kind == Event::Kind::Disconnected) return false;
    }
    return connected_;
}

std::optional<std::vector<uint8_t>> HostilePeer::AwaitMessage(uint32_t ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        const auto event = Serve(10);
        if (!event) continue;
        if (event->kind == Event::Kind::Received) return event->bytes;
        if (event->kind == Event::Kind::Disconnected) return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::vector<uint8_t>> HostilePeer::Drain(uint32_t ms, bool* disconnected) {
    std::vector<std::vector<uint8_t>> out;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        const auto event = Serve(10);
        if (!event) continue;
        if (event->kind == Event::Kind::Received) out.push_back(event->bytes);
        if (event->kind == Event::Kind::Disconnected) {
            if (disconnected != nullptr) *disconnected = true;
            break;
        }
    }
    return out;
}

void HostilePeer::Send(const std::vector<uint8_t>& bytes) {
    if (!Connected()) return;
    // ENet checks its limit as a message is sent: lifted for this one, whatever its size.
    const size_t limit = host_->maximumPacketSize;
    host_->maximumPacketSize = std::max(limit, bytes.size() + 1);
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer_, 0, packet) != 0) enet_packet_destroy(packet);
    host_->maximumPacketSize = limit;
}

void HostilePeer::Flush() {
    if (host_ != nullptr) enet_host_flush(host_);
}

void HostilePeer::Vanish() {
    if (host_ != nullptr) enet_host_destroy(host_);
    host_ = nullptr;
    peer_ = nullptr;
    connected_ = false;
}

ForgedConnects::ForgedConnects() {
    Acquire();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return;
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    // A real request, caught on the way: libenet connects to this socket once.
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    if (client == nullptr) return;
    const ENetAddress target = Loopback(ntohs(address.sin_port));
    if (enet_host_connect(client, &target, 1, 0) != nullptr) {
        enet_host_flush(client);
        pollfd fd{fd_, POLLIN, 0};
        if (poll(&fd, 1, 2000) > 0) {
            std::vector<uint8_t> buffer(2048);
            const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
            if (got > 0) request_.assign(buffer.begin(), buffer.begin() + got);
        }
    }
    enet_host_destroy(client);
}

ForgedConnects::~ForgedConnects() {
    if (fd_ >= 0) close(fd_);
    Release();
}

void ForgedConnects::Send(uint16_t port, int count) {
    if (!Ready()) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    // The protocol header is the peer id and, when its flag says so, the time sent; the
    // connection's id follows 40 bytes into the command.
    uint16_t peer_id;
    std::memcpy(&peer_id, request_.data(), 2);
    const size_t header = (ntohs(peer_id) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    const size_t id_at = header + 40;
    std::vector<uint8_t> request = request_;
    for (int i = 0; i < count; ++i) {
        const uint32_t id = htonl(next_id_++ * 2654435761u);
        if (id_at + 4 <= request.size()) std::memcpy(request.data() + id_at, &id, 4);
        sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }
}

}  // namespace support
