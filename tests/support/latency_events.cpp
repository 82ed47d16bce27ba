#include "support/latency_events.h"

#include <fstream>
#include <sstream>

namespace support {

std::vector<LatencyEvent> ReadLatencyLog(const std::string& path) {
    std::vector<LatencyEvent> events;
    std::ifstream log(path);
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        LatencyEvent event;
        if (words >> event.us >> event.what >> event.value) events.push_back(event);
    }
    return events;
}

PauseSpan SplitAtPause(const std::vector<LatencyEvent>& events) {
    PauseSpan span;
    for (const LatencyEvent& event : events) {
        if (event.what == "pause" && span.paused_at == 0) span.paused_at = event.us;
        else if (event.what == "resume" && span.paused_at != 0 && span.resumed_at == 0) span.resumed_at = event.us;
        else if (event.what == "frame") ++(span.paused_at == 0 ? span.before : span.resumed_at == 0 ? span.during : span.after);
    }
    return span;
}

}  // namespace support
