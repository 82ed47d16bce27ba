#include "host/net/net_play.h"

#include <cstdio>
#include <utility>

#include "host/session/end_signals.h"
#include "host/session/frame_log.h"
#include "platform/machine.h"

namespace host {

namespace {
// The exit code of a networked game ended by a fault: lost, refused, or two games apart.
constexpr int kNetFaultExit = 1;
}

// ---- both roles ----

NetPlayCommon::NetPlayCommon(NetPlaySink& session, MatchSink& match_sink, net::Link& link, bool host,
                             const PlayOptions& options, net::MatchPlay::Role role)
    : session_(session),
      corrupt_frame_(options.corrupt_frame),
      stats_path_(options.stats_path),
      match_(match_sink, link, host, options.input_delay, [&] {
          role.status = [this](const std::string& line) { return ShowNetStatus(line); };
          role.frame_crc = [this](uint32_t frame, uint32_t crc) { return CorruptedFor(frame, crc); };
          return std::move(role);
      }()) {}

bool NetPlayCommon::OwnKeysToMatch(const std::vector<uint8_t>& bytes) {
    if (!match_.Active()) return false;
    match_.OwnKeys(bytes);
    return true;
}

std::optional<OnlinePlay::MatchFigures> NetPlayCommon::FiguresOfMatch() const {
    if (!match_.Active()) return std::nullopt;
    return OnlinePlay::MatchFigures{match_.Delay(), match_.RollbacksPerSecond()};
}

bool NetPlayCommon::ShowNetStatus(const std::string& line) {
    if (line != status_shown_) session_.ShowStatus(line);
    status_shown_ = line;
    return !EndSignalPending() && session_.NetWait(line);
}

void NetPlayCommon::WaitOver() {
    if (status_shown_.empty()) return;
    status_shown_.clear();
    session_.ShowStatus("");
}

uint32_t NetPlayCommon::FrameCrcOf(uint32_t frame_number, const uint8_t* pixels) const {
    return CorruptedFor(frame_number, Crc32(pixels, pc::kScreenBytes));
}

void NetPlayCommon::WriteStats() const {
    if (stats_path_.empty()) return;
    const net::MatchPlay::Counts& counts = match_.counts();
    if (FILE* out = std::fopen(stats_path_.c_str(), "w")) {
        std::fprintf(out, "frames %llu\nrollbacks %llu\nlongest %u\n",
                     static_cast<unsigned long long>(counts.frames),
                     static_cast<unsigned long long>(counts.rollbacks), counts.longest_rerun);
        std::fclose(out);
    }
}

uint32_t NetPlayCommon::CorruptedFor(uint32_t frame_number, uint32_t crc) const {
    // Tests: this side shows another frame than its peer, as a desync would.
    return frame_number == corrupt_frame_ ? crc ^ 1 : crc;
}

// ---- the host's ----

HostPlay::HostPlay(NetPlaySink& session, MatchSink& match_sink, net::NetHost& net, const PlayOptions& options)
    : NetPlayCommon(session, match_sink, net.link(), true, options,
                    {[&net] { return net.Points(); }, [&net](uint64_t n) { net.SetPoints(n); }, nullptr,
                     [&net] { net.PollOnly(); }, [&net] { net.GiveUp(); }, nullptr}),
      net_(net) {}

void HostPlay::PointBegins() {
    net_.PointPassed();
    // From the match's first point on, which the stream has just reached.
    if (match_.Active()) net_.HoldStream(true);
    // Keys the match's frames did not take come first after it.
    if (!after_match_.empty()) session_.Deliver(std::exchange(after_match_, {}));
}

bool HostPlay::TakeOwnClose() {
    if (!match_.Active()) return false;
    match_.OwnClose();
    return true;
}

bool HostPlay::MatchEnding() {
    if (!match_.Ending()) return false;
    if (!match_.Active()) {
        after_match_ = match_.TakeLeftover();
        net_.HoldStream(false);
    }
    return true;
}

bool HostPlay::AwaitGuest(const net::GameOffer& offer) {
    return net_.AwaitGuest(offer, [this](const std::string& status) {
        return !EndSignalPending() && session_.NetWait(status);
    });
}

std::optional<uint32_t> HostPlay::RoundTripMs() const {
    // A round trip measured before a silence says nothing of the silence: none is shown.
    if (net_.GuestPlaying() && !net_.Silent()) return net_.RoundTripMs();
    return std::nullopt;
}

void HostPlay::PointEnds() {
    if (match_.Active()) {
        match_.FramePointEnds();
    } else {
        const std::vector<uint8_t> guest_keys = net_.TakeGuestKeys(status_hook_);
        // The guest plays its player in a match, where the program reads the keyboard
        // itself; the menus are the host's alone. Its keys come after the host's own.
        if (pc::ProgramOwnsKeyboard()) session_.Deliver(guest_keys);
    }
    ShowGuest();
}

void HostPlay::ShowGuest() {
    // The guest's pause stops only the guest's game: this side says so while it lasts.
    if (net_.GuestPlaying() && net_.GuestPaused() != guest_paused_) {
        guest_paused_ = net_.GuestPaused();
        if (guest_paused_) ShowNetStatus("the other player paused");
        else WaitOver();
    } else if (net_.GuestPlaying() && !guest_paused_) {
        WaitOver();
    }
    // The host's game goes on without its guest; the player hears why, once.
    if (!end_shown_ && net_.End().kind != net::EndKind::None) {
        end_shown_ = true;
        ShowNetStatus(net_.End().line);
        // Two games that differ are no game: the host's ends too.
        if (net_.End().kind == net::EndKind::Desync && !session_.Ending()) {
            session_.SetEnding();
            match_.Abandon();
            pc::EndProgram(kNetFaultExit);
        }
    }
}

uint32_t HostPlay::ClockRead(uint32_t hundredths) {
    net_.ClockRead(hundredths);
    return hundredths;
}

void HostPlay::FrameShown(uint32_t frame_number, const uint8_t* pixels) {
    match_.Shown(frame_number);
    // A match compares its confirmed frames' whole machines instead.
    if (!match_.Active()) net_.FrameCrc(frame_number, FrameCrcOf(frame_number, pixels));
}

// ---- the guest's ----

GuestPlay::GuestPlay(NetPlaySink& session, MatchSink& match_sink, net::NetGuest& net, const PlayOptions& options)
    : NetPlayCommon(session, match_sink, net.link(), false, options,
                    {[this] { return points_; }, [this](uint64_t n) { points_ = n; }, nullptr,
                     [&net] { net.Poll(); }, [this] { Leave(); }, nullptr}),
      net_(net),
      key_map_(net.Settings().guest) {}

bool GuestPlay::MatchEnding() { return match_.Ending(); }

void GuestPlay::PointEnds() {
    if (!match_.Active()) return;
    match_.FramePointEnds();
    if (match_.HasPlayedAllOfAGonePeer()) EndWithHost();
}

std::optional<uint32_t> GuestPlay::RoundTripMs() const {
    if (net_.End().kind == net::EndKind::None && !net_.Silent()) return net_.RoundTripMs();
    return std::nullopt;
}

void GuestPlay::PointBegins() {
    ++points_;
    interval_taken_ = false;
    if (!match_.Active()) TakeHostInterval();
}

uint32_t GuestPlay::ClockRead(uint32_t) {
    // The guest reads the times the host read, in the same order.
    TakeHostInterval();
    if (!host_clocks_.empty()) {
        last_host_clock_ = host_clocks_.front();
        host_clocks_.pop_front();
    }
    return last_host_clock_;
}

void GuestPlay::FrameShown(uint32_t frame_number, const uint8_t* pixels) {
    match_.Shown(frame_number);
    if (!match_.Active()) net_.FrameCrc(frame_number, FrameCrcOf(frame_number, pixels));
}

void GuestPlay::SendOwnKeys(const std::vector<uint8_t>& bytes) {
    const std::vector<uint8_t> mine = key_map_.Map(bytes);
    if (mine.empty() || OwnKeysToMatch(mine)) return;
    net_.SendKeys(mine);
}

void GuestPlay::Leave() {
    session_.SetEnding();
    match_.Abandon();
    net_.Finish();
    ShowNetStatus("you left the game");
    pc::EndProgram(0);
}

void GuestPlay::Finish() {
    WriteStats();
    if (!session_.Ending()) {
        net_.AwaitInterval(points_ + 1, status_hook_);
        ShowNetStatus(net_.End().line);
    }
    net_.Finish();
}

void GuestPlay::EndWithHost() {
    session_.SetEnding();
    match_.Abandon();
    const net::SessionEnd& end = net_.End();
    std::fprintf(stderr, "korvelt: %s\n", end.line.c_str());
    std::fflush(stderr);
    net_.Finish();
    pc::EndProgram(end.kind == net::EndKind::PeerLeft ? 0 : kNetFaultExit);
}

void GuestPlay::TakeHostInterval() {
    if (interval_taken_ || session_.Ending()) return;
    interval_taken_ = true;
    const auto interval = net_.AwaitInterval(points_, status_hook_);
    if (!interval && net_.End().kind == net::EndKind::None) {
        // The guest's player closed the window, or a signal came, while the host kept it
        // waiting: it leaves the game.
        if (EndSignalPending()) TakeEndSignal();
        Leave();
    }
    if (!interval) EndWithHost();
    WaitOver();
    host_clocks_ = interval->clocks;
    session_.Deliver(interval->keys);
    if (interval->close) session_.DeliverClose();
}

}  // namespace host
