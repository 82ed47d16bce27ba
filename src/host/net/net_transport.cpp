#include "host/net/net_transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host::net {

namespace {

constexpr size_t kChannels = 1;
constexpr uint8_t kChannel = 0;
// The peers a listening host hears at once: its guest, and whoever else knocks while it
// waits, each with a deadline of its own (see the session).
constexpr size_t kMaxPeers = 32;

// ENet is set up while any transport lives.
int g_users = 0;

void Acquire() {
    if (g_users++ == 0) enet_initialize();
}

void Release() {
    if (--g_users == 0) enet_deinitialize();
}

LinkId LinkOf(const ENetPeer* peer) {
    return LinkId(reinterpret_cast<uintptr_t>(peer->data));
}

// Looks at every datagram a listening host receives before ENet does. A connection
// request that finds every peer taken makes room by dropping one request that was
// answered but never acknowledged (a forged one, from a socket that never replies),
// the next in turn: a flood of them cannot keep a real guest's request out.
int ENET_CALLBACK MakeRoomForRequests(ENetHost* host, ENetEvent*) {
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    if (size < 2) return 0;
    const uint16_t word = uint16_t(data[0] << 8 | data[1]);
    if (word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return 0;
    const uint16_t peer_id =
        word & uint16_t(~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK));
    const size_t header = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (peer_id != ENET_PROTOCOL_MAXIMUM_PEER_ID || size <= header) return 0;
    if ((data[header] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return 0;
    for (size_t i = 0; i < host->peerCount; ++i)
        if (host->peers[i].state == ENET_PEER_STATE_DISCONNECTED) return 0;
    static size_t next = 0;
    for (size_t n = 0; n < host->peerCount; ++n) {
        ENetPeer& peer = host->peers[(next + n) % host->peerCount];
        if (peer.state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
        next = (next + n + 1) % host->peerCount;
        enet_peer_reset(&peer);
        break;
    }
    return 0;
}

// Milliseconds from now until a point, rounded up; 0 once it has passed.
uint32_t MsUntil(std::chrono::steady_clock::time_point until) {
    const auto now = std::chrono::steady_clock::now();
    return until > now ? uint32_t(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()) : 0;
}

}  // namespace

Transport::Transport(TransportOptions options) : options_(options) { Acquire(); }

Transport::~Transport() {
    Destroy();
    Release();
}

void Transport::Destroy() {
    if (peer_ != nullptr && host_ != nullptr) enet_peer_reset(peer_);
    peer_ = nullptr;
    link_ = 0;
    connected_ = false;
    closing_ = false;
    chosen_ = false;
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
    host_ = enet_host_create(&address, kMaxPeers, kChannels, 0, 0);
    if (host_ == nullptr) {
        const int cause = errno;
        error = cause == EADDRINUSE
                    ? "port " + std::to_string(port) + " is in use"
                    : "cannot listen on port " + std::to_string(port) +
                          (cause != 0 ? std::string(": ") + std::strerror(cause) : "");
        return false;
    }
    host_->maximumPacketSize = options_.max_received_bytes;
    host_->intercept = MakeRoomForRequests;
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
    host_->maximumPacketSize = options_.max_received_bytes;
    peer_ = enet_host_connect(host_, &address, kChannels, 0);
    if (peer_ == nullptr) {
        error = "cannot connect to " + host_name + ":" + std::to_string(port);
        Destroy();
        return false;
    }
    link_ = next_link_++;
    peer_->data = reinterpret_cast<void*>(uintptr_t(link_));
    listening_ = false;
    return true;
}

ENetPeer* Transport::Find(LinkId link) const {
    if (host_ == nullptr || link == 0) return nullptr;
    if (peer_ != nullptr && link_ == link) return peer_;
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        if (peer->state != ENET_PEER_STATE_DISCONNECTED && LinkOf(peer) == link) return peer;
    }
    return nullptr;
}

bool Transport::Connected(LinkId link) const {
    if (link == link_) return Connected();
    const ENetPeer* peer = Find(link);
    return peer != nullptr && peer->state == ENET_PEER_STATE_CONNECTED;
}

void Transport::SendNow(LinkId link, const std::vector<uint8_t>& bytes) {
    ENetPeer* peer = Find(link);
    if (peer == nullptr || (peer == peer_ && !connected_)) return;
    // ENet's one limit holds for what comes and for what goes: lifted to this side's own
    // for the message it sends.
    host_->maximumPacketSize = options_.max_sent_bytes;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    const bool sent = packet != nullptr && enet_peer_send(peer, kChannel, packet) == 0;
    host_->maximumPacketSize = options_.max_received_bytes;
    if (sent) return;
    if (packet != nullptr) enet_packet_destroy(packet);
    // A message that cannot go breaks the stream: the connection ends here.
    enet_peer_disconnect_now(peer, 0);
    if (peer == peer_) {
        connected_ = false;
        send_failed_ = true;
    }
}

void Transport::SendDue(bool all) {
    const auto now = std::chrono::steady_clock::now();
    while (!held_.empty() && (all || held_.front().due <= now)) {
        SendNow(held_.front().link, held_.front().bytes);
        held_.pop_front();
    }
}

void Transport::Send(std::vector<uint8_t> bytes) { Send(link_, std::move(bytes)); }

void Transport::Send(LinkId link, std::vector<uint8_t> bytes) {
    if (host_ == nullptr || link == 0) return;
    if (options_.added_delay_ms == 0 && held_.empty()) {
        SendNow(link, bytes);
        return;
    }
    held_.push_back({std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(options_.added_delay_ms),
                     link, std::move(bytes)});
}

void Transport::Drop(LinkId link, TurnedAway why) {
    ENetPeer* peer = Find(link);
    if (peer == nullptr) return;
    SendDue(true);
    // What was sent to it goes first, then the word.
    if (peer->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_later(peer, uint32_t(why));
    else enet_peer_reset(peer);
    if (peer == peer_) connected_ = false;
}

void Transport::Choose(LinkId link) {
    ENetPeer* chosen = Find(link);
    if (chosen == nullptr) return;
    peer_ = chosen;
    link_ = link;
    connected_ = chosen->state == ENET_PEER_STATE_CONNECTED;
    heard_at_ = enet_time_get();
    chosen_ = true;
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        if (peer == chosen || peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        if (peer->state == ENET_PEER_STATE_CONNECTED)
            enet_peer_disconnect_now(peer, uint32_t(TurnedAway::Full));
        else
            enet_peer_reset(peer);
    }
}

void Transport::Reopen() { chosen_ = false; }

std::optional<TransportEvent> Transport::Service(uint32_t timeout_ms) {
    if (host_ == nullptr) return std::nullopt;
    // This side itself went unserved for a while (its process stopped, the machine hung):
    // what the peer sent meanwhile is only now read, so its silence counts from here.
    const enet_uint32 served = enet_time_get();
    if (served_at_ != 0 && served - served_at_ > kOwnGapMs && served - served_at_ < 0x80000000u) {
        grace_from_ = served;
        if (connected_) own_gap_ms_ = std::max(own_gap_ms_, served - served_at_);
    }
    served_at_ = served;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        SendDue(false);
        if (send_failed_) {
            send_failed_ = false;
            held_.clear();
            return TransportEvent{TransportEventKind::Disconnected, {}, link_, TurnedAway::No};
        }
        // Until the deadline, or a message held back falls due.
        auto until = deadline;
        if (!held_.empty() && held_.front().due < until) until = held_.front().due;
        const uint32_t wait_ms = std::chrono::steady_clock::now() < deadline ? MsUntil(until) : 0;
        // ENet forgets a peer's times once it is gone: keep the last one heard.
        if (connected_) heard_at_ = peer_->lastReceiveTime;
        ENetEvent event;
        const int got = enet_host_service(host_, &event, wait_ms);
        if (got > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT: {
                    // A host that has its guest turns every other peer away.
                    if (listening_ && chosen_) {
                        enet_peer_disconnect_now(event.peer, uint32_t(TurnedAway::Full));
                        break;
                    }
                    if (listening_) {
                        event.peer->data = reinterpret_cast<void*>(uintptr_t(next_link_++));
                        // Until one is chosen, the peer is the last that came.
                        peer_ = event.peer;
                        link_ = LinkOf(event.peer);
                    }
                    connected_ = true;
                    heard_at_ = enet_time_get();
                    enet_peer_timeout(event.peer, 0, options_.give_up_ms, options_.give_up_ms);
                    enet_peer_ping_interval(event.peer, options_.ping_every_ms);
                    return TransportEvent{TransportEventKind::Connected, {}, LinkOf(event.peer),
                                          TurnedAway::No};
                }
                case ENET_EVENT_TYPE_RECEIVE: {
                    TransportEvent out{TransportEventKind::Received, {}, LinkOf(event.peer),
                                       TurnedAway::No};
                    const bool ours = event.peer != peer_ || connected_;
                    if (ours)
                        out.bytes.assign(event.packet->data,
                                         event.packet->data + event.packet->dataLength);
                    enet_packet_destroy(event.packet);
                    if (ours && out.link != 0) return out;
                    break;
                }
                case ENET_EVENT_TYPE_DISCONNECT: {
                    const LinkId link = LinkOf(event.peer);
                    const TurnedAway why =
                        event.data == uint32_t(TurnedAway::Full) ? TurnedAway::Full : TurnedAway::No;
                    if (event.peer == peer_) {
                        connected_ = false;
                        closing_ = false;
                        held_.clear();
                    }
                    if (link == 0) break;
                    return TransportEvent{TransportEventKind::Disconnected, {}, link, why};
                }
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
    connected_ = false;
    closing_ = true;
    if (linger_ms > 0) Linger(linger_ms);
}

void Transport::Linger(uint32_t linger_ms) {
    if (!closing_) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(linger_ms);
    while (closing_ && std::chrono::steady_clock::now() < deadline) {
        ENetEvent event;
        const int got = enet_host_service(host_, &event, 10);
        if (got < 0) break;
        if (got == 0) continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer != peer_)
            enet_peer_disconnect_now(event.peer, uint32_t(TurnedAway::Full));
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer_) closing_ = false;
    }
    // Not acknowledged in time: the peer is let go without more tries.
    if (closing_) enet_peer_reset(peer_);
    closing_ = false;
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
