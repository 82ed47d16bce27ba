#include "host/net/net_transport.h"

#include <enet/enet.h>

#include <cerrno>
#include <cstring>

namespace host::net {

namespace {

constexpr size_t kChannels = 1;
constexpr uint8_t kChannel = 0;

// ENet is set up while any transport lives.
int g_users = 0;

void Acquire() {
    if (g_users++ == 0) enet_initialize();
}

void Release() {
    if (--g_users == 0) enet_deinitialize();
}

}  // namespace

Transport::Transport(TransportOptions options) : options_(options) { Acquire(); }

Transport::~Transport() {
    Destroy();
    Release();
}

void Transport::Destroy() {
    if (peer_ != nullptr) enet_peer_reset(peer_);
    peer_ = nullptr;
    connected_ = false;
    closed_to_new_ = false;
    if (host_ != nullptr) enet_host_destroy(host_);
    host_ = nullptr;
    held_.clear();
}

bool Transport::Listen(const std::string& bind_address, uint16_t port, std::string& error) {
    Destroy();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (!bind_address.empty() && enet_address_set_host_ip(&address, bind_address.c_str()) != 0) {
        error = "cannot listen on '" + bind_address + "': not an address";
        return false;
    }
    errno = 0;
    host_ = enet_host_create(&address, 1, kChannels, 0, 0);
    if (host_ == nullptr) {
        const int cause = errno;
        error = cause == EADDRINUSE
                    ? "port " + std::to_string(port) + " is in use"
                    : "cannot listen on port " + std::to_string(port) +
                          (cause != 0 ? std::string(": ") + std::strerror(cause) : "");
        return false;
    }
    host_->maximumPacketSize = options_.max_message_bytes;
    listening_ = true;
    return true;
}

bool Transport::Connect(const std::string& host_name, uint16_t port, std::string& error) {
    Destroy();
    ENetAddress address{};
    address.port = port;
    if (enet_address_set_host(&address, host_name.c_str()) != 0) {
        error = "cannot find the host '" + host_name + "'";
        return false;
    }
    host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (host_ == nullptr) {
        error = "cannot open a network socket";
        return false;
    }
    host_->maximumPacketSize = options_.max_message_bytes;
    peer_ = enet_host_connect(host_, &address, kChannels, 0);
    if (peer_ == nullptr) {
        error = "cannot connect to " + host_name + ":" + std::to_string(port);
        Destroy();
        return false;
    }
    listening_ = false;
    return true;
}

void Transport::SendNow(const std::vector<uint8_t>& bytes) {
    if (!Connected()) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(peer_, kChannel, packet) == 0) return;
    if (packet != nullptr) enet_packet_destroy(packet);
    // A message that cannot go breaks the stream: the connection ends here.
    enet_peer_disconnect_now(peer_, 0);
    connected_ = false;
    send_failed_ = true;
}

void Transport::SendDue(bool all) {
    const auto now = std::chrono::steady_clock::now();
    while (!held_.empty() && (all || held_.front().due <= now)) {
        SendNow(held_.front().bytes);
        held_.pop_front();
    }
}

void Transport::Send(std::vector<uint8_t> bytes) {
    if (!Connected()) return;
    if (options_.added_delay_ms == 0 && held_.empty()) {
        SendNow(bytes);
        return;
    }
    held_.push_back({std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(options_.added_delay_ms),
                     std::move(bytes)});
}

std::optional<TransportEvent> Transport::Service(uint32_t timeout_ms) {
    if (host_ == nullptr) return std::nullopt;
    // This side itself went unserved for a while (its process stopped, the machine hung):
    // what the peer sent meanwhile is only now read, so its silence counts from here.
    const enet_uint32 served = enet_time_get();
    if (served_at_ != 0 && served - served_at_ > kOwnGapMs && served - served_at_ < 0x80000000u)
        grace_from_ = served;
    served_at_ = served;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        SendDue(false);
        if (send_failed_) {
            send_failed_ = false;
            held_.clear();
            return TransportEvent{TransportEventKind::Disconnected, {}};
        }
        auto now = std::chrono::steady_clock::now();
        uint32_t wait_ms = 0;
        if (now < deadline) {
            auto until = deadline;
            if (!held_.empty() && held_.front().due < until) until = held_.front().due;
            if (until > now)
                wait_ms = uint32_t(
                    std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
        }
        // ENet forgets a peer's times once it is gone: keep the last one heard.
        if (connected_) heard_at_ = peer_->lastReceiveTime;
        ENetEvent event;
        const int got = enet_host_service(host_, &event, wait_ms);
        if (got > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    // A host takes one peer: a second one, or one after the first left,
                    // is turned away.
                    // A host takes one peer at a time, and none while it is closed
                    // to newcomers.
                    if (listening_ && (connected_ || closed_to_new_)) {
                        enet_peer_disconnect_now(event.peer, 0);
                        break;
                    }
                    peer_ = event.peer;
                    connected_ = true;
                    heard_at_ = enet_time_get();
                    enet_peer_timeout(peer_, 0, options_.give_up_ms, options_.give_up_ms);
                    enet_peer_ping_interval(peer_, options_.ping_every_ms);
                    return TransportEvent{TransportEventKind::Connected, {}};
                case ENET_EVENT_TYPE_RECEIVE: {
                    TransportEvent out{TransportEventKind::Received, {}};
                    const bool ours = event.peer == peer_ && connected_;
                    if (ours)
                        out.bytes.assign(event.packet->data,
                                         event.packet->data + event.packet->dataLength);
                    enet_packet_destroy(event.packet);
                    if (ours) return out;
                    break;
                }
                case ENET_EVENT_TYPE_DISCONNECT:
                    if (event.peer != peer_ || !connected_) break;
                    connected_ = false;
                    held_.clear();
                    return TransportEvent{TransportEventKind::Disconnected, {}};
                case ENET_EVENT_TYPE_NONE: break;
            }
            continue;
        }
        if (got < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    }
}

void Transport::Flush() {
    if (host_ == nullptr) return;
    SendDue(false);
    enet_host_flush(host_);
}

void Transport::Close(uint32_t linger_ms) {
    if (!Connected()) return;
    SendDue(true);
    enet_peer_disconnect_later(peer_, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(linger_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        ENetEvent event;
        const int got = enet_host_service(host_, &event, 10);
        if (got < 0) break;
        if (got > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (got > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer_) break;
    }
    connected_ = false;
}

uint32_t Transport::MsSinceHeardAtAll() const {
    if (peer_ == nullptr) return 0;
    const enet_uint32 now = enet_time_get();
    const enet_uint32 then = connected_ ? peer_->lastReceiveTime : heard_at_;
    // ENet's clock wraps; a time just ahead of now (set by this service) counts as 0.
    return now - then < 0x80000000u ? now - then : 0;
}

uint32_t Transport::MsSinceHeard() const {
    if (peer_ == nullptr) return 0;
    const enet_uint32 now = enet_time_get();
    const uint32_t since = MsSinceHeardAtAll();
    // Not served for a while: nothing could have been heard, whatever the peer sent.
    if (served_at_ != 0 && now - served_at_ > kOwnGapMs && now - served_at_ < 0x80000000u) return 0;
    const uint32_t since_gap = now - grace_from_ < 0x80000000u ? now - grace_from_ : 0;
    return grace_from_ != 0 && since_gap < since ? since_gap : since;
}

uint32_t Transport::RoundTripMs() const { return peer_ != nullptr ? peer_->roundTripTime : 0; }

uint16_t Transport::Port() const { return host_ != nullptr ? host_->address.port : 0; }

}  // namespace host::net
