#include "host/session/wav_writer.h"

#include <bit>

namespace host {
namespace {

constexpr uint32_t kDefaultRateHz = 22050;

void Put16(FILE* f, uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void Put32(FILE* f, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

}  // namespace

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path) {
    if (!out_.Open(path, "wb")) return false;
    rate_hz_ = 0;
    samples_ = 0;
    WriteHeader();
    return true;
}

void WavWriter::WriteHeader() {
    const uint32_t rate = rate_hz_ != 0 ? rate_hz_ : kDefaultRateHz;
    const uint32_t data_bytes = samples_ * 2;
    FILE* file_ = out_.get();
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite("RIFF", 1, 4, file_);
    Put32(file_, 36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, file_);
    Put32(file_, 16);        // format chunk size
    Put16(file_, 1);         // PCM
    Put16(file_, 1);         // mono
    Put32(file_, rate);
    Put32(file_, rate * 2);  // bytes per second
    Put16(file_, 2);         // bytes per frame
    Put16(file_, 16);        // bits per sample
    std::fwrite("data", 1, 4, file_);
    Put32(file_, data_bytes);
    out_.Check();
}

void WavWriter::Write(const int16_t* samples, uint32_t count, uint32_t rate_hz) {
    if (!out_.IsOpen() || count == 0 || rate_hz == 0) return;
    if (rate_hz_ == 0) rate_hz_ = rate_hz;
    // Low byte first, gathered in pieces on the stack where the words must be turned or
    // resampled, so that nothing is allocated for them.
    constexpr uint32_t kPieceSamples = 512;
    uint8_t bytes[2 * kPieceSamples];
    uint32_t filled = 0;
    auto flush = [&] {
        std::fwrite(bytes, 1, 2 * filled, out_.get());
        samples_ += filled;
        filled = 0;
    };
    auto put = [&](int16_t s) {
        bytes[2 * filled] = uint8_t(s);
        bytes[2 * filled + 1] = uint8_t(uint16_t(s) >> 8);
        if (++filled == kPieceSamples) flush();
    };
    if (rate_hz == rate_hz_ && std::endian::native == std::endian::little) {
        // The host's own words are low byte first already: written as they are.
        std::fwrite(samples, sizeof(int16_t), count, out_.get());
        samples_ += count;
    } else if (rate_hz == rate_hz_) {
        for (uint32_t i = 0; i < count; ++i) put(samples[i]);
    } else {
        // Linear interpolation at the file's rate.
        const double step = double(rate_hz) / double(rate_hz_);
        for (; phase_ < double(count); phase_ += step) {
            const uint32_t i = uint32_t(phase_);
            const double frac = phase_ - double(i);
            const int16_t a = samples[i];
            const int16_t b = i + 1 < count ? samples[i + 1] : a;
            put(int16_t(double(a) + (double(b) - double(a)) * frac));
        }
        phase_ -= double(count);
    }
    if (filled > 0) flush();
    out_.Check();
}

std::string WavWriter::Close() {
    if (!out_.IsOpen()) return "";
    WriteHeader();
    return out_.Close();
}

}  // namespace host
