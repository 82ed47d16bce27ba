// The frame log: one line per ShowScreen, "<count> <crc32 of video memory>".
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/session/output_file.h"

namespace host {

// CRC-32 (zlib's) of a block of bytes.
uint32_t Crc32(const uint8_t* bytes, uint32_t size);
// The CRC-32 of what came before (seed, 0 for none) and these bytes.
uint32_t Crc32(uint32_t seed, const uint8_t* bytes, uint32_t size);
// "12 0a1b2c3d": the frame's number from 1 and the CRC of the 64,000 bytes, no line end.
std::string FrameLogLine(uint32_t frame_number, const uint8_t* video_memory);

class FrameLog {
public:
    FrameLog() = default;
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return out_.IsOpen(); }
    void Append(uint32_t frame_number, const uint8_t* video_memory);
    // The same line of a CRC taken before.
    void AppendCrc(uint32_t frame_number, uint32_t crc);
    // "" when every line was written, else what went wrong (see OutputFile::Close).
    std::string Close();

private:
    OutputFile out_;
};

}  // namespace host
