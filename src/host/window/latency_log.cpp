/*
 * Formats events into the open log, one flushed line each.
 */
#include "host/window/latency_log.h"

#include <cstdio>

namespace host {

void LatencyLog::LogAt(uint64_t us, const char* event, unsigned long value) {
    if (!file_.IsOpen()) return;
    std::fprintf(file_.get(), "%llu %s %lx\n", static_cast<unsigned long long>(us), event, value);
    // Buffered write errors surface here, before Check.
    std::fflush(file_.get());
    file_.Check();
}

}  // namespace host
