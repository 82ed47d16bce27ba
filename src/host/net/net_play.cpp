#include "host/net/net_play.h"

#include <cstdio>

#include "host/session/end_signals.h"
#include "host/session/frame_log.h"
#include "platform/machine.h"

namespace host {

namespace {
// The exit code of a networked game ended by a fault: lost, refused, or two games apart.
constexpr int kNetFaultExit = 1;
}

bool NetPlay::HostGame(net::NetHost& net, const net::GameOffer& offer, uint32_t corrupt_frame) {
    const bool joined = net.AwaitGuest(offer, [this](const std::string& status) {
        return !EndSignalPending() && session_.NetWait(status);
    });
    if (!joined) return false;
    host_ = &net;
    corrupt_frame_ = corrupt_frame;
    return true;
}

void NetPlay::JoinGame(net::NetGuest& net, uint32_t corrupt_frame) {
    guest_ = &net;
    corrupt_frame_ = corrupt_frame;
    key_map_.emplace(net.Settings().guest);
}

std::optional<uint32_t> NetPlay::RoundTripMs() const {
    if (host_ != nullptr && host_->GuestPlaying()) return host_->RoundTripMs();
    if (guest_ != nullptr && guest_->End().kind == net::EndKind::None) return guest_->RoundTripMs();
    return std::nullopt;
}

void NetPlay::PointBegins() {
    if (host_ != nullptr) host_->PointPassed();
    if (guest_ != nullptr) {
        ++guest_points_;
        interval_taken_ = false;
        TakeHostInterval();
    }
}

void NetPlay::PointEnds() {
    if (host_ == nullptr) return;
    const std::vector<uint8_t> guest_keys = host_->TakeGuestKeys(status_hook_);
    // The guest plays its player in a match, where the program reads the keyboard itself;
    // the menus are the host's alone. Its keys come after the host's own.
    if (pc::ProgramOwnsKeyboard()) session_.Deliver(guest_keys);
    // The host's game goes on without its guest; the player hears why, once.
    if (!end_shown_ && host_->End().kind != net::EndKind::None) {
        end_shown_ = true;
        ShowNetStatus(host_->End().line);
        // Two games that differ are no game: the host's ends too.
        if (host_->End().kind == net::EndKind::Desync && !session_.Ending()) {
            session_.SetEnding();
            pc::EndProgram(kNetFaultExit);
        }
    }
}

void NetPlay::Delivered(const std::vector<uint8_t>& bytes) {
    if (host_ != nullptr) host_->Keys(bytes);
}

void NetPlay::CloseDelivered() {
    if (host_ != nullptr) host_->Close();
}

uint32_t NetPlay::ClockRead(uint32_t hundredths) {
    if (guest_ != nullptr) {
        // The guest reads the times the host read, in the same order.
        TakeHostInterval();
        if (!host_clocks_.empty()) {
            last_host_clock_ = host_clocks_.front();
            host_clocks_.pop_front();
        }
        hundredths = last_host_clock_;
    }
    if (host_ != nullptr) host_->ClockRead(hundredths);
    return hundredths;
}

void NetPlay::FrameShown(uint32_t frame_number, const uint8_t* pixels) {
    if (host_ == nullptr && guest_ == nullptr) return;
    uint32_t crc = Crc32(pixels, pc::kScreenBytes);
    // Tests: this side shows another frame than its peer, as a desync would.
    if (frame_number == corrupt_frame_) crc ^= 1;
    if (host_ != nullptr) host_->FrameCrc(frame_number, crc);
    if (guest_ != nullptr) guest_->FrameCrc(frame_number, crc);
}

void NetPlay::SendOwnKeys(const std::vector<uint8_t>& bytes) {
    const std::vector<uint8_t> mine = key_map_->Map(bytes);
    if (!mine.empty()) guest_->SendKeys(mine);
}

void NetPlay::Leave() {
    session_.SetEnding();
    guest_->Finish();
    ShowNetStatus("you left the game");
    pc::EndProgram(0);
}

void NetPlay::Serve() {
    if (host_ != nullptr) host_->Poll(status_hook_);
    if (guest_ != nullptr) guest_->Poll();
}

void NetPlay::Finish() {
    if (host_ != nullptr) host_->Finish();
    if (guest_ != nullptr) {
        if (!session_.Ending()) {
            guest_->AwaitInterval(guest_points_ + 1, status_hook_);
            ShowNetStatus(guest_->End().line);
        }
        guest_->Finish();
    }
}

void NetPlay::TakeHostInterval() {
    if (interval_taken_ || session_.Ending()) return;
    interval_taken_ = true;
    const auto interval = guest_->AwaitInterval(guest_points_, status_hook_);
    if (!interval && guest_->End().kind == net::EndKind::None) {
        // The guest's player closed the window, or a signal came, while the host kept it
        // waiting: it leaves the game.
        if (EndSignalPending()) TakeEndSignal();
        Leave();
    }
    if (!interval) {
        // The host's game is over, or the connection: the guest's ends with it.
        session_.SetEnding();
        const net::SessionEnd& end = guest_->End();
        std::fprintf(stderr, "%s\n", end.line.c_str());
        std::fflush(stderr);
        pc::EndProgram(end.kind == net::EndKind::PeerLeft ? 0 : kNetFaultExit);
    }
    host_clocks_ = interval->clocks;
    session_.Deliver(interval->keys);
    if (interval->close) session_.DeliverClose();
}

bool NetPlay::ShowNetStatus(const std::string& line) {
    if (!line.empty() && line != status_shown_) session_.ShowStatus(line);
    status_shown_ = line;
    return !EndSignalPending() && session_.NetWait(line);
}

}  // namespace host
