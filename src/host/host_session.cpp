/*
 * Joins the running program to its script, recording, logs and network peer. At each input point
 * PassPoint gathers what is due, and keys reach the emulated keyboard through Deliver, which also
 * passes them to the recorder and the guest's stream. A networked guest runs in step with the
 * host: its keys, clock reads and close come from the host's interval for that point, while its
 * own keys are only sent away. The flag ending_ marks a program already told to end.
 */
#include "host/host_session.h"

#include <cstdio>

#include "host/audio_outputs.h"
#include "host/capture.h"
#include "host/end_signals.h"
#include "host/frame_log.h"
#include "platform/machine.h"

namespace host {

namespace {
constexpr int64_t kMsPerDay = int64_t(kHundredthsPerDay) * 10;
// The exit code of a networked game ended by a fault: lost, refused, or two games apart.
constexpr int kNetFaultExit = 1;
}

// The output files are opened before the script starts, so a path that cannot be written stops the
// session before any input is played.
bool HostSession::Open(const HostSettings& settings, Script script, std::string& error) {
    settings_ = settings;
    if (!settings.frames_path.empty() && !frame_log_.Open(settings.frames_path)) {
        error = "KORVELT_FRAMES: cannot write '" + settings.frames_path + "'";
        return false;
    }
    if (!settings.record_path.empty() && !recorder_.Open(settings.record_path, settings.record_header)) {
        error = "KORVELT_RECORD: cannot write '" + settings.record_path + "'";
        return false;
    }
    if (AudioOutputsFor(settings.video, settings.audio).wav && !wav_.Open(settings.audio_path)) {
        error = "KORVELT_AUDIO: cannot write '" + settings.audio_path + "'";
        return false;
    }
    player_.Start(std::move(script), this, NowMicros(), settings.replay);
    return true;
}

// The key map must be set together with net_guest_, since OwnInput uses it whenever there is a
// guest.
void HostSession::AttachNetGuest(net::NetGuest* net) {
    net_guest_ = net;
    key_map_.emplace(net->Settings().guest);
}

std::optional<uint32_t> HostSession::NetRoundTripMs() const {
    if (net_host_ != nullptr && net_host_->GuestPlaying()) return net_host_->RoundTripMs();
    if (net_guest_ != nullptr && net_guest_->End().kind == net::EndKind::None)
        return net_guest_->RoundTripMs();
    return std::nullopt;
}

// Runs once; later calls return at once. The network is finished first, then all three output
// files are closed, even when one of them reports an error.
void HostSession::Finish(int) {
    if (finished_) return;
    finished_ = true;
    if (net_host_ != nullptr) net_host_->Finish();
    if (net_guest_ != nullptr) {
        // The guest's program ended where the host's did: it waits for the host's word.
        if (!ending_) {
            // Asks for the interval after the last point passed, 41 after 40 points. The result is
            // not used; End() then holds the line to show.
            net_guest_->AwaitInterval(guest_points_ + 1, status_hook_);
            ShowNetStatus(net_guest_->End().line);
        }
        net_guest_->Finish();
    }
    OutputError("KORVELT_RECORD", recorder_.Finish());
    OutputError("KORVELT_FRAMES", frame_log_.Close());
    OutputError("KORVELT_AUDIO", wav_.Close());
}

void HostSession::OutputError(const char* what, const std::string& error) {
    if (error.empty()) return;
    output_failed_ = true;
    std::fprintf(stderr, "%s: %s\n", what, error.c_str());
}

// The signal is consumed before the close is pressed, so it is not answered a second time.
bool HostSession::TakeSignal() {
    if (!EndSignalPending()) return false;
    TakeEndSignal();
    PressClose();
    return true;
}

void HostSession::AudioOut(const pc::AudioBlock& block) {
    wav_.Write(block.samples, block.count, block.rate_hz);
}

uint32_t HostSession::TimeOfDayHundredths() {
    int64_t ms = (int64_t(BaseTimeOfDayMs()) + clock_offset_ms_) % kMsPerDay;
    // The remainder keeps the sign of the sum: with base 0 and offset -32,400,000 ms, adding a day
    // gives 54,000,000 ms, or 15:00.
    if (ms < 0) ms += kMsPerDay;
    uint32_t hundredths = uint32_t(ms / 10);
    if (net_guest_ != nullptr) {
        // The guest reads the times the host read, in the same order.
        TakeHostInterval();
        // When the program reads the clock more often than the host sent times, the last one is
        // repeated.
        if (!host_clocks_.empty()) {
            last_host_clock_ = host_clocks_.front();
            host_clocks_.pop_front();
        }
        hundredths = last_host_clock_;
    }
    // Passed on after the guest's replacement, so the recording holds the time the program really
    // got.
    if (net_host_ != nullptr) net_host_->ClockRead(hundredths);
    recorder_.ClockRead(hundredths);
    return hundredths;
}

// Keeps only the distance from the base clock: setting 01:00 when the base says 10:00 stores
// -32,400,000 ms. On a guest this does not change what is read, as the host's times replace it.
void HostSession::SetTimeOfDay(uint32_t hundredths) {
    clock_offset_ms_ = int64_t(hundredths) * 10 - int64_t(BaseTimeOfDayMs() % kMsPerDay);
}

void HostSession::FrameShown(const pc::DisplayView& view, uint32_t frame_number) {
    display_ = view;
    frame_log_.Append(frame_number, view.pixels);
    if (net_host_ != nullptr || net_guest_ != nullptr) {
        uint32_t crc = Crc32(view.pixels, pc::kScreenBytes);
        // Tests: this side shows another frame than its peer, as a desync would.
        if (frame_number == settings_.net_corrupt_frame) crc ^= 1;
        if (net_host_ != nullptr) net_host_->FrameCrc(frame_number, crc);
        if (net_guest_ != nullptr) net_guest_->FrameCrc(frame_number, crc);
    }
    // Pacing comes last, once the frame is logged and its checksum handed over.
    PresentFrame();
}

void HostSession::InputPoint(pc::InputPointKind kind) {
    switch (kind) {
        case pc::InputPointKind::Frame: PassPoint(true); break;
        case pc::InputPointKind::Delay:
        case pc::InputPointKind::KeyRead: PassPoint(false); break;
        case pc::InputPointKind::KeyWait:
            // The point passes first, so keys it delivers are there before the wait begins.
            PassPoint(false);
            WaitForKey();
            break;
    }
}

// The order matters: the recorder and the peer hear of the point before any of its keys, so those
// keys are filed under this point. Then come the host's interval on a guest, the script, a pending
// signal, and last the guest's keys on a host.
void HostSession::PassPoint(bool frame) {
    delivered_ = false;
    recorder_.Point();
    if (net_host_ != nullptr) net_host_->PointPassed();
    if (net_guest_ != nullptr) {
        ++guest_points_;
        // Allows one new interval to be taken for the new point number.
        interval_taken_ = false;
        TakeHostInterval();
    }
    if (frame) player_.FrameCompleted(NowMicros());
    else player_.InputPoint(NowMicros());
    TakeSignal();
    PointPassed();
    if (net_host_ != nullptr) {
        // Asked for at every point, not just in a match: keys taken while the menus run are
        // dropped here, not kept for later.
        const std::vector<uint8_t> guest_keys = net_host_->TakeGuestKeys(status_hook_);
        // The guest plays its player in a match, where the program reads the keyboard
        // itself; the menus are the host's alone. Its keys come after the host's own.
        if (pc::ProgramOwnsKeyboard()) Deliver(guest_keys);
        // The host's game goes on without its guest; the player hears why, once.
        if (!net_end_shown_ && net_host_->End().kind != net::EndKind::None) {
            net_end_shown_ = true;
            ShowNetStatus(net_host_->End().line);
            // Two games that differ are no game: the host's ends too.
            if (net_host_->End().kind == net::EndKind::Desync && !ending_) {
                ending_ = true;
                pc::EndProgram(kNetFaultExit);
            }
        }
    }
}

// Prints a line only when it differs from the last; an empty line prints nothing but lets the same
// text appear again. The result is false when the wait should stop.
bool HostSession::ShowNetStatus(const std::string& line) {
    if (!line.empty() && line != status_shown_) ShowStatus(line);
    status_shown_ = line;
    return !EndSignalPending() && NetWait(line);
}

bool HostSession::AwaitGuest(net::NetHost& net, const net::GameOffer& offer) {
    return net.AwaitGuest(offer, [this](const std::string& status) {
        return !EndSignalPending() && NetWait(status);
    });
}

void HostSession::ShowStatus(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void HostSession::ServeNetwork() {
    if (net_host_ != nullptr) net_host_->Poll(status_hook_);
    if (net_guest_ != nullptr) net_guest_->Poll();
}

void HostSession::TakeHostInterval() {
    if (interval_taken_ || ending_) return;
    // Set before waiting, so a clock read at the same point does not wait for the interval again.
    interval_taken_ = true;
    const auto interval = net_guest_->AwaitInterval(guest_points_, status_hook_);
    // No interval and no end reported means the wait was broken off on this side.
    if (!interval && net_guest_->End().kind == net::EndKind::None) {
        // The guest's player closed the window, or a signal came, while the host kept it
        // waiting: it leaves the game.
        if (EndSignalPending()) TakeEndSignal();
        PressClose();
    }
    if (!interval) {
        // The host's game is over, or the connection: the guest's ends with it.
        ending_ = true;
        const net::SessionEnd& end = net_guest_->End();
        std::fprintf(stderr, "%s\n", end.line.c_str());
        std::fflush(stderr);
        // A host that left gives exit code 0, other ends give 1. The lines below use interval, so
        // this call must not return.
        pc::EndProgram(end.kind == net::EndKind::PeerLeft ? 0 : kNetFaultExit);
    }
    host_clocks_ = interval->clocks;
    Deliver(interval->keys);
    if (interval->close) {
        // Tells PressClose that the close came from the host, so it is passed to the program
        // instead of ending the guest's session.
        closing_from_host_ = true;
        PressClose();
        closing_from_host_ = false;
    }
}

void HostSession::FeedKeys(const std::vector<uint8_t>& bytes) { OwnInput(bytes); }

// A guest's keys do not reach its own program here. They go to the host and come back in an
// interval, so both programs get them at the same point.
void HostSession::OwnInput(const std::vector<uint8_t>& bytes) {
    if (net_guest_ == nullptr) {
        Deliver(bytes);
        return;
    }
    const std::vector<uint8_t> mine = key_map_->Map(bytes);
    if (!mine.empty()) net_guest_->SendKeys(mine);
}

// An empty list leaves delivered_ alone, so a wait for a key goes on.
void HostSession::Deliver(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    recorder_.Keys(bytes);
    if (net_host_ != nullptr) net_host_->Keys(bytes);
    for (uint8_t b : bytes) pc::FeedKeyboard(b);
    delivered_ = true;
}

void HostSession::PressClose() {
    if (net_guest_ != nullptr && !closing_from_host_) {
        // The guest's close button: it leaves the game at once, the host plays on.
        ending_ = true;
        net_guest_->Finish();
        ShowNetStatus("you left the game");
        pc::EndProgram(0);
    }
    recorder_.Close();
    if (net_host_ != nullptr) net_host_->Close();
    pc::PressClose();
    // Counts as input, so that a wait for a key ends.
    delivered_ = true;
}

// Uses the view kept by the last FrameShown. A failed shot is reported and marked, but the program
// goes on.
void HostSession::TakeShot(const std::string& path) {
    const std::string error = WriteShot(path, display_);
    if (error.empty()) return;
    output_failed_ = true;
    std::fprintf(stderr, "shot: %s %s\n", QuoteValue(path).c_str(), error.c_str());
}

void HostSession::SkipShot(const std::string& path) {
    std::fprintf(stderr, "shot: %s not taken in a replay\n", QuoteValue(path).c_str());
}

void HostSession::EndScript() {
    // Set before EndProgram, so that a key wait during the ending is answered with a close and
    // does not end the script again.
    ending_ = true;
    std::fputs("input script ended\n", stderr);
    std::fflush(stderr);
    pc::EndProgram(255);
}

}  // namespace host
