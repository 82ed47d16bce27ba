#include "host/net/net_session.h"

#include <algorithm>
#include <chrono>

#include "host/net/net_files.h"

namespace host::net {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait on the network lasts before the wait's hook is asked again.
constexpr uint32_t kWaitStepMs = 5;
// The host sends a stream no later than this after the first point it holds.
constexpr auto kStreamAfter = std::chrono::milliseconds(2);
// How long a closing side serves the connection so its Bye arrives.
constexpr uint32_t kLingerMs = 1000;
// Frame CRCs kept for comparison before the oldest are dropped.
constexpr size_t kMaxCrcsKept = 1024;
// The largest message a host takes from its guest.
constexpr size_t kMaxGuestMessageBytes = 4096;

constexpr uint8_t kReleaseBit = 0x80;
constexpr uint8_t kExtended = 0xE0;

const char* const kStalled = "waiting for the other player";

std::string VersionText(const std::string& program, uint16_t protocol) {
    return "korvelt " + program + " (protocol " + std::to_string(protocol) + ")";
}

std::string GiveUpText(uint32_t give_up_ms) {
    return "the connection to the other player was lost (nothing heard for " +
           std::to_string(give_up_ms / 1000) + " s)";
}

// Compares the CRCs both sides hold for the same frames; the first that differ, or 0.
uint32_t FirstDifference(std::map<uint32_t, uint32_t>& own, std::map<uint32_t, uint32_t>& peer) {
    for (auto it = own.begin(); it != own.end();) {
        const auto other = peer.find(it->first);
        if (other == peer.end()) {
            ++it;
            continue;
        }
        if (other->second != it->second) return it->first;
        peer.erase(other);
        it = own.erase(it);
    }
    while (own.size() > kMaxCrcsKept) own.erase(own.begin());
    while (peer.size() > kMaxCrcsKept) peer.erase(peer.begin());
    return 0;
}

std::string ByeLine(const Bye& bye, bool from_host) {
    switch (bye.reason) {
        case ByeReason::Quit:
            return from_host ? "the host ended the game" : "the other player left; the game goes on";
        case ByeReason::Desync: return "the games differ at frame " + std::to_string(bye.frame);
        case ByeReason::Mismatch: return "the other side runs another version";
        case ByeReason::Malformed: return "the other side refused a message; the connection is closed";
        case ByeReason::Lost:
            return from_host ? "the host gave up on the connection to this side"
                             : "the other player gave up on the connection; the game goes on";
    }
    return "the connection is closed";
}

EndKind ByeKind(ByeReason reason) {
    switch (reason) {
        case ByeReason::Quit: return EndKind::PeerLeft;
        case ByeReason::Desync: return EndKind::Desync;
        case ByeReason::Mismatch: return EndKind::Mismatch;
        case ByeReason::Malformed: return EndKind::Malformed;
        case ByeReason::Lost: return EndKind::Lost;
    }
    return EndKind::PeerLeft;
}

// A Ping goes this often; one unanswered this long is given up for the next.
constexpr auto kPingEvery = std::chrono::milliseconds(500);
constexpr auto kPingGivenUp = std::chrono::seconds(5);

// ENet pings an idle peer often enough that a quiet moment is never taken for a stall.
TransportOptions TransportOptionsFor(const SessionTimings& timings) {
    TransportOptions options;
    options.added_delay_ms = timings.added_delay_ms;
    options.give_up_ms = timings.give_up_ms;
    options.max_message_bytes = kMaxFileBytes + 64;
    options.ping_every_ms = std::clamp<uint32_t>(timings.stall_ms / 4, 10, 500);
    return options;
}

}  // namespace

// ---- the round trip ----

void RoundTrip::Serve(Transport& transport) {
    const auto now = Clock::now();
    if (out_ ? now - sent_ < kPingGivenUp : now - sent_ < kPingEvery) return;
    out_ = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - epoch_).count());
    sent_ = now;
    transport.Send(Encode(Ping{*out_}));
}

void RoundTrip::Answered(uint32_t stamp) {
    if (!out_ || stamp != *out_) return;
    out_.reset();
    ms_ = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent_).count());
}

// ---- the host's end ----

NetHost::NetHost(std::string program_version, SessionTimings timings)
    : version_(std::move(program_version)),
      timings_(timings),
      transport_(TransportOptionsFor(timings)) {}

bool NetHost::Listen(const std::string& bind_address, uint16_t port, std::string& error) {
    if (transport_.Listen(bind_address, port, error)) return true;
    end_ = {EndKind::Failed, error, 0};
    return false;
}

void NetHost::EndWith(EndKind kind, std::string line, ByeReason bye, uint32_t frame) {
    if (end_.kind != EndKind::None) return;
    end_ = {kind, std::move(line), frame};
    if (transport_.Connected()) {
        transport_.Send(Encode(Bye{bye, frame}));
        transport_.Close(kLingerMs);
    }
    transport_.CloseToNewPeers();
    pending_.events.clear();
}

void NetHost::Handle(const TransportEvent& event) {
    if (end_.kind != EndKind::None) return;
    switch (event.kind) {
        case TransportEventKind::Connected: return;
        case TransportEventKind::Disconnected:
            // Gone without a word: lost when it had been silent, else it left.
            if (transport_.MsSinceHeardAtAll() >= timings_.stall_ms)
                EndWith(EndKind::Lost, GiveUpText(timings_.give_up_ms), ByeReason::Lost);
            else
                EndWith(EndKind::PeerLeft, "the other player left; the game goes on",
                        ByeReason::Quit);
            return;
        case TransportEventKind::Received: break;
    }
    std::string error;
    std::optional<Message> message;
    if (event.bytes.size() > kMaxGuestMessageBytes) error = "message too large";
    else message = Decode(event.bytes, error);
    if (message) error = checker_.Accept(*message);
    if (!error.empty()) {
        EndWith(EndKind::Malformed, "the other player sent a bad message (" + error + ")",
                ByeReason::Malformed);
        return;
    }
    if (const auto* hello = std::get_if<Hello>(&*message)) {
        if (hello->protocol != kProtocolVersion || hello->program != version_) {
            // The guest hears this side's versions, so that it can name both.
            Welcome welcome;
            welcome.program = version_;
            transport_.Send(Encode(welcome));
            EndWith(EndKind::Mismatch,
                    "the guest runs " + VersionText(hello->program, hello->protocol) +
                        ", this is " + VersionText(version_, kProtocolVersion),
                    ByeReason::Mismatch);
            return;
        }
        hello_ = true;
    } else if (const auto* keys = std::get_if<GuestKeys>(&*message)) {
        TrackKeys(keys->bytes);
        guest_keys_.insert(guest_keys_.end(), keys->bytes.begin(), keys->bytes.end());
    } else if (const auto* crc = std::get_if<net::FrameCrc>(&*message)) {
        guest_crcs_[crc->frame] = crc->crc;
        if (const uint32_t frame = FirstDifference(own_crcs_, guest_crcs_))
            EndWith(EndKind::Desync, "the games differ at frame " + std::to_string(frame),
                    ByeReason::Desync, frame);
    } else if (const auto* ping = std::get_if<Ping>(&*message)) {
        transport_.Send(Encode(Pong{ping->stamp}));
    } else if (const auto* pong = std::get_if<Pong>(&*message)) {
        round_trip_.Answered(pong->stamp);
    } else if (const auto* bye = std::get_if<Bye>(&*message)) {
        end_ = {ByeKind(bye->reason), ByeLine(*bye, false), bye->frame};
        transport_.Close(0);
        transport_.CloseToNewPeers();
    }
}

bool NetHost::AwaitGuest(const GameOffer& offer, const WaitHook& hook) {
    guest_ = offer.guest;
    checker_ = HostChecker(offer.guest);
    const std::string waiting = "waiting for a player on port " + std::to_string(Port());
    bool sent = false;
    while (end_.kind == EndKind::None) {
        if (hook && !hook(waiting)) return false;
        const auto event = transport_.Service(kWaitStepMs);
        if (!event) continue;
        // A guest that leaves before the game starts makes room for another.
        if (event->kind == TransportEventKind::Disconnected && !checker_.GuestReady()) {
            checker_ = HostChecker(offer.guest);
            hello_ = false;
            sent = false;
            continue;
        }
        Handle(*event);
        // A guest refused (another version, a bad message) is told why and let go; the
        // host waits on for one it can play with.
        if (end_.kind == EndKind::Mismatch || end_.kind == EndKind::Malformed) {
            refusal_ = end_.line;
            end_ = {};
            checker_ = HostChecker(offer.guest);
            hello_ = false;
            sent = false;
            transport_.OpenToNewPeers();
            continue;
        }
        if (hello_ && !sent) {
            Welcome welcome;
            welcome.program = version_;
            welcome.guest = offer.guest;
            welcome.card = offer.card;
            welcome.xms_present = offer.xms_present;
            welcome.xms_kb = offer.xms_kb;
            welcome.heap_kb = offer.heap_kb;
            welcome.file_count = uint32_t(offer.files.size());
            transport_.Send(Encode(welcome));
            for (const File& file : offer.files) transport_.Send(Encode(file));
            transport_.Send(Encode(FilesDone{}));
            sent = true;
        }
        if (checker_.GuestReady()) {
            transport_.CloseToNewPeers();
            return true;
        }
    }
    return false;
}

void NetHost::PointPassed() {
    ++points_;
    if (!GuestPlaying()) return;
    pending_.to = points_;
    if (pending_.to == pending_.from + 1) first_held_ = Clock::now();
    if (!pending_.events.empty() || Clock::now() - first_held_ >= kStreamAfter) Flush();
}

void NetHost::Flush() {
    if (!GuestPlaying() || pending_.to <= pending_.from) return;
    if (pending_.events.size() > kMaxEventsPerStream) {
        EndWith(EndKind::Failed, "too much input between two points to send", ByeReason::Quit);
        return;
    }
    // The interval in progress stays for the next stream.
    Stream out;
    out.from = pending_.from;
    out.to = pending_.to;
    auto split = pending_.events.begin();
    while (split != pending_.events.end() && split->point < out.to) ++split;
    out.events.assign(std::make_move_iterator(pending_.events.begin()),
                      std::make_move_iterator(split));
    pending_.events.erase(pending_.events.begin(), split);
    transport_.Send(Encode(out));
    pending_.from = pending_.to;
}

void NetHost::Keys(const std::vector<uint8_t>& bytes) {
    if (!GuestPlaying()) return;
    for (size_t at = 0; at < bytes.size(); at += kMaxEventBytes) {
        Event event;
        event.point = points_;
        event.kind = EventKind::Keys;
        const size_t n = std::min(kMaxEventBytes, bytes.size() - at);
        event.bytes.assign(bytes.begin() + long(at), bytes.begin() + long(at + n));
        pending_.events.push_back(std::move(event));
    }
}

void NetHost::ClockRead(uint32_t hundredths) {
    if (!GuestPlaying()) return;
    Event event;
    event.point = points_;
    event.kind = EventKind::Clock;
    event.hundredths = hundredths;
    pending_.events.push_back(event);
}

void NetHost::Close() {
    if (!GuestPlaying()) return;
    Event event;
    event.point = points_;
    event.kind = EventKind::Close;
    pending_.events.push_back(event);
}

void NetHost::FrameCrc(uint32_t frame, uint32_t crc) {
    if (!GuestPlaying() || timings_.crc_every_frames == 0 || frame % timings_.crc_every_frames != 0)
        return;
    transport_.Send(Encode(net::FrameCrc{frame, crc}));
    own_crcs_[frame] = crc;
    if (const uint32_t differs = FirstDifference(own_crcs_, guest_crcs_))
        EndWith(EndKind::Desync, "the games differ at frame " + std::to_string(differs),
                ByeReason::Desync, differs);
}

void NetHost::TrackKeys(const std::vector<uint8_t>& bytes) {
    bool extended = false;
    for (uint8_t b : bytes) {
        if (b == kExtended) {
            extended = true;
            continue;
        }
        const uint16_t key = uint16_t((extended ? 0x100 : 0) | (b & ~kReleaseBit));
        if (b & kReleaseBit) held_.erase(key);
        else held_.insert(key);
        extended = false;
    }
}

std::vector<uint8_t> NetHost::TakeGuestKeys(const WaitHook& hook) {
    Poll(hook);
    std::vector<uint8_t> out;
    out.swap(guest_keys_);
    if (end_.kind != EndKind::None && !held_.empty()) {
        // A guest gone lets go of its keys.
        for (uint16_t key : held_) {
            if (key & 0x100) out.push_back(kExtended);
            out.push_back(uint8_t(key) | kReleaseBit);
        }
        held_.clear();
    }
    return out;
}

void NetHost::Poll(const WaitHook& hook) {
    if (end_.kind != EndKind::None) return;
    Flush();
    if (GuestPlaying()) round_trip_.Serve(transport_);
    while (const auto event = transport_.Service(0)) Handle(*event);
    if (!GuestPlaying() || transport_.MsSinceHeard() < timings_.stall_ms) return;
    while (GuestPlaying() && transport_.MsSinceHeard() >= timings_.stall_ms) {
        if (transport_.MsSinceHeard() >= timings_.give_up_ms) {
            EndWith(EndKind::Lost, GiveUpText(timings_.give_up_ms), ByeReason::Lost);
            return;
        }
        if (hook && !hook(kStalled)) return;
        if (const auto event = transport_.Service(kWaitStepMs)) Handle(*event);
    }
}

void NetHost::Finish() {
    if (!GuestPlaying()) return;
    // The interval in progress is the last: the guest plays it and finds the end.
    pending_.to = points_ + 1;
    Flush();
    EndWith(EndKind::PeerLeft, "the game is over", ByeReason::Quit);
}

// ---- the guest's end ----

NetGuest::NetGuest(std::string program_version, SessionTimings timings)
    : version_(std::move(program_version)),
      timings_(timings),
      transport_(TransportOptionsFor(timings)) {}

void NetGuest::EndWith(EndKind kind, std::string line, ByeReason bye, uint32_t frame) {
    if (end_.kind != EndKind::None) return;
    end_ = {kind, std::move(line), frame};
    if (transport_.Connected()) {
        transport_.Send(Encode(Bye{bye, frame}));
        transport_.Close(kLingerMs);
    }
}

void NetGuest::Handle(const TransportEvent& event) {
    if (end_.kind != EndKind::None) return;
    switch (event.kind) {
        case TransportEventKind::Connected: return;
        case TransportEventKind::Disconnected:
            if (transport_.MsSinceHeardAtAll() >= timings_.stall_ms)
                EndWith(EndKind::Lost, GiveUpText(timings_.give_up_ms), ByeReason::Lost);
            else
                EndWith(EndKind::PeerLeft, "the host ended the game", ByeReason::Quit);
            return;
        case TransportEventKind::Received: break;
    }
    std::string error;
    auto message = Decode(event.bytes, error);
    if (message) error = checker_.Accept(*message);
    if (!error.empty()) {
        // Nothing after the last well-formed stream is played.
        events_.clear();
        stream_end_ = next_interval_;
        EndWith(EndKind::Malformed, "the host sent a bad message (" + error + ")",
                ByeReason::Malformed);
        return;
    }
    if (const auto* welcome = std::get_if<Welcome>(&*message)) {
        welcome_ = *welcome;
        welcomed_ = true;
        if (welcome->protocol != kProtocolVersion || welcome->program != version_)
            EndWith(EndKind::Mismatch,
                    "the host runs " + VersionText(welcome->program, welcome->protocol) +
                        ", this is " + VersionText(version_, kProtocolVersion),
                    ByeReason::Mismatch);
    } else if (auto* file = std::get_if<File>(&*message)) {
        files_.push_back(std::move(*file));
    } else if (std::holds_alternative<FilesDone>(*message)) {
        files_done_ = true;
    } else if (const auto* stream = std::get_if<Stream>(&*message)) {
        events_.insert(events_.end(), stream->events.begin(), stream->events.end());
        stream_end_ = stream->to;
    } else if (const auto* crc = std::get_if<net::FrameCrc>(&*message)) {
        host_crcs_[crc->frame] = crc->crc;
        if (const uint32_t frame = FirstDifference(own_crcs_, host_crcs_)) {
            events_.clear();
            stream_end_ = next_interval_;
            EndWith(EndKind::Desync, "the games differ at frame " + std::to_string(frame),
                    ByeReason::Desync, frame);
        }
    } else if (const auto* ping = std::get_if<Ping>(&*message)) {
        transport_.Send(Encode(Pong{ping->stamp}));
    } else if (const auto* pong = std::get_if<Pong>(&*message)) {
        round_trip_.Answered(pong->stamp);
    } else if (const auto* bye = std::get_if<Bye>(&*message)) {
        end_ = {ByeKind(bye->reason), ByeLine(*bye, true), bye->frame};
        if (bye->reason != ByeReason::Quit) {
            events_.clear();
            stream_end_ = next_interval_;
        }
        transport_.Close(0);
    }
}

bool NetGuest::Join(const std::string& host_name, uint16_t port, const std::string& dir,
                    const WaitHook& hook) {
    std::string error;
    if (!transport_.Connect(host_name, port, error)) {
        end_ = {EndKind::Failed, error, 0};
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timings_.handshake_ms);
    const std::string joining = "joining " + host_name + ":" + std::to_string(port);
    bool hello_sent = false;
    while (end_.kind == EndKind::None) {
        if (hook && !hook(joining)) return false;
        if (!welcomed_ && Clock::now() >= deadline) {
            end_ = {EndKind::Failed,
                    "no answer from " + host_name + ":" + std::to_string(port), 0};
            transport_.Close(0);
            return false;
        }
        const auto event = transport_.Service(kWaitStepMs);
        if (!event) continue;
        if (event->kind == TransportEventKind::Connected) {
            transport_.Send(Encode(Hello{kProtocolVersion, version_}));
            hello_sent = true;
            continue;
        }
        if (!hello_sent && event->kind == TransportEventKind::Disconnected) {
            end_ = {EndKind::Failed,
                    "no answer from " + host_name + ":" + std::to_string(port), 0};
            return false;
        }
        Handle(*event);
        if (files_done_ && end_.kind == EndKind::None) {
            if (!WriteGameFiles(dir, files_, error)) {
                EndWith(EndKind::Failed, error, ByeReason::Quit);
                return false;
            }
            files_.clear();
            transport_.Send(Encode(Ready{}));
            transport_.Flush();
            return true;
        }
    }
    return false;
}

std::optional<NetGuest::Interval> NetGuest::AwaitInterval(uint64_t count, const WaitHook& hook) {
    while (stream_end_ <= count) {
        if (end_.kind != EndKind::None) return std::nullopt;
        const bool stalled = transport_.MsSinceHeard() >= timings_.stall_ms;
        if (stalled && transport_.MsSinceHeard() >= timings_.give_up_ms) {
            EndWith(EndKind::Lost, GiveUpText(timings_.give_up_ms), ByeReason::Lost);
            return std::nullopt;
        }
        if (hook && !hook(stalled ? kStalled : "")) return std::nullopt;
        round_trip_.Serve(transport_);
        if (const auto event = transport_.Service(kWaitStepMs)) Handle(*event);
    }
    Interval interval;
    while (!events_.empty() && events_.front().point <= count) {
        Event& event = events_.front();
        if (event.point == count) {
            switch (event.kind) {
                case EventKind::Keys:
                    interval.keys.insert(interval.keys.end(), event.bytes.begin(),
                                         event.bytes.end());
                    break;
                case EventKind::Clock: interval.clocks.push_back(event.hundredths); break;
                case EventKind::Close: interval.close = true; break;
            }
        }
        events_.pop_front();
    }
    next_interval_ = count + 1;
    return interval;
}

void NetGuest::SendKeys(const std::vector<uint8_t>& bytes) {
    if (end_.kind != EndKind::None || !transport_.Connected()) return;
    for (size_t at = 0; at < bytes.size(); at += kMaxEventBytes) {
        const size_t n = std::min(kMaxEventBytes, bytes.size() - at);
        transport_.Send(Encode(GuestKeys{{bytes.begin() + long(at), bytes.begin() + long(at + n)}}));
    }
    // A key goes at once: the host hands it over at its next point.
    transport_.Flush();
}

void NetGuest::FrameCrc(uint32_t frame, uint32_t crc) {
    if (end_.kind != EndKind::None || timings_.crc_every_frames == 0 ||
        frame % timings_.crc_every_frames != 0)
        return;
    transport_.Send(Encode(net::FrameCrc{frame, crc}));
    own_crcs_[frame] = crc;
    if (const uint32_t differs = FirstDifference(own_crcs_, host_crcs_)) {
        events_.clear();
        stream_end_ = next_interval_;
        EndWith(EndKind::Desync, "the games differ at frame " + std::to_string(differs),
                ByeReason::Desync, differs);
    }
}

void NetGuest::Poll() {
    if (end_.kind == EndKind::None && files_done_ && transport_.Connected()) round_trip_.Serve(transport_);
    while (end_.kind == EndKind::None) {
        const auto event = transport_.Service(0);
        if (!event) break;
        Handle(*event);
    }
}

void NetGuest::Finish() { EndWith(EndKind::PeerLeft, "the guest left", ByeReason::Quit); }

// ---- the guest's keys ----

std::vector<uint8_t> GuestKeyMap::Map(const std::vector<uint8_t>& bytes) {
    enum Role : uint8_t { None, Up, Down, Left, Right, Mine };
    static constexpr uint8_t kRed[] = {0, 0x48, 0x50, 0x4B, 0x4D, 0x1D};
    static constexpr uint8_t kBlue[] = {0, 0x11, 0x1F, 0x1E, 0x20, 0x13};
    std::vector<uint8_t> out;
    for (uint8_t b : bytes) {
        if (b == kExtended) {
            extended_ = true;
            continue;
        }
        const uint8_t code = b & ~kReleaseBit;
        const uint8_t release = b & kReleaseBit;
        Role role = None;
        switch (code) {
            case 0x48: case 0x11: role = Up; break;
            case 0x50: case 0x1F: role = Down; break;
            case 0x4B: case 0x1E: role = Left; break;
            case 0x4D: case 0x20: role = Right; break;
            case 0x1D: case 0x13: case 0x39: role = Mine; break;
            default: break;
        }
        // E0h before W, S, A, D, R or Space is not those keys.
        if (extended_ && code != 0x48 && code != 0x50 && code != 0x4B && code != 0x4D &&
            code != 0x1D)
            role = None;
        extended_ = false;
        if (role == None) continue;
        if (colour_ == Colour::Red) {
            if (role != Mine) out.push_back(kExtended);
            out.push_back(kRed[role] | release);
        } else {
            out.push_back(kBlue[role] | release);
        }
    }
    return out;
}

}  // namespace host::net
