/*
 * Writes key bytes, closes and clock reads as text, each after a count of points since the last.
 */
#include "host/recorder.h"

#include "host/script.h"

namespace host {

Recorder::~Recorder() { Finish(); }

bool Recorder::Open(const std::string& path, const std::string& header) {
    // Writes an earlier recording's trailing points to its own file before the count is cleared.
    Finish();
    file_ = std::fopen(path.c_str(), "w");
    points_ = 0;
    if (file_ != nullptr) std::fputs(header.c_str(), file_);
    return file_ != nullptr;
}

// Needs file_ open. Counts are relative: 5 then 3 means 8 in all.
void Recorder::WritePoints() {
    std::fprintf(file_, "points %llu\n", static_cast<unsigned long long>(points_));
    points_ = 0;
}

void Recorder::Keys(const std::vector<uint8_t>& bytes) {
    if (file_ == nullptr || bytes.empty()) return;
    WritePoints();
    std::fputs("byte", file_);
    for (uint8_t b : bytes) std::fprintf(file_, " %02X", b);
    std::fputc('\n', file_);
}

void Recorder::Close() {
    if (file_ == nullptr) return;
    WritePoints();
    std::fputs("close\n", file_);
}

void Recorder::ClockRead(uint32_t hundredths) {
    if (file_ == nullptr) return;
    WritePoints();
    std::fprintf(file_, "clock %s\n", FormatTimeOfDay(hundredths).c_str());
}

void Recorder::Finish() {
    if (file_ == nullptr) return;
    if (points_ > 0) WritePoints();
    std::fclose(file_);
    // Makes a second call, such as the destructor's, return at once.
    file_ = nullptr;
}

}  // namespace host
