// KORVELT_LATENCY_LOG: one line "<us> <event> <value>" (the value in hex) per key pressed,
// frame shown, sound starting after silence, that sound's first sample taken by the
// device, samples the device found missing, pause and resume; the times on the window's
// real clock.
#pragma once
#include <cstdint>
#include <string>

#include "host/session/output_file.h"
#include "host/window/real_clock.h"

namespace host {

class LatencyLog {
public:
    explicit LatencyLog(const RealClock& clock) : clock_(clock) {}
    bool Open(const std::string& path) { return file_.Open(path, "w"); }
    // "" when the whole log was written, else why not.
    std::string Close() { return file_.Close(); }
    bool IsOpen() const { return file_.IsOpen(); }
    // An event now; nothing when no log is kept.
    void Log(const char* event, unsigned long value) { LogAt(clock_.Micros(), event, value); }
    void LogAt(uint64_t us, const char* event, unsigned long value);

private:
    const RealClock& clock_;
    OutputFile file_;
};

}  // namespace host
