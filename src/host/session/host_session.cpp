#include "host/session/host_session.h"

#include <cstdio>

#include "host/session/audio_outputs.h"
#include "host/session/capture.h"
#include "host/session/end_signals.h"
#include "host/session/frame_log.h"
#include "platform/machine.h"

namespace host {

namespace {
constexpr int64_t kMsPerDay = int64_t(kHundredthsPerDay) * 10;
}

HostSession::~HostSession() { part_->Close(); }

bool HostSession::Open(const HostSettings& settings, Script script, std::string& error) {
    settings_ = settings;
    if (!part_->Open(*this, settings, error)) return false;
    std::string failed;
    if (!settings.frames_path.empty() && !frame_log_.Open(settings.frames_path)) {
        failed = "KORVELT_FRAMES: cannot write " + QuoteValue(settings.frames_path);
    } else if (!settings.record_path.empty() && !recorder_.Open(settings.record_path, settings.record_header)) {
        failed = "KORVELT_RECORD: cannot write " + QuoteValue(settings.record_path);
    } else if (AudioOutputsFor(settings.video, settings.audio).wav && !wav_.Open(settings.audio_path)) {
        failed = "KORVELT_AUDIO: cannot write " + QuoteValue(settings.audio_path);
    }
    if (!failed.empty()) {
        error = failed;
        part_->Close();
        return false;
    }
    if (settings.bot.on && !settings.replay && !script.replay)
        bot_ = std::make_unique<Bot>(settings.bot.player, settings.bot.level);
    player_.Start(std::move(script), this, NowMicros(), settings.replay);
    return true;
}

void HostSession::Finish(int) {
    if (finished_) return;
    finished_ = true;
    online_->Finish();
    OutputError("KORVELT_RECORD", recorder_.Finish());
    OutputError("KORVELT_FRAMES", frame_log_.Close());
    OutputError("KORVELT_AUDIO", wav_.Close());
    part_->Close();
}

void HostSession::OutputError(const char* what, const std::string& error) {
    if (error.empty()) return;
    output_failed_ = true;
    std::fprintf(stderr, "%s: %s\n", what, error.c_str());
}

bool HostSession::TakeSignal() {
    if (!EndSignalPending()) return false;
    TakeEndSignal();
    PressClose();
    return true;
}

void HostSession::AudioOut(const pc::AudioBlock& block) {
    // A networked match's sound is written once its frame is confirmed, and played once as
    // it first came: frames played again are heard no more.
    if (in_match_) match_outputs_.Audio(block);
    else if (wav_.IsOpen()) wav_.Write(block.samples, block.count, block.rate_hz);
    if (!rerun_) part_->AudioOut(block);
}

void HostSession::Delay(uint32_t ms) {
    if (!match_clock_.On()) {
        part_->Delay(ms);
        return;
    }
    part_->MatchDelay();
    MatchTimePasses(uint64_t(ms) * 1000);
}

void HostSession::MatchTimePasses(uint64_t us) {
    match_clock_.Advance(us, rerun_, [this](uint32_t ms) { part_->Idle(ms); });
}

void HostSession::StopMatchClock() {
    part_->ResumeClock(match_clock_.Now());
    match_clock_.Stop();
    // What follows the match is the session's own again, its next frame too.
    in_match_ = false;
}

void HostSession::Rerun(bool on) {
    rerun_ = on;
    // The corrected present is shown as the frames played again end.
    if (!on) part_->DisplayChanged();
}

void HostSession::Feed(const std::vector<uint8_t>& bytes, bool close) {
    match_outputs_.Keys(bytes, close);
    for (uint8_t b : bytes) pc::FeedKeyboard(b);
    if (close) pc::PressClose();
    delivered_ = delivered_ || !bytes.empty() || close;
}

void HostSession::Confirm(uint32_t before_frame) {
    match_outputs_.Confirm(before_frame, frame_log_, recorder_, wav_);
}

uint32_t HostSession::TimeOfDayHundredths() {
    int64_t ms = (int64_t(part_->BaseTimeOfDayMs()) + clock_offset_ms_) % kMsPerDay;
    if (ms < 0) ms += kMsPerDay;
    const uint32_t hundredths = online_->ClockRead(uint32_t(ms / 10));
    recorder_.ClockRead(hundredths);
    return hundredths;
}

void HostSession::SetTimeOfDay(uint32_t hundredths) {
    clock_offset_ms_ = int64_t(hundredths) * 10 - int64_t(part_->BaseTimeOfDayMs() % kMsPerDay);
}

void HostSession::FrameShown(const pc::DisplayView& view, uint32_t frame_number) {
    display_ = view;
    shown_frame_ = frame_number;
    if (in_match_) match_outputs_.Picture(frame_number, Crc32(view.pixels, pc::kScreenBytes));
    else frame_log_.Append(frame_number, view.pixels);
    online_->FrameShown(frame_number, view.pixels);
    // A frame played again is neither seen nor presented: the present is, once reached.
    if (rerun_) {
        MatchTimePasses(uint64_t(settings_.frame_ms) * 1000);
        return;
    }
    if (bot_) bot_->See(view.mode == pc::DisplayMode::Graphics ? view.pixels : nullptr);
    part_->PresentFrame();
    if (match_clock_.On()) MatchTimePasses(uint64_t(settings_.frame_ms) * 1000);
}

void HostSession::DisplayChanged(const pc::DisplayView& view) {
    display_ = view;
    if (bot_ && view.mode != pc::DisplayMode::Graphics) bot_->See(nullptr);
    part_->DisplayChanged();
}

void HostSession::InputPoint(pc::InputPointKind kind) {
    PassPoint(kind);
    if (kind == pc::InputPointKind::KeyWait) WaitForKey();
}

void HostSession::PassPoint(pc::InputPointKind kind) {
    delivered_ = false;
    // A networked match records its points and keys as its frames are confirmed.
    in_match_ = online_->MatchPoint(kind);
    if (in_match_) {
        match_outputs_.Point(kind == pc::InputPointKind::Frame, shown_frame_);
    } else {
        recorder_.Point();
    }
    online_->PointBegins();
    // Frames played again take none of the session's own input: theirs is known.
    if (rerun_) {
        online_->PointEnds();
        return;
    }
    if (kind == pc::InputPointKind::Frame) player_.FrameCompleted(NowMicros());
    else player_.InputPoint(NowMicros());
    TakeSignal();
    part_->PointPassed();
    // The computer player's keys of this frame come last, as if pressed after the window's.
    if (kind == pc::InputPointKind::Frame && bot_ && !ending_) {
        std::vector<uint8_t> keys;
        bot_->Act(keys);
        bot_delivering_ = true;
        Deliver(keys);
        bot_delivering_ = false;
    }
    online_->PointEnds();
}

void HostSession::WaitForKey() {
    part_->KeyWaitBegins();
    // A guest's key comes from the host's stream, at the point the host had it.
    if (online_->Guest()) return;
    for (;;) {
        if (delivered_ || pc::KeyboardHolding() || pc::ClosePressed()) return;
        if (TakeSignal()) return;
        const std::optional<uint64_t> deadline = player_.WaitDeadline();
        if (!part_->AwaitInput(deadline)) {
            // A program already ending that waits for a key gets none: it is answered as a
            // closed window answers, so that it can finish.
            if (ending_ || pc::ProgramFinishing()) {
                pc::PressClose();
                return;
            }
            EndScript();
        }
        // Everything that arrives while the read waits belongs to its one point.
        if (deadline && NowMicros() >= *deadline) player_.CompleteWait(NowMicros());
        part_->InputAwaited();
    }
}

bool HostSession::ScriptSpent() const {
    // A guest's script only sends its player's keys: the host's stream ends the program.
    return !ending_ && !pc::ProgramFinishing() && player_.Exhausted() && !online_->Guest();
}

bool HostSession::NetWait(const std::string& status) { return part_->NetWait(status); }

void HostSession::ShowStatus(const std::string& line) {
    // "": a wait's line is over, which the terminal keeps.
    if (!line.empty()) {
        std::fprintf(stderr, "korvelt: %s\n", line.c_str());
        std::fflush(stderr);
    }
    part_->ShowStatus(line);
}

void HostSession::FeedKeys(const std::vector<uint8_t>& bytes) { OwnInput(bytes); }

void HostSession::OwnInput(const std::vector<uint8_t>& bytes) {
    // A guest's own keys come back in the host's stream, as its player's.
    if (online_->Guest()) online_->SendOwnKeys(bytes);
    else Deliver(bytes);
}

void HostSession::Deliver(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    // In a networked match the keys are the match's, for a frame to come.
    if (online_->TakeOwnKeys(bytes)) return;
    if (bot_ && !bot_delivering_) bot_->Heard(bytes);
    recorder_.Keys(bytes);
    online_->Delivered(bytes);
    for (uint8_t b : bytes) pc::FeedKeyboard(b);
    delivered_ = true;
}

void HostSession::PressClose() {
    if (online_->Guest()) online_->Leave();
    else DeliverClose();
}

void HostSession::DeliverClose() {
    if (online_->TakeOwnClose()) return;
    recorder_.Close();
    online_->CloseDelivered();
    pc::PressClose();
    delivered_ = true;
}

void HostSession::TakeShot(const std::string& path) {
    const std::string error = WriteShot(path, display_);
    if (!error.empty()) OutputError("shot", QuoteValue(path) + " " + error);
}

void HostSession::SkipShot(const std::string& path) {
    std::fprintf(stderr, "shot: %s not taken in a replay\n", QuoteValue(path).c_str());
}

void HostSession::EndScript() {
    ending_ = true;
    std::fputs("input script ended\n", stderr);
    std::fflush(stderr);
    pc::EndProgram(255);
}

}  // namespace host
