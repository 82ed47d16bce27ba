// The window's latency log (KORVELT_LATENCY_LOG) as the tests read it: a line an event,
// its time on the program's clock in microseconds, its name and its figure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct LatencyEvent {
    uint64_t us = 0;
    std::string what;    // key, frame, sound, played, pause, resume...
    std::string value;   // the key's make code, the frame's CRC, ...
};

// The events of the log at path, in order; none while there is no log.
std::vector<LatencyEvent> ReadLatencyLog(const std::string& path);

// The frames of a log around its first pause: before it, during it and after the resume
// that ended it, and when the two came (0 for none).
struct PauseSpan {
    uint64_t paused_at = 0, resumed_at = 0;
    size_t before = 0, during = 0, after = 0;
};
PauseSpan SplitAtPause(const std::vector<LatencyEvent>& events);

}  // namespace support
