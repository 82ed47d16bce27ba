#include "host/session/frame_log.h"

#include <zlib.h>

#include "platform/host.h"

namespace host {

uint32_t Crc32(const uint8_t* bytes, uint32_t size) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes, size));
}

std::string FrameLogLine(uint32_t frame_number, const uint8_t* video_memory) {
    char line[32];
    std::snprintf(line, sizeof line, "%u %08x", frame_number,
                  Crc32(video_memory, pc::kScreenBytes));
    return line;
}

FrameLog::~FrameLog() { Close(); }

bool FrameLog::Open(const std::string& path) {
    return out_.Open(path, "w");
}

void FrameLog::Append(uint32_t frame_number, const uint8_t* video_memory) {
    if (!out_.IsOpen()) return;
    std::fprintf(out_.get(), "%s\n", FrameLogLine(frame_number, video_memory).c_str());
    out_.Check();
}

std::string FrameLog::Close() { return out_.Close(); }

}  // namespace host
