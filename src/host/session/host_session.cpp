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

void HostSession::Finish(int) {
    if (finished_) return;
    finished_ = true;
    Online().Finish();
    OutputError("KORVELT_RECORD", recorder_.Finish());
    OutputError("KORVELT_FRAMES", frame_log_.Close());
    OutputError("KORVELT_AUDIO", wav_.Close());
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
    wav_.Write(block.samples, block.count, block.rate_hz);
}

uint32_t HostSession::TimeOfDayHundredths() {
    int64_t ms = (int64_t(BaseTimeOfDayMs()) + clock_offset_ms_) % kMsPerDay;
    if (ms < 0) ms += kMsPerDay;
    const uint32_t hundredths = Online().ClockRead(uint32_t(ms / 10));
    recorder_.ClockRead(hundredths);
    return hundredths;
}

void HostSession::SetTimeOfDay(uint32_t hundredths) {
    clock_offset_ms_ = int64_t(hundredths) * 10 - int64_t(BaseTimeOfDayMs() % kMsPerDay);
}

void HostSession::FrameShown(const pc::DisplayView& view, uint32_t frame_number) {
    display_ = view;
    frame_log_.Append(frame_number, view.pixels);
    Online().FrameShown(frame_number, view.pixels);
    PresentFrame();
}

void HostSession::InputPoint(pc::InputPointKind kind) {
    switch (kind) {
        case pc::InputPointKind::Frame: PassPoint(true); break;
        case pc::InputPointKind::Delay:
        case pc::InputPointKind::KeyRead: PassPoint(false); break;
        case pc::InputPointKind::KeyWait:
            PassPoint(false);
            WaitForKey();
            break;
    }
}

void HostSession::PassPoint(bool frame) {
    delivered_ = false;
    recorder_.Point();
    Online().PointBegins();
    if (frame) player_.FrameCompleted(NowMicros());
    else player_.InputPoint(NowMicros());
    TakeSignal();
    PointPassed();
    Online().PointEnds();
}

void HostSession::ShowStatus(const std::string& line) {
    // "": a wait's line is over, which the terminal keeps.
    if (line.empty()) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void HostSession::FeedKeys(const std::vector<uint8_t>& bytes) { OwnInput(bytes); }

void HostSession::OwnInput(const std::vector<uint8_t>& bytes) {
    // A guest's own keys come back in the host's stream, as its player's.
    if (Online().Guest()) Online().SendOwnKeys(bytes);
    else Deliver(bytes);
}

void HostSession::Deliver(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    recorder_.Keys(bytes);
    Online().Delivered(bytes);
    for (uint8_t b : bytes) pc::FeedKeyboard(b);
    delivered_ = true;
}

void HostSession::PressClose() {
    if (Online().Guest()) Online().Leave();
    else DeliverClose();
}

void HostSession::DeliverClose() {
    recorder_.Close();
    Online().CloseDelivered();
    pc::PressClose();
    delivered_ = true;
}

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
    ending_ = true;
    std::fputs("input script ended\n", stderr);
    std::fflush(stderr);
    pc::EndProgram(255);
}

}  // namespace host
