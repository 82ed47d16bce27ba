// The sound card's output into a WAV file: 16-bit mono PCM at the rate of the first block.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/session/output_file.h"

namespace host {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return out_.IsOpen(); }
    // Blocks at another rate than the first are resampled to the file's rate.
    void Write(const int16_t* samples, uint32_t count, uint32_t rate_hz);
    // Writes the sizes into the header and closes the file: "" when all of it was written,
    // else what went wrong (see OutputFile::Close).
    std::string Close();
    uint32_t rate_hz() const { return rate_hz_; }
    uint32_t samples_written() const { return samples_; }

private:
    void WriteHeader();
    OutputFile out_;
    uint32_t rate_hz_ = 0;
    uint32_t samples_ = 0;
    double phase_ = 0;   // position between input samples while resampling
};

}  // namespace host
