#include "host/host_session.h"

#include <cstdio>

#include "host/capture.h"
#include "host/end_signals.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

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
    if (settings.audio == AudioKind::Wav && !wav_.Open(settings.audio_path)) {
        error = "KORVELT_AUDIO: cannot write '" + settings.audio_path + "'";
        return false;
    }
    player_.Start(std::move(script), this, NowMicros(), settings.replay);
    return true;
}

void HostSession::Finish(int) {
    if (finished_) return;
    finished_ = true;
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

void HostSession::AudioOut(const int16_t* samples, uint32_t count, uint32_t rate_hz) {
    wav_.Write(samples, count, rate_hz);
}

uint32_t HostSession::TimeOfDayHundredths() {
    point_taken_ = false;
    int64_t ms = (int64_t(BaseTimeOfDayMs()) + clock_offset_ms_) % kMsPerDay;
    if (ms < 0) ms += kMsPerDay;
    const uint32_t hundredths = uint32_t(ms / 10);
    recorder_.ClockRead(hundredths);
    return hundredths;
}

void HostSession::SetTimeOfDay(uint32_t hundredths) {
    clock_offset_ms_ = int64_t(hundredths) * 10 - int64_t(BaseTimeOfDayMs() % kMsPerDay);
}

void HostSession::FrameShown(const uint8_t* video_memory, uint32_t frame_number) {
    frame_log_.Append(frame_number, video_memory);
    PresentFrame();
    PassPoint(true);
    point_taken_ = true;
}

void HostSession::InputPoint() {
    // The point of a ShowScreen or a Delay is taken as it ends; the PC's call for the
    // same point finds it passed.
    if (point_taken_) {
        point_taken_ = false;
        return;
    }
    PassPoint(false);
}

void HostSession::PassPoint(bool frame) {
    delivered_ = false;
    recorder_.Point();
    if (frame) player_.FrameCompleted(NowMicros());
    else player_.InputPoint(NowMicros());
    TakeSignal();
    PointPassed();
}

void HostSession::Deliver(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    recorder_.Keys(bytes);
    for (uint8_t b : bytes) pc::KeyboardFeed(b);
    delivered_ = true;
}

void HostSession::PressClose() {
    recorder_.Close();
    pc::RequestClose();
    delivered_ = true;
}

void HostSession::TakeShot(const std::string& path) {
    const std::string error = WriteShot(path);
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
    pc::Halt(255);
}

}  // namespace host
