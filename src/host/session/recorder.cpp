/*
 * Writes a session's input as script text, each event line preceded by the points passed since the
 * one before. points_ holds the points not yet written, and WritePoints brings it to zero. Without
 * an open file the event calls do nothing.
 */
#include "host/session/recorder.h"

#include "host/session/script.h"

namespace host {

Recorder::~Recorder() { Finish(); }

bool Recorder::Open(const std::string& path, const std::string& header) {
    Finish();
    points_ = 0;
    if (!out_.Open(path, "w")) return false;
    // The header's first line is the title every recording starts with.
    std::fputs(header.empty() ? (std::string(kRecordingHeader) + "\n").c_str() : header.c_str(),
               out_.get());
    out_.Check();
    return true;
}

// The loop body runs at least once, so a second event at the same point gets a "points 0" line;
// kMostSteps + 5 points become two lines.
void Recorder::WritePoints() {
    // A script waits for at most kMostSteps points a line.
    do {
        const uint64_t step = points_ < kMostSteps ? points_ : kMostSteps;
        std::fprintf(out_.get(), "points %llu\n", static_cast<unsigned long long>(step));
        points_ -= step;
    } while (points_ > 0);
    out_.Check();
}

void Recorder::Keys(const std::vector<uint8_t>& bytes) {
    if (!out_.IsOpen() || bytes.empty()) return;
    WritePoints();
    std::fputs("byte", out_.get());
    for (uint8_t b : bytes) std::fprintf(out_.get(), " %02X", b);
    std::fputc('\n', out_.get());
    out_.Check();
}

void Recorder::Close() {
    if (!out_.IsOpen()) return;
    WritePoints();
    std::fputs("close\n", out_.get());
    out_.Check();
}

void Recorder::ClockRead(uint32_t hundredths) {
    if (!out_.IsOpen()) return;
    WritePoints();
    std::fprintf(out_.get(), "clock %s\n", FormatTimeOfDay(hundredths).c_str());
    out_.Check();
}

std::string Recorder::Finish() {
    if (!out_.IsOpen()) return "";
    // Points after the last event still need a line, or the recording would end too early.
    if (points_ > 0) WritePoints();
    return out_.Close();
}

}  // namespace host
