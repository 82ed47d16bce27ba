#include "host/net/net_session.h"

#include <algorithm>
#include <chrono>

#include "host/net/net_files.h"
#include "host/settings/host_settings.h"

namespace host::net {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait on the network lasts before the wait's hook is asked again.
constexpr uint32_t kWaitStepMs = 5;
// The host sends a stream no later than this after the first point it holds.
constexpr auto kStreamAfter = std::chrono::milliseconds(2);
// Frame CRCs kept for comparison before the oldest are dropped.
constexpr size_t kMaxCrcsKept = 1024;
// The largest message a host takes from its guest, and the largest a guest takes from its
// host (a stream of the most events, with room to spare).
constexpr size_t kMaxGuestMessageBytes = 4096;
constexpr size_t kMaxHostMessageBytes = 512u << 10;
// The guest's key bytes a host holds for the next points, and the events a guest holds
// before it plays them: a peer that sends more is not playing.
constexpr size_t kMaxGuestKeysHeld = 4096;
constexpr size_t kMaxEventsHeld = 1u << 18;
// The other side's frame input held before the match takes it: far more than a match may
// run ahead.
constexpr size_t kMaxInputsHeld = 1024;

constexpr uint8_t kReleaseBit = 0x80;
constexpr uint8_t kExtended = 0xE0;

const char* const kStalled = "waiting for the other player";
const char* const kPeerPaused = "the other player paused";

std::string VersionText(const std::string& program, uint16_t protocol) {
    return "korvelt " + program + " (protocol " + std::to_string(protocol) + ")";
}

std::string GiveUpText(uint32_t give_up_ms) {
    return "the connection to the other player was lost (nothing heard for " +
           std::to_string(give_up_ms / 1000) + " s)";
}

std::string LeftLine(bool peer_is_host) {
    return peer_is_host ? "the host ended the game" : "the other player left; the game goes on";
}

std::string ByeLine(const Bye& bye, bool from_host) {
    switch (bye.reason) {
        case ByeReason::Quit: return LeftLine(from_host);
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
TransportOptions TransportOptionsFor(const SessionTimings& timings, size_t max_received) {
    TransportOptions options;
    options.added_delay_ms = timings.added_delay_ms;
    options.give_up_ms = timings.give_up_ms;
    options.max_received_bytes = max_received;
    options.max_sent_bytes = kMaxHostMessageBytes;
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

// ---- the link both roles share ----

Link::Link(SessionTimings timings, TransportOptions options, bool peer_is_host)
    : timings_(timings), transport_(options), peer_is_host_(peer_is_host) {}

void Link::EndWith(EndKind kind, std::string line, ByeReason bye, uint32_t frame,
                   uint32_t linger_ms) {
    if (end_.kind != EndKind::None) return;
    end_ = {kind, std::move(line), frame};
    if (transport_.Connected()) {
        transport_.Send(Encode(Bye{bye, frame}));
        transport_.Close(linger_ms);
    }
}

void Link::Take(const TransportEvent& event, Role& role) {
    if (end_.kind != EndKind::None) return;
    switch (event.kind) {
        case TransportEventKind::Connected: return;
        case TransportEventKind::Disconnected:
            // Gone without a word: lost when it had been silent, else it left.
            if (transport_.MsSinceHeardAtAll() >= timings_.stall_ms)
                EndWith(EndKind::Lost, GiveUpText(timings_.give_up_ms), ByeReason::Lost);
            else
                EndWith(EndKind::PeerLeft, LeftLine(peer_is_host_), ByeReason::Quit);
            return;
        case TransportEventKind::Received: break;
    }
    std::string error;
    std::optional<Message> message = Decode(event.bytes, error);
    if (message) error = role.Accept(*message);
    if (message && error.empty() && std::holds_alternative<FrameInput>(*message) &&
        inputs_.size() >= kMaxInputsHeld)
        error = "too much frame input at once";
    if (message && error.empty()) {
        // A CRC of a frame this side has not shown: the guest plays the host's stream, so
        // it cannot have shown one.
        const auto* crc = std::get_if<net::FrameCrc>(&*message);
        if (crc != nullptr && !peer_is_host_ && crc->frame > frames_shown)
            error = "frame CRC of a frame not yet played";
    }
    if (!error.empty()) {
        role.Faulted();
        EndWith(EndKind::Malformed,
                (peer_is_host_ ? "the host sent a bad message (" : "the other player sent a bad message (") +
                    error + ")",
                ByeReason::Malformed);
        return;
    }
    if (const auto* crc = std::get_if<net::FrameCrc>(&*message)) {
        peer_crcs_[crc->frame] = crc->crc;
        Compare();
        if (end_.kind != EndKind::None) role.Faulted();
    } else if (const auto* ping = std::get_if<Ping>(&*message)) {
        transport_.Send(Encode(Pong{ping->stamp}));
    } else if (const auto* pong = std::get_if<Pong>(&*message)) {
        round_trip_.Answered(pong->stamp);
    } else if (const auto* paused = std::get_if<Paused>(&*message)) {
        peer_paused_ = paused->on;
    } else if (const auto* bye = std::get_if<Bye>(&*message)) {
        TakeBye(*bye, role);
    } else if (auto* input = std::get_if<FrameInput>(&*message)) {
        inputs_.push_back(std::move(*input));
    } else {
        role.Take(*message);
    }
}

void Link::TakeBye(const Bye& bye, Role& role) {
    SessionEnd end{ByeKind(bye.reason), ByeLine(bye, peer_is_host_), bye.frame};
    if (bye.reason == ByeReason::Desync) {
        // The other side's word is not taken for it: this side looks at the CRCs it holds.
        // Two games apart are named by the first frame they differ at; without one the
        // other side has only left.
        Compare();
        if (end_.kind != EndKind::None) {
            role.Faulted();
            return;
        }
        end = {EndKind::PeerLeft, LeftLine(peer_is_host_), 0};
    }
    if (end.kind != EndKind::PeerLeft) role.Faulted();
    end_ = end;
    // The other side has gone: what it sent is acknowledged as the connection closes,
    // served from here on.
    transport_.Close(0);
}

void Link::OwnCrc(uint32_t frame, uint32_t crc) {
    if (!Playing() || timings_.crc_every_frames == 0 || frame % timings_.crc_every_frames != 0)
        return;
    transport_.Send(Encode(net::FrameCrc{frame, crc}));
    own_crcs_[frame] = crc;
    Compare();
}

void Link::Compare() {
    for (auto it = own_crcs_.begin(); it != own_crcs_.end();) {
        const auto other = peer_crcs_.find(it->first);
        if (other == peer_crcs_.end()) {
            ++it;
            continue;
        }
        if (other->second != it->second) {
            const uint32_t frame = it->first;
            EndWith(EndKind::Desync, "the games differ at frame " + std::to_string(frame),
                    ByeReason::Desync, frame);
            return;
        }
        peer_crcs_.erase(other);
        it = own_crcs_.erase(it);
    }
    while (own_crcs_.size() > kMaxCrcsKept) own_crcs_.erase(own_crcs_.begin());
    while (peer_crcs_.size() > kMaxCrcsKept) peer_crcs_.erase(peer_crcs_.begin());
}

void Link::SendPaused(bool on) {
    if (!Playing()) return;
    transport_.Send(Encode(Paused{on}));
    transport_.Flush();
}

void Link::Send(const Message& message) {
    if (!Playing()) return;
    transport_.Send(Encode(message));
    transport_.Flush();
}

void Link::TimeRoundTrip() {
    if (Playing()) round_trip_.Serve(transport_);
}

void Link::ServeFor(Role& role, uint32_t ms) {
    if (end_.kind != EndKind::None) return;
    const auto event = transport_.Service(ms);
    if (GivenUpOn(role) || !event) return;
    if (event->link == transport_.Peer() || !transport_.Connected()) Take(*event, role);
}

bool Link::GivenUpOn(Role& role) {
    if (!Playing() || transport_.OwnGapMs() < timings_.give_up_ms) return false;
    role.Faulted();
    EndWith(EndKind::Lost,
            "the connection to the other player was lost (this side was stopped for " +
                std::to_string(transport_.OwnGapMs() / 1000) + " s)",
            ByeReason::Lost);
    return true;
}

void Link::Serve(Role& role) {
    // The first service after this side was stopped learns of it: a stop the other side
    // would not wait out ends the game here, not after waiting as long again.
    if (const auto event = transport_.Service(0)) {
        if (!GivenUpOn(role) && end_.kind == EndKind::None &&
            (event->link == transport_.Peer() || !transport_.Connected()))
            Take(*event, role);
    } else {
        GivenUpOn(role);
    }
    while (const auto event = transport_.Service(0)) {
        if (end_.kind != EndKind::None) continue;
        if (event->link == transport_.Peer() || !transport_.Connected()) Take(*event, role);
    }
}

void Link::WaitOutStall(Role& role, const WaitHook& hook) {
    while (Playing() && transport_.MsSinceHeard() >= timings_.stall_ms) {
        if (transport_.MsSinceHeard() >= timings_.give_up_ms) {
            role.Faulted();
            EndWith(EndKind::Lost, GiveUpText(timings_.give_up_ms), ByeReason::Lost);
            return;
        }
        if (hook && !hook(kStalled)) return;
        ServeFor(role, kWaitStepMs);
    }
}

// ---- the host's end ----

NetHost::NetHost(std::string program_version, SessionTimings timings)
    : version_(std::move(program_version)),
      link_(timings, TransportOptionsFor(timings, kMaxGuestMessageBytes), false) {}

bool NetHost::Listen(const std::string& bind_address, uint16_t port, std::string& error) {
    if (link_.transport().Listen(bind_address, port, error)) return true;
    link_.EndWith(EndKind::Failed, error, ByeReason::Quit);
    return false;
}

std::string NetHost::Accept(const Message& message) {
    if (std::holds_alternative<GuestKeys>(message) && guest_keys_.size() >= kMaxGuestKeysHeld)
        return "too many keys at once";
    return checker_.Accept(message);
}

void NetHost::Take(Message& message) {
    if (const auto* keys = std::get_if<GuestKeys>(&message))
        guest_keys_.insert(guest_keys_.end(), keys->bytes.begin(), keys->bytes.end());
}

void NetHost::Refuse(const Candidate& candidate, const std::string& line) {
    refusal_ = line;
    link_.transport().Drop(candidate.link, TurnedAway::No);
}

bool NetHost::TakeCandidate(Candidate& candidate, const TransportEvent& event,
                            const GameOffer& offer) {
    Transport& transport = link_.transport();
    std::string error;
    std::optional<Message> message;
    if (event.bytes.size() > kMaxGuestMessageBytes) error = "message too large";
    else message = Decode(event.bytes, error);
    if (message) error = candidate.checker.Accept(*message);
    if (!error.empty()) {
        transport.Send(candidate.link, Encode(Bye{ByeReason::Malformed, 0}));
        transport.Flush();
        Refuse(candidate, "the other player sent a bad message (" + error + ")");
        return false;
    }
    if (const auto* hello = std::get_if<Hello>(&*message)) {
        Welcome welcome;
        welcome.program = version_;
        if (hello->protocol != kProtocolVersion || hello->program != version_) {
            // The guest hears this side's versions, so that it can name both.
            transport.Send(candidate.link, Encode(welcome));
            transport.Send(candidate.link, Encode(Bye{ByeReason::Mismatch, 0}));
            transport.Flush();
            Refuse(candidate, "the guest runs " + VersionText(hello->program, hello->protocol) +
                                  ", this is " + VersionText(version_, kProtocolVersion));
            return false;
        }
        welcome.guest = offer.guest;
        welcome.shape = offer.shape;
        welcome.file_count = uint32_t(offer.files.size());
        transport.Send(candidate.link, Encode(welcome));
        for (const File& file : offer.files)
            for (auto& piece : EncodeFile(file)) transport.Send(candidate.link, std::move(piece));
        transport.Send(candidate.link, Encode(FilesDone{}));
        candidate.sent = true;
        return false;
    }
    return candidate.checker.GuestReady();
}

bool NetHost::AwaitGuest(const GameOffer& offer, const WaitHook& hook) {
    Transport& transport = link_.transport();
    const std::string waiting = "waiting for a player on port " + std::to_string(Port());
    const SessionTimings& timings = link_.timings();
    while (link_.End().kind == EndKind::None) {
        if (hook && !hook(waiting)) return false;
        // A peer that has not said hello, or is not ready, in its time is let go: it
        // holds nothing another needs.
        const auto now = Clock::now();
        for (auto it = candidates_.begin(); it != candidates_.end();) {
            const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->since);
            if ((!it->sent && age.count() >= timings.hello_ms) || age.count() >= timings.ready_ms) {
                Refuse(*it, "a player that did not finish joining in time was let go");
                it = candidates_.erase(it);
            } else {
                ++it;
            }
        }
        const auto event = transport.Service(kWaitStepMs);
        if (!event) continue;
        auto candidate = std::find_if(candidates_.begin(), candidates_.end(),
                                      [&](const Candidate& c) { return c.link == event->link; });
        if (event->kind == TransportEventKind::Connected) {
            Candidate fresh;
            fresh.link = event->link;
            fresh.since = Clock::now();
            fresh.checker = HostChecker(offer.guest);
            candidates_.push_back(fresh);
            continue;
        }
        if (candidate == candidates_.end()) continue;
        // A peer that leaves before the game starts makes room for another.
        if (event->kind == TransportEventKind::Disconnected) {
            candidates_.erase(candidate);
            continue;
        }
        if (TakeCandidate(*candidate, *event, offer)) {
            checker_ = candidate->checker;
            transport.Choose(candidate->link);
            candidates_.clear();
            return true;
        }
        if (!transport.Connected(candidate->link)) candidates_.erase(candidate);
    }
    return false;
}

void NetHost::PointPassed() {
    ++points_;
    if (!GuestPlaying() || holding_) return;
    pending_.to = points_;
    if (pending_.to == pending_.from + 1) first_held_ = Clock::now();
    if (!pending_.events.empty() || Clock::now() - first_held_ >= kStreamAfter) Flush();
}

void NetHost::Flush() {
    if (!GuestPlaying() || pending_.to <= pending_.from) return;
    if (pending_.events.size() > kMaxEventsPerStream) {
        link_.EndWith(EndKind::Failed, "too much input between two points to send", ByeReason::Quit);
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
    link_.transport().Send(Encode(out));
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
    link_.frames_shown = std::max(link_.frames_shown, frame);
    link_.OwnCrc(frame, crc);
}

std::vector<uint8_t> NetHost::TakeGuestKeys(const WaitHook& hook) {
    Poll(hook);
    // Whole codes in order, up to one whose key this point already moved: a press and
    // its release never meet at one point, where they would cancel out.
    const size_t taken = FrameKeyBytes(guest_keys_, SIZE_MAX);
    std::vector<uint8_t> out(guest_keys_.begin(), guest_keys_.begin() + long(taken));
    guest_keys_.erase(guest_keys_.begin(), guest_keys_.begin() + long(taken));
    TrackHeld(held_, out);
    if (End().kind != EndKind::None && guest_keys_.empty() && !held_.empty()) {
        // A guest gone lets go of its keys.
        const std::vector<uint8_t> releases = ReleasesOf(held_);
        out.insert(out.end(), releases.begin(), releases.end());
        held_.clear();
    }
    return out;
}

void NetHost::Poll(const WaitHook& hook) {
    // Served after the end as well: a newcomer hears that the game is full.
    Flush();
    link_.TimeRoundTrip();
    link_.Serve(*this);
    link_.WaitOutStall(*this, hook);
    if (End().kind != EndKind::None) pending_.events.clear();
}

void NetHost::PollOnly() {
    link_.TimeRoundTrip();
    link_.Serve(*this);
}

void NetHost::GiveUp() {
    link_.EndWith(EndKind::PeerLeft, "the game goes on without the other player", ByeReason::Quit);
}

void NetHost::Finish() {
    if (!GuestPlaying()) return;
    // The interval in progress is the last: the guest plays it and finds the end, and the
    // connection is served until the guest has all of it.
    pending_.to = points_ + 1;
    Flush();
    link_.EndWith(EndKind::PeerLeft, "the game is over", ByeReason::Quit, 0, Link::kEndLingerMs);
}

// ---- the guest's end ----

NetGuest::NetGuest(std::string program_version, SessionTimings timings)
    : version_(std::move(program_version)),
      link_(timings, TransportOptionsFor(timings, kMaxHostMessageBytes), true) {}

void NetGuest::Faulted() {
    // Nothing after the last well-formed stream is played.
    events_.clear();
    stream_end_ = next_interval_;
}

void NetGuest::Take(Message& message) {
    if (auto* welcome = std::get_if<Welcome>(&message)) {
        welcome_ = *welcome;
        welcomed_ = true;
        if (welcome->protocol != kProtocolVersion || welcome->program != version_) {
            link_.EndWith(EndKind::Mismatch,
                          "the host runs " + VersionText(welcome->program, welcome->protocol) +
                              ", this is " + VersionText(version_, kProtocolVersion),
                          ByeReason::Mismatch);
            return;
        }
        // The host's machine is held to the ranges of this side's own settings.
        const std::string bad = CheckMachine(welcome->shape);
        if (!bad.empty())
            link_.EndWith(EndKind::Failed, "the host's settings cannot be used: " + bad,
                          ByeReason::Quit);
    } else if (auto* file = std::get_if<File>(&message)) {
        file->bytes.reserve(file->size);
        files_.push_back(std::move(*file));
    } else if (auto* more = std::get_if<FileMore>(&message)) {
        files_.back().bytes += more->bytes;
    } else if (std::holds_alternative<FilesDone>(message)) {
        files_done_ = true;
    } else if (const auto* stream = std::get_if<Stream>(&message)) {
        if (events_.size() + stream->events.size() > kMaxEventsHeld) {
            Faulted();
            link_.EndWith(EndKind::Malformed, "the host sent more than this side can hold",
                          ByeReason::Malformed);
            return;
        }
        events_.insert(events_.end(), stream->events.begin(), stream->events.end());
        stream_end_ = stream->to;
    }
}

bool NetGuest::Join(const std::string& host_name, uint16_t port, const std::string& dir,
                    const WaitHook& hook) {
    std::string error;
    Transport& transport = link_.transport();
    const std::string where = host_name + ":" + std::to_string(port);
    if (!transport.Connect(host_name, port, error)) {
        link_.EndWith(EndKind::Failed, error, ByeReason::Quit);
        return false;
    }
    const uint32_t join_ms = link_.timings().handshake_ms;
    const auto deadline = Clock::now() + std::chrono::milliseconds(join_ms);
    std::string status = "joining " + where;
    bool hello_sent = false;
    while (End().kind == EndKind::None) {
        if (hook && !hook(status)) return false;
        if (Clock::now() >= deadline) {
            // Every wait of the join ends: a host that answers nothing, or stops halfway.
            const std::string line =
                !hello_sent ? "no answer from " + where
                            : "gave up joining " + where + ": the game did not come within " +
                                  std::to_string(join_ms / 1000) + " s";
            link_.EndWith(EndKind::Failed, line, ByeReason::Quit, 0, 0);
            transport.Close(0);
            return false;
        }
        const auto event = transport.Service(kWaitStepMs);
        if (!event) continue;
        if (event->kind == TransportEventKind::Connected) {
            transport.Send(Encode(Hello{kProtocolVersion, version_}));
            hello_sent = true;
            continue;
        }
        if (event->kind == TransportEventKind::Disconnected && !welcomed_) {
            const std::string line = event->why == TurnedAway::Full ? where + ": this game is full"
                                     : hello_sent ? "the host at " + where + " closed the connection"
                                                  : "no answer from " + where;
            link_.EndWith(EndKind::Failed, line, ByeReason::Quit);
            return false;
        }
        const bool had_welcome = welcomed_;
        link_.Take(*event, *this);
        if (welcomed_ && !had_welcome && End().kind == EndKind::None) {
            status = "receiving the game from " + where + " (" +
                     std::to_string(welcome_.file_count) + " files)";
        }
        if (files_done_ && End().kind == EndKind::None) {
            if (!WriteGameFiles(dir, files_, error)) {
                link_.EndWith(EndKind::Failed, error, ByeReason::Quit);
                return false;
            }
            files_.clear();
            transport.Send(Encode(Ready{}));
            transport.Flush();
            return true;
        }
    }
    return false;
}

std::optional<NetGuest::Interval> NetGuest::AwaitInterval(uint64_t count, const WaitHook& hook) {
    const SessionTimings& timings = link_.timings();
    Transport& transport = link_.transport();
    // After the host's end, what it sent is acknowledged while the rest is played.
    if (End().kind != EndKind::None) link_.Serve(*this);
    while (stream_end_ <= count) {
        if (End().kind != EndKind::None) return std::nullopt;
        const bool stalled = transport.MsSinceHeard() >= timings.stall_ms;
        if (stalled && transport.MsSinceHeard() >= timings.give_up_ms) {
            Faulted();
            link_.EndWith(EndKind::Lost, GiveUpText(timings.give_up_ms), ByeReason::Lost);
            return std::nullopt;
        }
        // A host that paused is waited for without a stall: it is heard all along.
        const char* status = link_.PeerPaused() ? kPeerPaused : stalled ? kStalled : "";
        if (hook && !hook(status)) return std::nullopt;
        link_.TimeRoundTrip();
        link_.ServeFor(*this, kWaitStepMs);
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
    Transport& transport = link_.transport();
    if (End().kind != EndKind::None || !transport.Connected()) return;
    for (size_t at = 0; at < bytes.size();) {
        // Pieces of whole codes: an E0h prefix stays with its code.
        size_t n = std::min(kMaxEventBytes, bytes.size() - at);
        if (n < bytes.size() - at && bytes[at + n - 1] == kExtended) --n;
        transport.Send(Encode(GuestKeys{{bytes.begin() + long(at), bytes.begin() + long(at + n)}}));
        at += n;
    }
    // A key goes at once: the host hands it over at its next point.
    transport.Flush();
}

void NetGuest::FrameCrc(uint32_t frame, uint32_t crc) {
    link_.frames_shown = std::max(link_.frames_shown, frame);
    link_.OwnCrc(frame, crc);
    if (End().kind == EndKind::Desync) Faulted();
}

void NetGuest::Poll() {
    if (files_done_) link_.TimeRoundTrip();
    link_.Serve(*this);
}

void NetGuest::Finish() {
    link_.EndWith(EndKind::PeerLeft, "the guest left", ByeReason::Quit);
    // The host's end, had it come, is acknowledged as the connection closes.
    link_.transport().Linger(Link::kLingerMs);
}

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
