/*
 * Logs each frame as its number and the CRC-32 of its video memory; a CRC taken earlier goes
 * through the same formatter, so both ways give identical lines.
 */
#include "host/session/frame_log.h"

#include <zlib.h>

#include "platform/host.h"

namespace host {

uint32_t Crc32(const uint8_t* bytes, uint32_t size) { return Crc32(0, bytes, size); }

uint32_t Crc32(uint32_t seed, const uint8_t* bytes, uint32_t size) {
    return uint32_t(crc32(seed, bytes, size));
}

namespace {
std::string LineOfCrc(uint32_t frame_number, uint32_t crc) {
    // The longest line is 10 digits, a space, 8 hex digits and the end zero: 20 bytes.
    char line[32];
    std::snprintf(line, sizeof line, "%u %08x", frame_number, crc);
    return line;
}
}  // namespace

std::string FrameLogLine(uint32_t frame_number, const uint8_t* video_memory) {
    return LineOfCrc(frame_number, Crc32(video_memory, pc::kScreenBytes));
}

// The error text is dropped here, so a caller who needs it calls Close first.
FrameLog::~FrameLog() { Close(); }

bool FrameLog::Open(const std::string& path) {
    return out_.Open(path, "w");
}

void FrameLog::Append(uint32_t frame_number, const uint8_t* video_memory) {
    if (!out_.IsOpen()) return;
    std::fprintf(out_.get(), "%s\n", FrameLogLine(frame_number, video_memory).c_str());
    out_.Check();
}

void FrameLog::AppendCrc(uint32_t frame_number, uint32_t crc) {
    if (!out_.IsOpen()) return;
    std::fprintf(out_.get(), "%s\n", LineOfCrc(frame_number, crc).c_str());
    out_.Check();
}

std::string FrameLog::Close() { return out_.Close(); }

}  // namespace host
